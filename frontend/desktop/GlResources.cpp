/*
 * Turns shader text, meshes, pixels and sprite lists into OpenGL objects and keeps them until
 * their owners go away. Programs are compiled and linked from shader bodies that carry no version
 * line. The mesh and texture caches upload an object the first time it is asked for, then hand
 * back the same GL object, and their Prune calls free entries whose source object is gone. The
 * sprite batch collects vertices, indices and texture runs on the CPU and sends them in one Draw.
 * All of it, destructors included, makes GL calls, so the context must be current throughout.
 */
#include "desktop/GlResources.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "render/Mesh.h"
#include "render/Texture.h"

namespace frontend {
namespace {

// Returns a shader the caller must delete. On failure the shader is deleted here before the
// exception leaves, so nothing leaks, and the message names the stage, the GLSL flavour and the
// compiler's log.
GLuint Compile(GLenum type, const char* body, bool gles, const char* what) {
    // GLSL wants the version directive ahead of everything else, so it is passed as a separate
    // first string and the same body serves both desktop GL and ES. ES fragment shaders have no
    // default float precision, hence the extra lines there.
    const char* header = gles ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                              : "#version 330 core\n";
    const char* sources[2] = {header, body};
    GLuint s = gl::CreateShader(type);
    gl::ShaderSource(s, 2, sources, nullptr);
    gl::CompileShader(s);
    GLint ok = 0;
    gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
        gl::DeleteShader(s);
        throw std::runtime_error(std::string(what) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                                 " shader (" + (gles ? "GLSL ES 3.0" : "GLSL 3.30") + "): " + log);
    }
    return s;
}

}  // namespace

// Normals of a scaled object: for model = R * S the inverse transpose is R * S^-1, which is the
// model's 3x3 applied to n / s^2; the squared column lengths give s^2 without an inverse.
const char* const kLitVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iShade;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec4 vShade;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec3 s2 = max(vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz)), vec3(1e-12));
    vNormal = mat3(m) * (aNormal / s2);
    vUV = aUV;
    vColor = iColor;
    vShade = iShade;
    gl_Position = uViewProj * (m * vec4(aPos, 1.0));
}
)";

// Toon shading: fully lit colour on the side facing the light, colour times the shadow colour
// beyond a narrow band; uRamp widens the band for the soft "Standard" look.
const char* const kLitFragmentShader = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec4 vShade;
uniform vec3 uLightDir;
uniform sampler2D uTex;
uniform float uUseTex;
uniform vec2 uRamp;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 base = vColor;
    if (uUseTex > 0.5) base *= texture(uTex, vUV);
    vec3 n = normalize(vNormal);
    float lit = smoothstep(uRamp.x, uRamp.y, dot(n, -uLightDir));
    oColor = vec4(mix(base.rgb * vShade.rgb, base.rgb, lit), base.a);
}
)";

// Positions arrive already placed, with no model matrix, so one batch can hold sprites from many
// objects; only uViewProj differs between drawing in the world and on the screen.
const char* const kSpriteVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* const kSpriteFragmentShader = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
layout(location = 0) out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUV); }
)";

// Throws std::runtime_error if either stage or the link fails, having deleted what was created up
// to that point. The returned program belongs to the caller, who frees it with DestroyProgram.
GlProgram BuildProgram(const char* vertexBody, const char* fragmentBody, bool gles, const char* what) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, gles, what);
    GLuint fs = 0;
    try {
        fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, gles, what);
    } catch (...) {
        // The vertex shader already exists when the fragment stage throws, and nothing else holds
        // its name.
        gl::DeleteShader(vs);
        throw;
    }
    GlProgram p;
    p.id = gl::CreateProgram();
    gl::AttachShader(p.id, vs);
    gl::AttachShader(p.id, fs);
    gl::LinkProgram(p.id);
    // Deleting an attached shader only marks it; GL frees it once the program goes, so neither
    // name has to be kept after linking.
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    GLint ok = 0;
    gl::GetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl::GetProgramInfoLog(p.id, sizeof log, nullptr, log);
        gl::DeleteProgram(p.id);
        throw std::runtime_error(std::string(what) + " program: " + log);
    }
    // A uniform the program does not have yields -1, which glUniform calls silently ignore. The
    // sprite program therefore shares this struct although it has no light, ramp or uUseTex.
    p.viewProj = gl::GetUniformLocation(p.id, "uViewProj");
    p.lightDir = gl::GetUniformLocation(p.id, "uLightDir");
    p.tex = gl::GetUniformLocation(p.id, "uTex");
    p.useTex = gl::GetUniformLocation(p.id, "uUseTex");
    p.ramp = gl::GetUniformLocation(p.id, "uRamp");
    return p;
}

// Resetting the struct clears the id, so a second call does nothing.
void DestroyProgram(GlProgram& p) {
    if (p.id) gl::DeleteProgram(p.id);
    p = GlProgram{};
}

// ---- meshes --------------------------------------------------------------------------------------

namespace {

// Interleaved layout of the vertex buffer: eight floats, 32 bytes, with the normal at byte 12 and
// the texture coordinate at byte 24. UploadMesh describes it to GL through offsetof, so the
// attribute types there must follow any change here.
struct MeshVertex {
    float px, py, pz, nx, ny, nz, u, v;
};

/// Scratch arrays reused by every upload (uploads run on the render thread only).
struct UploadScratch {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// The vectors keep their capacity between calls, so repeated uploads, such as deformed meshes,
// seldom allocate. The contents last only until the next upload.
UploadScratch& Scratch() {
    static UploadScratch s;
    return s;
}

}  // namespace

// Creates the GL objects on the first call for `out` and refills them on later ones, so a mesh
// that changes every frame keeps its vertex array and buffers. `instanceBuffer` is read only on
// that first call.
void UploadMesh(const platform::Mesh& mesh, GlMesh& out, GLuint instanceBuffer) {
    const auto& pos = mesh.vertices();
    const auto& tris = mesh.triangles();
    std::vector<platform::Vector3> recalculated;
    const std::vector<platform::Vector3>* normals = &mesh.normals();
    // Normals that do not match the vertices one to one are rebuilt on a copy, because the mesh is
    // const here. `recalculated` is declared outside this block so that the pointer stays valid in
    // the loop below.
    if (normals->size() != pos.size()) {
        auto copy = platform::Mesh::Copy(mesh);
        copy->RecalculateNormals();
        recalculated = copy->normals();
        normals = &recalculated;
    }
    const auto& uv = mesh.uv();
    UploadScratch& s = Scratch();
    s.vertices.resize(pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i) {
        const platform::Vector3 n = i < normals->size() ? (*normals)[i] : platform::Vector3::up();
        // Meshes without texture coordinates, or with too few, get (0, 0) for the rest.
        const platform::Vector2 t = i < uv.size() ? uv[i] : platform::Vector2{};
        s.vertices[i] = {pos[i].x, pos[i].y, pos[i].z, n.x, n.y, n.z, t.x, t.y};
    }
    s.indices.assign(tris.begin(), tris.end());

    if (!out.vao) {
        gl::GenVertexArrays(1, &out.vao);
        gl::GenBuffers(1, &out.vbo);
        gl::GenBuffers(1, &out.ibo);
        gl::BindVertexArray(out.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, out.vbo);
        const GLsizei stride = sizeof(MeshVertex);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, px));
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, nx));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, u));
        // glVertexAttribPointer records the buffer bound at that moment, so this vertex array
        // stays tied to this buffer name. The instance buffer may be refilled or resized under the
        // same name, but a new name would need new attribute pointers.
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        // Each input is a vec4 of 16 bytes in the order of Instance: four matrix columns from byte
        // 0, then the colour at 64 and the shadow colour at 80.
        for (GLuint a = kAttribModel; a <= kAttribShade; ++a) {
            gl::EnableVertexAttribArray(a);
            gl::VertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                    (void*)(std::size_t(a - kAttribModel) * 16));
            // A divisor of 1 advances the attribute once per instance instead of once per vertex.
            gl::VertexAttribDivisor(a, 1);
        }
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, out.ibo);
    } else {
        gl::BindVertexArray(out.vao);
    }
    gl::BindBuffer(GL_ARRAY_BUFFER, out.vbo);
    const std::size_t vbytes = s.vertices.size() * sizeof(MeshVertex);
    // Storage only grows. A mesh shrinking from 100 to 60 vertices overwrites the first 60 and
    // leaves the remainder in place, where the new indices do not reach.
    if (s.vertices.size() > out.vertexCapacity) {
        gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbytes), s.vertices.data(), GL_DYNAMIC_DRAW);
        out.vertexCapacity = s.vertices.size();
    } else if (vbytes) {
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), s.vertices.data());
    }
    // The index buffer binding is part of the vertex array's state, so this must happen while
    // out.vao is bound.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, out.ibo);
    const std::size_t ibytes = s.indices.size() * sizeof(uint32_t);
    if (s.indices.size() > out.indexCapacity) {
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibytes), s.indices.data(), GL_DYNAMIC_DRAW);
        out.indexCapacity = s.indices.size();
    } else if (ibytes) {
        gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), s.indices.data());
    }
    out.indexCount = GLsizei(s.indices.size());
    // Unbinding keeps a later index buffer binding from replacing the one stored in this mesh.
    gl::BindVertexArray(0);
}

void DestroyMesh(GlMesh& m) {
    if (m.vao) gl::DeleteVertexArrays(1, &m.vao);
    if (m.vbo) gl::DeleteBuffers(1, &m.vbo);
    if (m.ibo) gl::DeleteBuffers(1, &m.ibo);
    m = GlMesh{};
}

MeshCache::~MeshCache() {
    for (auto& [key, e] : _entries) DestroyMesh(e.gl);
}

// Returns null for a mesh without triangles, so callers must check. The result points into the
// cache and must not be used after Prune has dropped its entry.
const GlMesh* MeshCache::Get(const platform::Mesh& mesh) {
    if (mesh.triangles().empty()) return nullptr;
    Entry& e = _entries[ObjectKey(mesh)];
    const void* v = mesh.vertices().data();
    const void* t = mesh.triangles().data();
    // A change is recognised by the address and length of the vertex and triangle arrays; the
    // contents are not compared. Normals and texture coordinates are uploaded along with them but
    // do not trigger an upload themselves.
    if (!e.gl.vao || e.vertices != v || e.triangles != t || e.vertexCount != mesh.vertices().size() ||
        e.triangleCount != mesh.triangles().size()) {
        e.ref = platform::Ref<platform::Mesh>(const_cast<platform::Mesh*>(&mesh));
        UploadMesh(mesh, e.gl, _instanceBuffer);
        e.vertices = v, e.triangles = t;
        e.vertexCount = mesh.vertices().size(), e.triangleCount = mesh.triangles().size();
    }
    return &e.gl;
}

// The GL objects must be destroyed before the erase, since the entry holds their only names. erase
// returns the next iterator, so the loop advances by hand only when it keeps an entry.
void MeshCache::Prune() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (!it->second.ref) {
            DestroyMesh(it->second.gl);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- textures ------------------------------------------------------------------------------------

namespace {

/// The next smaller mipmap level: each pixel the average of up to 2 x 2 pixels, colours weighted
/// by alpha so that transparent texels do not darken the edges of what they surround.
void HalveImage(const std::vector<uint8_t>& src, int w, int h, std::vector<uint8_t>& dst, int& nw, int& nh) {
    // Odd sizes round down and a side never falls below 1: 5 x 3 becomes 2 x 1.
    nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    dst.resize(std::size_t(nw) * std::size_t(nh) * 4);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            unsigned rgb[3] = {0, 0, 0}, a = 0, n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // The clamp matters once a side is 1 pixel: both samples then read the same
                    // row or column, so n still reaches 4.
                    const int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                    const uint8_t* p = &src[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4];
                    // One opaque red pixel beside three transparent black ones sums to 255 * 255 =
                    // 65025 with a = 255, which gives back red 255 rather than 64; the alpha
                    // becomes (255 + 2) / 4 = 64.
                    for (int c = 0; c < 3; ++c) rgb[c] += unsigned(p[c]) * p[3];
                    a += p[3];
                    ++n;
                }
            uint8_t* q = &dst[(std::size_t(y) * std::size_t(nw) + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                // Fully transparent: keep the plain average so a later tint has a sensible colour.
                unsigned plain = 0;
                for (int dy = 0; dy < 2 && a == 0; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                        plain +=
                            src[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4 + std::size_t(c)];
                    }
                // Adding half the divisor rounds to nearest. The test on `a` also avoids dividing
                // by zero.
                q[c] = uint8_t(a ? (rgb[c] + a / 2) / a : plain / 4);
            }
            q[3] = uint8_t((a + n / 2) / n);
        }
}

}  // namespace

// A null `rgba` only reserves storage, as for a texture that is filled later, and then gets no
// mipmaps because there are no pixels to shrink. The caller owns the returned id, which is left
// bound to the active texture unit.
GLuint MakeTexture(int width, int height, const void* rgba, bool mipmaps) {
    GLuint id = 0;
    gl::GenTextures(1, &id);
    gl::BindTexture(GL_TEXTURE_2D, id);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    mipmaps = mipmaps && rgba;
    if (mipmaps) {
        // Built here rather than by glGenerateMipmap, which costs a software driver a shader
        // compile (about 0.1 s) the first time: too much for the launch.
        std::vector<uint8_t> level(
            static_cast<const uint8_t*>(rgba),
            static_cast<const uint8_t*>(rgba) + std::size_t(width) * std::size_t(height) * 4);
        std::vector<uint8_t> next;
        int w = width, h = height, lod = 0;
        // The chain must run down to 1 x 1, or GL treats the texture as incomplete under a mipmap
        // filter. An 8 x 2 image gets levels 4 x 1, 2 x 1 and 1 x 1.
        while (w > 1 || h > 1) {
            int nw = 0, nh = 0;
            HalveImage(level, w, h, next, nw, nh);
            gl::TexImage2D(GL_TEXTURE_2D, ++lod, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
            level.swap(next);
            w = nw, h = nh;
        }
    }
    // GL's default minifying filter expects mipmaps, so a texture without them has to be given
    // GL_LINEAR to be sampled at all.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

TextureCache::~TextureCache() {
    for (auto& [key, e] : _entries)
        if (e.id) gl::DeleteTextures(1, &e.id);
}

// A texture without a size gets `fallback` and no entry, so it is still uploaded if it has a size
// at a later call. Otherwise the pixels are uploaded once, and the id is reused until Prune drops
// the entry.
GLuint TextureCache::Get(const platform::Texture& texture, GLuint fallback) {
    if (texture.width() <= 0 || texture.height() <= 0) return fallback;
    Entry& e = _entries[ObjectKey(texture)];
    if (!e.id) {
        // Prune tests this reference to learn when the texture is gone.
        e.ref = platform::Ref<platform::Texture>(const_cast<platform::Texture*>(&texture));
        e.id = MakeTexture(texture.width(), texture.height(), texture.pixels().data(), true);
    }
    return e.id;
}

void TextureCache::Prune() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (!it->second.ref) {
            if (it->second.id) gl::DeleteTextures(1, &it->second.id);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- sprite batch --------------------------------------------------------------------------------

SpriteBatch::SpriteBatch() {
    gl::GenVertexArrays(1, &_vao);
    gl::GenBuffers(1, &_vbo);
    gl::GenBuffers(1, &_ibo);
    gl::BindVertexArray(_vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, _vbo);
    const GLsizei stride = sizeof(SpriteVertex);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(SpriteVertex, x));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(SpriteVertex, u));
    gl::EnableVertexAttribArray(2);
    // GL_TRUE maps the colour bytes 0..255 to 0..1 for the shader.
    gl::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(SpriteVertex, color));
    // Stored in the vertex array, which is why Draw binds only the vertex buffer itself.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    gl::BindVertexArray(0);
}

SpriteBatch::~SpriteBatch() {
    gl::DeleteVertexArrays(1, &_vao);
    gl::DeleteBuffers(1, &_vbo);
    gl::DeleteBuffers(1, &_ibo);
}

// Also forgets the current texture, so SetTexture must come before the next sprites. The GL
// buffers keep their size.
void SpriteBatch::Clear() {
    _vertices.clear();
    _indices.clear();
    _runs.clear();
}

// Starts a run, a stretch of indices drawn with one texture. Repeating the current texture extends
// its run, and a run that has no indices yet is retargeted, so needless calls cost no draw call.
// Sprites keep the order in which they were added, which blending depends on.
void SpriteBatch::SetTexture(GLuint texture) {
    if (!_runs.empty() && _runs.back().texture == texture) return;
    if (!_runs.empty() && _runs.back().firstIndex == _indices.size()) {
        _runs.back().texture = texture;  // the previous run drew nothing
        return;
    }
    _runs.push_back({texture, _indices.size()});
}

// Adds no indices: the caller adds them relative to the returned position, as AddQuad does.
uint32_t SpriteBatch::AddVertices(const SpriteVertex* v, std::size_t count) {
    const auto first = static_cast<uint32_t>(_vertices.size());
    _vertices.insert(_vertices.end(), v, v + count);
    return first;
}

// Corners must go round the outline, since the two triangles share the diagonal from 0 to 2. With
// b = 8 the indices are 8, 9, 10, 10, 11, 8.
void SpriteBatch::AddQuad(const SpriteVertex (&q)[4]) {
    const uint32_t b = AddVertices(q, 4);
    for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) _indices.push_back(b + i);
}

// Expects the program, its matrix and the blend state to be set by the caller. The lists are left
// as they are, so a second call without Clear draws the same sprites again.
void SpriteBatch::Draw() {
    if (_indices.empty() || _runs.empty()) return;
    gl::BindVertexArray(_vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, _vbo);
    const std::size_t vbytes = _vertices.size() * sizeof(SpriteVertex);
    // Doubling leaves room for growth: 100 vertices reserve space for 200, and the buffer is not
    // reallocated until a batch exceeds that.
    if (_vertices.size() > _vboCapacity) {
        _vboCapacity = _vertices.size() * 2;
        gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(_vboCapacity * sizeof(SpriteVertex)), nullptr,
                       GL_STREAM_DRAW);
    }
    gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), _vertices.data());
    const std::size_t ibytes = _indices.size() * sizeof(uint32_t);
    if (_indices.size() > _iboCapacity) {
        _iboCapacity = _indices.size() * 2;
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_iboCapacity * sizeof(uint32_t)), nullptr,
                       GL_STREAM_DRAW);
    }
    gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), _indices.data());
    gl::ActiveTexture(GL_TEXTURE0);
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        // A run ends where the next one starts, the last at the end of the indices. Runs starting
        // at 0 and 12 with 30 indices in total draw 12 and 18.
        const std::size_t end = r + 1 < _runs.size() ? _runs[r + 1].firstIndex : _indices.size();
        const std::size_t count = end - _runs[r].firstIndex;
        // Skips a texture that was set with nothing added after it.
        if (!count) continue;
        gl::BindTexture(GL_TEXTURE_2D, _runs[r].texture);
        // With an index buffer bound, the last argument is a byte offset into it, not a pointer.
        gl::DrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT,
                         (void*)(_runs[r].firstIndex * sizeof(uint32_t)));
    }
    gl::BindVertexArray(0);
}

}  // namespace frontend
