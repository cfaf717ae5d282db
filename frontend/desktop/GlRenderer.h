#pragma once
// The OpenGL renderer behind platform::RenderBackend: cameras with their clear flags and culling
// masks, mesh and skinned renderers in the toon shading of "Toon/Lit" (colour "_Color", shadow
// colour "_SColor", one directional light), 3D labels, particles, render images, and the screen
// passes the desktop adds around the cameras (clear, UI canvases, immediate-mode labels).
//
// Batching: every mesh renderer drawing the same mesh with the same kind of material and texture
// is one instanced draw; per-instance data (model matrix, colour, shadow colour) for a camera is
// uploaded in one buffer, so a swarm of fists costs one draw call. Transparent materials (alpha
// below 1) are drawn after the opaque ones, with blending and without depth writes.
//
// Winding: front faces run clockwise on screen, as the engine's meshes are built; back faces are culled.
//
// Image effects: render images with depth keep it in a depth texture; a camera asking for a depth
// image (Camera::depthTextureMode) leaves its image's depth as the one the next full-screen passes
// read (GlImagePasses.h); without one they read the far plane.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/DrawLists.h"
#include "desktop/FontAtlas.h"
#include "desktop/GlImagePasses.h"
#include "desktop/GlResources.h"
#include "render/RenderBackend.h"

namespace platform {
class Mesh;
class Renderer;
}  // namespace platform

namespace frontend {

/// Direction the scene's one light travels, in world space (from above, front left).
platform::Vector3 LightDirection();

class GlRenderer final : public platform::RenderBackend {
public:
    /// Needs a current GL 3.3 core (or, with `gles`, ES 3.0) context with gl::Load done. Throws
    /// std::runtime_error when a program does not build; a font that cannot be baked is logged
    /// and text is then not drawn.
    GlRenderer(bool gles, std::string deviceName);
    ~GlRenderer() override;

    std::string name() const override { return _deviceName; }
    bool SupportsImageEffects() const override { return true; }
    bool SupportsShader(const platform::Shader& shader) const override;
    void CreateImage(platform::RenderImage& image) override;
    void ReleaseImage(platform::RenderImage& image) override;
    std::vector<platform::Color32> ReadPixels(const platform::RenderImage& image) override;
    void WritePixels(platform::RenderImage& image, const std::vector<platform::Color32>& pixels) override;
    void RenderCamera(const platform::Camera& camera, platform::RenderImage* target) override;
    void Copy(const platform::RenderImage& source, platform::RenderImage* destination) override;
    /// The pass of the material's shader (every shader has one pass; `pass` is not used).
    bool DrawPass(const platform::RenderImage& source, platform::RenderImage* destination,
                  const platform::Material& material, int pass) override;

    /// Starts a frame on the screen of `width` x `height` pixels: clears it to black.
    void BeginScreen(int width, int height);
    /// Draws the UI canvases of the last layout pass over the screen.
    void DrawCanvases();
    /// Draws this frame's immediate-mode labels over the screen.
    void DrawGuiLabels();
    /// The screen's pixels, rows from the bottom up (read before the buffers are swapped).
    std::vector<platform::Color32> ReadScreen() const;
    int screenWidth() const { return _screenW; }
    int screenHeight() const { return _screenH; }

    /// What the last RenderCamera drew.
    struct Stats {
        int drawCalls = 0;  ///< instanced mesh draws (one per batch) plus skinned draws
        int instances = 0;  ///< mesh renderers drawn
    };
    const Stats& lastStats() const { return _stats; }

    /// Draws `instances` copies of `mesh` with the toon program in one instanced call, with the
    /// camera's view and no scene walk (the reference for the batching cost).
    void DrawInstancesDirect(const platform::Camera& camera, const platform::Mesh& mesh,
                             const std::vector<Instance>& instances);

private:
    enum class Kind { Toon, Standard, Unlit };
    struct GroupKey {
        const GlMesh* mesh;
        GLuint texture;
        Kind kind;
        bool transparent;
        bool operator==(const GroupKey&) const = default;
    };
    struct GroupKeyHash {
        std::size_t operator()(const GroupKey& k) const noexcept;
    };
    struct Group {
        GroupKey key;
        std::vector<Instance> instances;
        std::size_t first = 0;  // offset in the frame's instance buffer
    };

    void Collect(const platform::Camera& camera);
    /// Fills `out` from the material and placement; returns the batch it belongs to.
    GroupKey Describe(const GlMesh* mesh, const platform::Material* material,
                      const platform::Matrix4x4& model, Instance& out);
    void AddInstance(const GlMesh* mesh, const platform::Material* material,
                     const platform::Matrix4x4& model);
    void DrawBatch(const GroupKey& key, std::size_t first, std::size_t count,
                   const platform::Matrix4x4& viewProj);
    void EnsureInstanceRoom(std::size_t count);
    void DrawGroups(bool transparent, const platform::Matrix4x4& viewProj);
    /// Deforms and uploads the skinned renderers found by Collect.
    void PrepareSkinned();
    void DrawSkinned(bool transparent, const platform::Matrix4x4& viewProj);
    void DrawWorldSprites(const platform::Camera& camera, const platform::Matrix4x4& viewProj);
    void UseLit(const platform::Matrix4x4& viewProj, Kind kind, GLuint texture);
    void DrawScreenBatch();
    void BindTarget(platform::RenderImage* target, const platform::Rect& pixels);

    bool _gles;
    std::string _deviceName;
    GlProgram _lit, _sprite;
    std::unique_ptr<GlImagePasses> _passes;
    GLuint _cameraDepth = 0;  // depth texture of the last camera that asked for a depth image
    GLuint _instanceBuffer = 0;
    std::size_t _instanceCapacity = 0;
    std::unique_ptr<MeshCache> _meshes;
    TextureCache _textures;
    std::unique_ptr<FontAtlas> _font;
    DrawTextures _tex;
    std::unique_ptr<SpriteBatch> _batch;
    int _screenW = 0, _screenH = 0;
    long _frames = 0;

    // Reused every camera: grouping of mesh renderers, the flat instance upload, skinned work.
    std::unordered_map<GroupKey, std::size_t, GroupKeyHash> _groupIndex;
    std::vector<Group> _groups;
    std::vector<Instance> _upload;
    std::vector<platform::Renderer*> _skinned;
    std::vector<GroupKey> _skinnedKeys;
    std::size_t _skinnedBase = 0, _skinnedUsed = 0;
    std::vector<std::unique_ptr<platform::Mesh>> _bakedMeshes;
    std::vector<GlMesh> _skinnedGl;
    Stats _stats;
};

}  // namespace frontend
