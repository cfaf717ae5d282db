/*
 * Renders cameras, off-screen images and the screen overlays with OpenGL. RenderCamera collects
 * the visible renderers into groups that can be drawn in one instanced call, uploads their
 * instances together, appends the skinned ones, and then draws opaque geometry, transparent
 * geometry and world sprites in that order. It also leaves the depth texture that a following
 * DrawPass may read. BeginScreen records the window size used by the copies and overlays that go
 * to the screen, so it comes first in a frame. The instance buffer and the sprite batch are
 * scratch space that each user refills.
 */
#include "desktop/GlRenderer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/Log.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "scene/SceneObject.h"

namespace frontend {
namespace {

using platform::Color;
using platform::Matrix4x4;

/// GL objects of one render image.
struct GlImage {
    // depth stays 0 for an image created without a depth buffer, and a camera drawing there then
    // has no depth texture to offer.
    GLuint texture = 0, framebuffer = 0, depth = 0;
};

// The image's handle stores the address of its GlImage. It is null while the handle is 0, before
// creation and after release, so callers test the result.
GlImage* ImageOf(const platform::RenderImage& image) {
    return reinterpret_cast<GlImage*>(image.backendData().handle);
}

/// Frames between sweeps of the caches for destroyed meshes and textures.
constexpr long kPruneInterval = 600;

void CopyColor(float (&out)[4], Color c) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }

/// The soft round dot particles are drawn with.
std::vector<uint8_t> ParticlePixels(int size) {
    // Starts fully white; the loop changes nothing but alpha, so a particle's own colour tints the
    // dot without darkening its edge.
    std::vector<uint8_t> px(std::size_t(size) * std::size_t(size) * 4, 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Samples at pixel centres, mapped to -1..1: with size 32, x = 0 gives -0.96875 and x
            // = 31 gives 0.96875.
            const float dx = (float(x) + 0.5f) / float(size) * 2 - 1,
                        dy = (float(y) + 0.5f) / float(size) * 2 - 1;
            // Clamped because corners lie further out than 1, where 1 - d * d would turn negative
            // and not fit a byte.
            const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // Opacity falls with the square of the distance: d = 0.5 gives 255 * 0.75, stored as
            // 191, and d = 1 gives 0.
            px[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4 + 3] =
                static_cast<uint8_t>(255.0f * (1 - d * d));
        }
    return px;
}

}  // namespace

// Falls back to a fixed direction, so a scene without a main light is still shaded.
platform::Vector3 LightDirection() {
    if (const platform::Light* sun = platform::Light::Main()) return sun->direction();
    // The default sun of a new scene: pitched 50 degrees down, turned 30 degrees to the left.
    return (platform::Quaternion::Euler(50, -30, 0) * platform::Vector3::forward()).normalized();
}

// Mixes in each part that separates groups. The kind is shifted up one bit to leave bit 0 for the
// transparency flag, so the two cannot overlap. Anything hashed here must also take part in the
// key's equality, or equal keys could land in different buckets.
std::size_t GlRenderer::GroupKeyHash::operator()(const GroupKey& k) const noexcept {
    std::size_t h = std::hash<const void*>()(k.mesh);
    h ^= std::hash<GLuint>()(k.texture) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^=
        (std::size_t(k.kind) << 1 | std::size_t(k.transparent)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Needs a current context with the entry points already loaded, since it builds programs, buffers
// and textures at once.
GlRenderer::GlRenderer(bool gles, std::string deviceName) : _gles(gles), _deviceName(std::move(deviceName)) {
    _lit = BuildProgram(kLitVertexShader, kLitFragmentShader, gles, "toon");
    _sprite = BuildProgram(kSpriteVertexShader, kSpriteFragmentShader, gles, "sprite");
    _passes = std::make_unique<GlImagePasses>(gles);
    // Created before the mesh cache, which is handed the buffer's name.
    gl::GenBuffers(1, &_instanceBuffer);
    _meshes = std::make_unique<MeshCache>(_instanceBuffer);
    try {
        _font = std::make_unique<FontAtlas>(FontAtlas::DefaultFontPath());
    } catch (const std::exception& e) {
        // The game stays playable without its captions.
        platform::Log::Error(std::string(e.what()) + "; text is not drawn");
        // The blank atlas keeps _font non-null, so the texture upload below and the text builders
        // work without a special case.
        _font = std::make_unique<FontAtlas>();
    }
    _tex.font = _font.get();
    _tex.fontTexture = MakeTexture(_font->width(), _font->height(), _font->pixels().data(), true);
    const uint8_t white[4] = {255, 255, 255, 255};
    _tex.white = MakeTexture(1, 1, white, false);
    const std::vector<uint8_t> dot = ParticlePixels(32);
    _tex.particle = MakeTexture(32, 32, dot.data(), true);
    _tex.cache = &_textures;
    _batch = std::make_unique<SpriteBatch>();
    // A sampler's unit is stored in the program, so setting it once is enough; the draw code binds
    // its textures to unit 0.
    for (const GlProgram* p : {&_lit, &_sprite}) {
        gl::UseProgram(p->id);
        gl::Uniform1i(p->tex, 0);
    }
    gl::UseProgram(0);
}

// Needs the context still current. Render images are not tracked by the renderer; each is freed
// through ReleaseImage.
GlRenderer::~GlRenderer() {
    for (GlMesh& m : _skinnedGl) DestroyMesh(m);
    _batch.reset();
    _meshes.reset();
    _passes.reset();
    for (GLuint t : {_tex.fontTexture, _tex.white, _tex.particle}) gl::DeleteTextures(1, &t);
    gl::DeleteBuffers(1, &_instanceBuffer);
    DestroyProgram(_lit);
    DestroyProgram(_sprite);
}

bool GlRenderer::SupportsShader(const platform::Shader& shader) const {
    // Ordinary shaders are always accepted, because Describe draws an unknown name as the Standard
    // kind. An image pass has no such substitute and needs its own program.
    return !shader.isImagePass() || _passes->Has(shader.name());
}

// ---- render images -------------------------------------------------------------------------------

void GlRenderer::CreateImage(platform::RenderImage& image) {
    // Owned through the image's handle until ReleaseImage deletes it. The handle is overwritten at
    // the end, so an existing image must be released before it is created again.
    auto* img = new GlImage;
    img->texture = MakeTexture(image.width(), image.height(), nullptr, false);
    gl::GenFramebuffers(1, &img->framebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, img->framebuffer);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, img->texture, 0);
    if (image.depth() > 0) {
        // A texture rather than a renderbuffer, so that depth-based effects can read it; depth
        // textures are not filterable on GLES 3.
        gl::GenTextures(1, &img->depth);
        gl::BindTexture(GL_TEXTURE_2D, img->depth);
        // Passing null reserves the storage without filling it.
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, image.width(), image.height(), 0,
                       GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        // The default minifying filter expects mipmaps, and this texture has a single level;
        // without this setting it would be incomplete and could not be sampled.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, img->depth, 0);
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    image.backendData().handle = reinterpret_cast<std::uintptr_t>(img);
}

void GlRenderer::ReleaseImage(platform::RenderImage& image) {
    GlImage* img = ImageOf(image);
    if (!img) return;
    gl::DeleteFramebuffers(1, &img->framebuffer);
    gl::DeleteTextures(1, &img->texture);
    if (img->depth) {
        // Forgets the depth texture before it is deleted, so a later DrawPass takes the white one
        // instead of a dead name that GL may hand out again.
        if (_cameraDepth == img->depth) _cameraDepth = 0;
        gl::DeleteTextures(1, &img->depth);
    }
    delete img;
    // Makes a second release a harmless early return.
    image.backendData().handle = 0;
}

// Returns width x height entries even when the image has no GL object. Rows come bottom first, as
// GL stores them.
std::vector<platform::Color32> GlRenderer::ReadPixels(const platform::RenderImage& image) {
    std::vector<platform::Color32> out(std::size_t(image.width()) * std::size_t(image.height()));
    const GlImage* img = ImageOf(image);
    if (!img) return out;
    gl::BindFramebuffer(GL_FRAMEBUFFER, img->framebuffer);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Writes straight into the vector, which relies on Color32 being four bytes in the order r, g,
    // b, a.
    gl::ReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
}

// Expects width x height pixels, bottom row first, the same layout ReadPixels returns.
void GlRenderer::WritePixels(platform::RenderImage& image, const std::vector<platform::Color32>& pixels) {
    const GlImage* img = ImageOf(image);
    if (!img) return;
    gl::BindTexture(GL_TEXTURE_2D, img->texture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels.data());
}

// An image target is covered whole and px is ignored; without a target, px selects the part of the
// window in pixels. The scissor box repeats the viewport because clearing obeys the scissor test
// but not the viewport.
void GlRenderer::BindTarget(platform::RenderImage* target, const platform::Rect& px) {
    if (target) {
        const GlImage* img = ImageOf(*target);
        gl::BindFramebuffer(GL_FRAMEBUFFER, img ? img->framebuffer : 0);
        gl::Viewport(0, 0, target->width(), target->height());
        gl::Scissor(0, 0, target->width(), target->height());
    } else {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        // Rounds to the nearest pixel: 640.4 becomes 640 and 640.5 becomes 641. The size is kept
        // at 1 or more, so a collapsed rectangle still gives a usable viewport.
        const int x = int(px.x + 0.5f), y = int(px.y + 0.5f);
        const int w = std::max(1, int(px.width + 0.5f)), h = std::max(1, int(px.height + 0.5f));
        gl::Viewport(x, y, w, h);
        gl::Scissor(x, y, w, h);
    }
}

void GlRenderer::Copy(const platform::RenderImage& source, platform::RenderImage* destination) {
    // Sampling a texture while drawing into it is undefined in GL, so copying an image onto itself
    // does nothing.
    if (destination == &source) return;
    const GlImage* src = ImageOf(source);
    if (!src) return;
    if (destination) {
        BindTarget(destination, {});
    } else {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Viewport(0, 0, std::max(1, _screenW), std::max(1, _screenH));
    }
    gl::Disable(GL_DEPTH_TEST);
    // With blending off the source replaces the destination instead of being mixed over it.
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_SCISSOR_TEST);
    gl::UseProgram(_sprite.id);
    // Maps 0..1 to the full viewport, so the unit quad below stretches the source to whatever size
    // the destination has.
    const Matrix4x4 proj = Matrix4x4::Ortho(0, 1, 0, 1, -1, 1);
    gl::UniformMatrix4fv(_sprite.viewProj, 1, GL_FALSE, proj.data());
    _batch->Clear();
    _batch->SetTexture(src->texture);
    const platform::Color32 w(255, 255, 255, 255);
    // Each corner's texture coordinate equals its position, which keeps the image upright.
    _batch->AddQuad({{0, 0, 0, 0, 0, w}, {0, 1, 0, 0, 1, w}, {1, 1, 0, 1, 1, w}, {1, 0, 0, 1, 0, w}});
    _batch->Draw();
}

bool GlRenderer::DrawPass(const platform::RenderImage& source, platform::RenderImage* destination,
                          const platform::Material& material, int) {
    const GlImage* src = ImageOf(source);
    // Returns false, with nothing drawn, for a source without a GL object or one that is also the
    // destination; the caller gets the same answer when the material's shader has no pass. The
    // unnamed last argument is ignored.
    if (!src || destination == &source) return false;
    if (destination) {
        BindTarget(destination, {});
    } else {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Viewport(0, 0, std::max(1, _screenW), std::max(1, _screenH));
    }
    // The white texture reads as depth 1: the far plane, as where nothing was drawn.
    const bool drawn = _passes->Draw(material, src->texture, _cameraDepth ? _cameraDepth : _tex.white);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    return drawn;
}

// ---- cameras -------------------------------------------------------------------------------------

GlRenderer::GroupKey GlRenderer::Describe(const GlMesh* mesh, const platform::Material* material,
                                          const Matrix4x4& model, Instance& out) {
    // An object without a material is drawn as white, untextured Standard geometry.
    Kind kind = Kind::Standard;
    Color color = Color::white(), shade{0.55f, 0.55f, 0.6f, 1};
    GLuint texture = 0;
    if (material) {
        const platform::Shader* s = material->shader();
        if (s && s->name() == "Toon/Lit")
            kind = Kind::Toon;
        else if (s && (s->name().rfind("Unlit/", 0) == 0 || s->name() == "Text/3D"))
            kind = Kind::Unlit;
        // Colours travel with the instance and not in the key, so objects that differ only in tint
        // still share a draw call.
        if (material->HasProperty("_Color")) color = material->GetColor("_Color");
        if (kind == Kind::Toon)
            shade = material->HasProperty("_SColor") ? material->GetColor("_SColor") : Color::grey();
        if (const platform::Texture* t = material->mainTexture()) texture = _textures.Get(*t, 0);
    }
    // Overrides the shade after the kind is known, so that the shaded side of an unlit object gets
    // no darkening tint.
    if (kind == Kind::Unlit) shade = Color::white();
    std::memcpy(out.model, model.data(), sizeof out.model);
    CopyColor(out.color, color);
    CopyColor(out.shade, shade);
    // Alpha just under 1 still counts as opaque to absorb rounding: 0.9995 is opaque, while
    // 254/255, about 0.996, is transparent and goes to the blended pass.
    return GroupKey{mesh, texture, kind, color.a < 0.999f};
}

void GlRenderer::AddInstance(const GlMesh* mesh, const platform::Material* material, const Matrix4x4& model) {
    Instance in;
    const GroupKey key = Describe(mesh, material, model, in);
    // The size before insertion is the index the new group will take, so the map and the vector
    // stay in step as long as they are also cleared together.
    auto [it, added] = _groupIndex.try_emplace(key, _groups.size());
    if (added) _groups.push_back(Group{key, {}, 0});
    _groups[it->second].instances.push_back(in);
}

void GlRenderer::Collect(const platform::Camera& camera) {
    // Empties the groups but keeps them and their storage, as most frames need the same ones
    // again. Groups left without instances are skipped when drawing.
    for (Group& g : _groups) g.instances.clear();
    _skinned.clear();
    const int mask = camera.cullingMask();
    for (platform::Renderer* r : platform::Renderer::Visible(camera)) {
        const int layer = r->gameObject().layer();
        // Layer 5, for example, is tested against bit 32 of the mask. A layer outside 0..31 has no
        // bit and is let through.
        if (layer >= 0 && layer < 32 && !(mask & (1 << layer))) continue;
        const platform::Material* m = r->renderMaterial(0);
        if (auto* mr = dynamic_cast<platform::MeshRenderer*>(r)) {
            const platform::Mesh* mesh = mr->mesh();
            if (!mesh) continue;
            if (const GlMesh* g = _meshes->Get(*mesh))
                AddInstance(g, m, mr->transform().localToWorldMatrix());
        } else if (dynamic_cast<platform::SkinnedMeshRenderer*>(r)) {
            // Set aside because its shape has to be baked first; PrepareSkinned does that within
            // the same RenderCamera call, while the pointer is still good.
            _skinned.push_back(r);
        }
    }
}

void GlRenderer::UseLit(const Matrix4x4& viewProj, Kind kind, GLuint texture) {
    gl::UseProgram(_lit.id);
    gl::UniformMatrix4fv(_lit.viewProj, 1, GL_FALSE, viewProj.data());
    const platform::Vector3 l = LightDirection();
    gl::Uniform3f(_lit.lightDir, l.x, l.y, l.z);
    // One program serves the three kinds; here they differ just in the pair of ramp values.
    switch (kind) {
        case Kind::Toon:
            gl::Uniform2f(_lit.ramp, 0.0f, 0.06f);
            break;
        case Kind::Standard:
            gl::Uniform2f(_lit.ramp, -0.5f, 1.0f);
            break;
        case Kind::Unlit:
            gl::Uniform2f(_lit.ramp, -2.0f, -1.5f);
            break;
    }
    // Without a texture the flag is 0 and the white texture is bound, so the sampler never points
    // at an empty unit.
    gl::Uniform1f(_lit.useTex, texture ? 1.0f : 0.0f);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, texture ? texture : _tex.white);
}

void GlRenderer::DrawBatch(const GroupKey& key, std::size_t first, std::size_t count,
                           const Matrix4x4& viewProj) {
    UseLit(viewProj, key.kind, key.texture);
    // Bound before the attribute pointers are set, because they are recorded in the bound vertex
    // array, as is the index buffer the draw uses.
    gl::BindVertexArray(key.mesh->vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    // Neither GL 3.3 nor ES 3.0 can start at a given instance, so the pointers are moved instead.
    // With first = 10, the second attribute starts at 10 * sizeof(Instance) + 16. Each attribute
    // is four floats, hence the 16, and Instance must keep its members packed in attribute order.
    for (GLuint a = kAttribModel; a <= kAttribShade; ++a)
        gl::VertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                (void*)(first * sizeof(Instance) + std::size_t(a - kAttribModel) * 16));
    gl::DrawElementsInstanced(GL_TRIANGLES, key.mesh->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(count));
    gl::BindVertexArray(0);
    ++_stats.drawCalls;
    _stats.instances += int(count);
}

void GlRenderer::DrawGroups(bool transparent, const Matrix4x4& viewProj) {
    // Called once for each pass; the flag in the key decides which of the two draws a group.
    for (const Group& g : _groups)
        if (!g.instances.empty() && g.key.transparent == transparent)
            DrawBatch(g.key, g.first, g.instances.size(), viewProj);
}

void GlRenderer::PrepareSkinned() {
    if (_skinnedKeys.size() < _skinned.size()) _skinnedKeys.resize(_skinned.size());
    // The pools only grow, and they do so before the loop, since the keys filled there hold
    // addresses of _skinnedGl elements that a later growth could move.
    while (_skinnedGl.size() < _skinned.size()) {
        _bakedMeshes.push_back(std::make_unique<platform::Mesh>());
        _skinnedGl.emplace_back();
    }
    // Each skinned renderer is deformed on the CPU (its bones as the template bound them, or by
    // name) into its own stream buffer, then drawn as one instance placed by its transform. The
    // instances go after the batched ones in the instance buffer.
    _skinnedBase = _upload.size();
    // Counts the filled slots. Slot i owns a baked mesh, its buffers and a key, and its instance
    // sits at _skinnedBase + i: with 40 batched instances, slots 0 and 1 use 40 and 41.
    _skinnedUsed = 0;
    for (platform::Renderer* r : _skinned) {
        auto* sr = static_cast<platform::SkinnedMeshRenderer*>(r);
        platform::Mesh& baked = *_bakedMeshes[_skinnedUsed];
        sr->BakeMesh(baked);
        // Leaves before an instance is added and without advancing the slot, so the next renderer
        // reuses it and the numbering has no gaps.
        if (baked.triangles().empty()) continue;
        GlMesh& gm = _skinnedGl[_skinnedUsed];
        UploadMesh(baked, gm, _instanceBuffer);
        _skinnedKeys[_skinnedUsed] = Describe(&gm, sr->renderMaterial(0),
                                              sr->transform().localToWorldMatrix(), _upload.emplace_back());
        ++_skinnedUsed;
    }
    if (!_skinnedUsed) return;
    gl::BindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    // Uploads just the tail; the batched instances already in the buffer stay as they are.
    gl::BufferSubData(GL_ARRAY_BUFFER, GLintptr(_skinnedBase * sizeof(Instance)),
                      GLsizeiptr(_skinnedUsed * sizeof(Instance)), _upload.data() + _skinnedBase);
}

void GlRenderer::DrawSkinned(bool transparent, const Matrix4x4& viewProj) {
    for (std::size_t i = 0; i < _skinnedUsed; ++i)
        if (_skinnedKeys[i].transparent == transparent)
            DrawBatch(_skinnedKeys[i], _skinnedBase + i, 1, viewProj);
}

// Grows by half again to avoid reallocating for each small increase: 100 instances reserve 150,
// and 10 reserve the minimum of 64.
void GlRenderer::EnsureInstanceRoom(std::size_t count) {
    if (count <= _instanceCapacity) return;
    // Growing drops the contents: callers upload after making room.
    _instanceCapacity = std::max<std::size_t>(64, count * 3 / 2);
    gl::BindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(_instanceCapacity * sizeof(Instance)), nullptr,
                   GL_STREAM_DRAW);
}

void GlRenderer::DrawWorldSprites(const platform::Camera& camera, const Matrix4x4& viewProj) {
    _batch->Clear();
    AppendTextMeshes(*_batch, _tex, camera);
    AppendParticles(*_batch, _tex, camera);
    // Nothing has been changed in the GL state yet, so leaving here needs no clean-up.
    if (_batch->empty()) return;
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_BLEND);
    // The depth test stays on, so solid geometry hides sprites behind it, but sprites do not write
    // depth and so cannot cut holes into one another.
    gl::DepthMask(GL_FALSE);
    gl::UseProgram(_sprite.id);
    gl::UniformMatrix4fv(_sprite.viewProj, 1, GL_FALSE, viewProj.data());
    _batch->Draw();
    gl::DepthMask(GL_TRUE);
}

void GlRenderer::RenderCamera(const platform::Camera& camera, platform::RenderImage* target) {
    // The counters cover a single camera, the one rendered last.
    _stats = {};
    const GlImage* targetImage = target ? ImageOf(*target) : nullptr;
    const bool wantsDepth =
        (camera.depthTextureMode() & platform::DepthTextureMode::Depth) != platform::DepthTextureMode::None;
    // Only an image with a depth texture can offer its depth to later passes; for the window this
    // is 0 and DrawPass uses its substitute.
    _cameraDepth = wantsDepth && targetImage ? targetImage->depth : 0;
    BindTarget(target, camera.pixelRect());
    // Limits the clear to this camera's rectangle, so other cameras' parts of the window survive.
    gl::Enable(GL_SCISSOR_TEST);
    // Clearing obeys the write masks as well, so they must be open before it.
    gl::DepthMask(GL_TRUE);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const platform::CameraClearFlags flags = camera.clearFlags();
    // A skybox is cleared to the background colour like a solid one. Flags that match neither
    // branch keep both colour and depth from what was drawn before.
    if (flags == platform::CameraClearFlags::Skybox || flags == platform::CameraClearFlags::SolidColor) {
        const Color c = camera.backgroundColor();
        gl::ClearColor(c.r, c.g, c.b, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (flags == platform::CameraClearFlags::Depth) {
        gl::Clear(GL_DEPTH_BUFFER_BIT);
    }
    gl::Disable(GL_SCISSOR_TEST);

    const Matrix4x4 viewProj = camera.projectionMatrix() * camera.worldToCameraMatrix();
    Collect(camera);
    // One upload of every group's instances, each group then drawing from its own offset.
    _upload.clear();
    // Groups of 3, 0 and 5 instances start at 0, 3 and 3, for 8 uploaded in total.
    for (Group& g : _groups) {
        g.first = _upload.size();
        _upload.insert(_upload.end(), g.instances.begin(), g.instances.end());
    }
    // Room for the skinned instances too, so their upload never regrows (and drops) the buffer.
    EnsureInstanceRoom(_upload.size() + _skinned.size());
    gl::BindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    if (!_upload.empty())
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(_upload.size() * sizeof(Instance)), _upload.data());

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    // Clockwise triangles are the front faces here, the reverse of GL's default; with the default,
    // culling would remove the visible sides.
    gl::FrontFace(GL_CW);
    gl::Disable(GL_BLEND);
    // Alpha uses its own factors so that coverage adds up in the target: 0.5 drawn over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75.
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Runs after the main upload because it appends to _upload and writes behind the batched
    // instances.
    PrepareSkinned();
    DrawGroups(false, viewProj);
    DrawSkinned(false, viewProj);
    gl::Enable(GL_BLEND);
    // Transparent surfaces come after the opaque ones and are tested against their depth, but
    // write none, so they do not block each other.
    gl::DepthMask(GL_FALSE);
    DrawGroups(true, viewProj);
    DrawSkinned(true, viewProj);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
    DrawWorldSprites(camera, viewProj);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws the given instances to the window without collecting or grouping. They overwrite the
// instance buffer from its start, so whatever an earlier camera uploaded there is gone.
void GlRenderer::DrawInstancesDirect(const platform::Camera& camera, const platform::Mesh& mesh,
                                     const std::vector<Instance>& instances) {
    const GlMesh* gm = _meshes->Get(mesh);
    if (!gm || instances.empty()) return;
    BindTarget(nullptr, camera.pixelRect());
    const Matrix4x4 viewProj = camera.projectionMatrix() * camera.worldToCameraMatrix();
    EnsureInstanceRoom(instances.size());
    gl::BindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances.size() * sizeof(Instance)), instances.data());
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CW);
    // The mesh is drawn as opaque, untextured Toon; colours come from the instances alone.
    DrawBatch(GroupKey{gm, 0, Kind::Toon, false}, 0, instances.size(), viewProj);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
}

// ---- screen passes -------------------------------------------------------------------------------

void GlRenderer::BeginScreen(int width, int height) {
    // Kept at 1 or more, so the projections and viewports built from it stay valid for a minimised
    // window.
    _screenW = std::max(1, width), _screenH = std::max(1, height);
    if (++_frames % kPruneInterval == 0) {
        // The group keys hold pointers to cached meshes, so they are dropped before pruning can
        // free those meshes. Map and vector go together, as the map stores indices into the
        // vector; the next Collect rebuilds both.
        _groups.clear();
        _groupIndex.clear();
        _meshes->Prune();
        _textures.Prune();
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, _screenW, _screenH);
    // A scissor box left on would keep part of the window from being cleared.
    gl::Disable(GL_SCISSOR_TEST);
    gl::DepthMask(GL_TRUE);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Expects the batch in screen pixels with the origin at the lower left. The depth test is off, so
// later quads cover earlier ones.
void GlRenderer::DrawScreenBatch() {
    if (_batch->empty()) return;
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, _screenW, _screenH);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_SCISSOR_TEST);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::UseProgram(_sprite.id);
    // One unit is one pixel: on a 1280 x 720 screen the point (640, 360) lands in the centre.
    const Matrix4x4 proj = Matrix4x4::Ortho(0, float(_screenW), 0, float(_screenH), -1, 1);
    gl::UniformMatrix4fv(_sprite.viewProj, 1, GL_FALSE, proj.data());
    _batch->Draw();
    gl::Disable(GL_BLEND);
}

void GlRenderer::DrawCanvases() {
    // The batch may still hold the sprites of the last camera or copy.
    _batch->Clear();
    AppendCanvases(*_batch, _tex);
    DrawScreenBatch();
}

void GlRenderer::DrawGuiLabels() {
    _batch->Clear();
    AppendGuiLabels(*_batch, _tex, _screenH);
    DrawScreenBatch();
}

// Uses the size given to the last BeginScreen and returns the bottom row first. Call it before the
// buffers are swapped, as the back buffer's contents are undefined afterwards.
std::vector<platform::Color32> GlRenderer::ReadScreen() const {
    std::vector<platform::Color32> out(std::size_t(_screenW) * std::size_t(_screenH));
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, _screenW, _screenH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace frontend
