#pragma once
// UI meshes: the vertices and triangles of one graphic, built by its OnPopulateMesh through a
// VertexHelper and read by the renderer. Positions are in the graphic's local space (units of its
// RectTransform, relative to the pivot); the layout pass supplies the matrix to the screen.
#include <cstdint>
#include <span>
#include <vector>

#include "math/Math.h"

namespace platform {

/// One UI vertex. Members a builder does not set stay zero.
struct UIVertex {
    Vector3 position{};
    Vector3 normal{};
    Vector4 tangent{};
    Color32 color{};
    Vector4 uv0{};
    Vector4 uv1{};
    Vector4 uv2{};
    Vector4 uv3{};
};

/// A built mesh: vertices and triangle indices (three per triangle, into `vertices`).
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    void Clear() { vertices.clear(), indices.clear(); }
    /// Number of triangles.
    std::size_t triangleCount() const { return indices.size() / 3; }
};

/// Collects vertices and triangles while a graphic fills its mesh. Its storage is kept between
/// uses, so rebuilding a mesh of the same size allocates nothing.
class VertexHelper {
public:
    /// Drops every vertex and triangle (capacity is kept).
    void Clear() { _verts.clear(), _indices.clear(); }
    int currentVertCount() const { return static_cast<int>(_verts.size()); }
    /// Number of indices (three per triangle).
    int currentIndexCount() const { return static_cast<int>(_indices.size()); }

    void AddVert(const UIVertex& v) { _verts.push_back(v); }
    /// A vertex with a position, a colour and a first texture coordinate; the rest zero.
    void AddVert(Vector3 position, Color32 color, Vector4 uv0);
    /// A triangle over three vertices added before; throws std::out_of_range for an index that
    /// names no vertex yet, so a bad mesh never reaches the renderer.
    void AddTriangle(int i0, int i1, int i2);
    /// Four new vertices as one quad: triangles (0, 1, 2) and (2, 3, 0) over them.
    void AddUIVertexQuad(const UIVertex (&quad)[4]) { AddUIVertexQuad(std::span<const UIVertex>(quad, 4)); }
    /// The same from a span; throws std::invalid_argument unless it holds exactly four vertices.
    void AddUIVertexQuad(std::span<const UIVertex> quad);
    /// Vertices taken three at a time as separate triangles; a trailing one or two are ignored.
    void AddUIVertexTriangleStream(std::span<const UIVertex> stream);

    /// Reads vertex `i` into `out`; throws std::out_of_range when there is none.
    void PopulateUIVertex(UIVertex& out, int i) const;
    /// Replaces vertex `i`; throws std::out_of_range when there is none.
    void SetUIVertex(const UIVertex& v, int i);

    /// Copies the vertices and triangles into `mesh`, replacing what it held.
    void FillMesh(UIMesh& mesh) const;

    const std::vector<UIVertex>& vertices() const { return _verts; }
    const std::vector<uint32_t>& indices() const { return _indices; }

private:
    std::vector<UIVertex> _verts;
    std::vector<uint32_t> _indices;
};

}  // namespace platform
