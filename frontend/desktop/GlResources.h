#pragma once
// GL objects the renderer keeps across frames: programs, uploaded meshes and textures, and the
// streamed vertex batch of sprites, labels and UI. Everything here needs the renderer's context
// current; buffers only grow, so a steady frame allocates nothing.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/Gl.h"
#include "math/Color.h"
#include "math/Math.h"
#include "scene/Object.h"

namespace platform {
class Mesh;
class Texture;
}  // namespace platform

namespace frontend {

/// A linked program with the uniforms the renderer sets.
struct GlProgram {
    GLuint id = 0;
    GLint viewProj = -1;
    GLint lightDir = -1;
    GLint tex = -1;
    GLint useTex = -1;
    GLint ramp = -1;
};

/// Compiles and links a program from shader bodies (no #version line: one is prepended for GL 3.3
/// core or GLSL ES 3.0). Throws std::runtime_error with the compiler's log.
GlProgram BuildProgram(const char* vertexBody, const char* fragmentBody, bool gles, const char* what);
void DestroyProgram(GlProgram& p);

/// Bodies of the renderer's programs, shared by both GL flavours.
extern const char* const kLitVertexShader;
extern const char* const kLitFragmentShader;
extern const char* const kSpriteVertexShader;
extern const char* const kSpriteFragmentShader;

/// Attribute slots of the lit program's per-instance data.
constexpr GLuint kAttribModel = 3;  // 3..6: the columns of the model matrix
constexpr GLuint kAttribColor = 7;
constexpr GLuint kAttribShade = 8;

/// One drawn copy of a mesh: model matrix (column-major), colour and shadow colour.
struct Instance {
    float model[16];
    float color[4];
    float shade[4];
};

/// A mesh in GPU buffers: positions, normals and texture coordinates interleaved, 32-bit indices.
struct GlMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei indexCount = 0;
    std::size_t vertexCapacity = 0;  // vertices the buffer holds room for
    std::size_t indexCapacity = 0;
};

/// Uploads `mesh` into `out` (creating its objects on first use; buffers grow, never shrink).
/// A mesh without normals gets recalculated ones; one without texture coordinates gets zeros.
void UploadMesh(const platform::Mesh& mesh, GlMesh& out, GLuint instanceBuffer);
void DestroyMesh(GlMesh& m);

/// Meshes uploaded once and kept while they live; a mesh given new vertex or index arrays is uploaded again.
class MeshCache {
public:
    explicit MeshCache(GLuint instanceBuffer) : _instanceBuffer(instanceBuffer) {}
    ~MeshCache();
    /// The uploaded form of `mesh` (nullptr for a mesh with no triangles).
    const GlMesh* Get(const platform::Mesh& mesh);
    /// Frees meshes that were destroyed.
    void Prune();

private:
    struct Entry {
        platform::Ref<platform::Mesh> ref;
        const void* vertices = nullptr;
        const void* triangles = nullptr;
        std::size_t vertexCount = 0, triangleCount = 0;
        GlMesh gl;
    };
    GLuint _instanceBuffer;
    std::unordered_map<uint64_t, Entry> _entries;
};

/// Textures uploaded once (their pixels never change) and kept while they live.
class TextureCache {
public:
    ~TextureCache();
    /// The GL texture of `texture`; `fallback` for an empty one.
    GLuint Get(const platform::Texture& texture, GLuint fallback);
    void Prune();

private:
    struct Entry {
        platform::Ref<platform::Texture> ref;
        GLuint id = 0;
    };
    std::unordered_map<uint64_t, Entry> _entries;
};

/// An RGBA8 texture from pixels (rows from the bottom up), linear filtered and clamped.
GLuint MakeTexture(int width, int height, const void* rgba, bool mipmaps);

/// One vertex of the sprite program: position, texture coordinate, colour.
struct SpriteVertex {
    float x, y, z;
    float u, v;
    platform::Color32 color;
};

/// Vertices and indices collected for one pass, drawn as runs that share a texture.
class SpriteBatch {
public:
    SpriteBatch();
    ~SpriteBatch();
    void Clear();
    /// Starts (or continues) a run drawn with `texture`.
    void SetTexture(GLuint texture);
    /// Adds vertices; returns the index of the first one for AddIndex.
    uint32_t AddVertices(const SpriteVertex* v, std::size_t count);
    void AddIndex(uint32_t i) { _indices.push_back(i); }
    /// A quad from four corners in order (two triangles 0-1-2, 2-3-0).
    void AddQuad(const SpriteVertex (&q)[4]);
    bool empty() const { return _indices.empty(); }
    /// Uploads and draws every run with the sprite program already in use (its texture unit 0).
    void Draw();

private:
    struct Run {
        GLuint texture;
        std::size_t firstIndex;
    };
    std::vector<SpriteVertex> _vertices;
    std::vector<uint32_t> _indices;
    std::vector<Run> _runs;
    GLuint _vao = 0, _vbo = 0, _ibo = 0;
    std::size_t _vboCapacity = 0, _iboCapacity = 0;
};

/// Key of an object for the caches: slot and generation, so a reused slot never hits an old entry.
inline uint64_t ObjectKey(const platform::Object& o) {
    return (uint64_t(o.SlotIndex()) << 32) | uint64_t(o.SlotGeneration());
}

}  // namespace frontend
