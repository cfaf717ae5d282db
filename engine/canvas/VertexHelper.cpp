/*
 * Builds a graphic's mesh in two growing arrays, vertices and the indices that refer to them, and
 * copies both out at the end. Vertices must be added before the triangles that use them, since
 * AddTriangle checks against the current count.
 */
#include "canvas/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace platform {

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector4 uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    _verts.push_back(v);
}

void VertexHelper::AddTriangle(int i0, int i1, int i2) {
    const int n = currentVertCount();
    // All three indices are checked before any is stored, so a throw leaves the index list in
    // whole triangles.
    for (int i : {i0, i1, i2})
        if (i < 0 || i >= n)
            throw std::out_of_range("VertexHelper: triangle index " + std::to_string(i) + " but " +
                                    std::to_string(n) + " vertices");
    _indices.push_back(static_cast<uint32_t>(i0));
    _indices.push_back(static_cast<uint32_t>(i1));
    _indices.push_back(static_cast<uint32_t>(i2));
}

void VertexHelper::AddUIVertexQuad(std::span<const UIVertex> quad) {
    if (quad.size() != 4)
        throw std::invalid_argument("VertexHelper: a quad has 4 vertices, not " +
                                    std::to_string(quad.size()));
    // Indices count from the vertices already present: with 4 there, the triangles are (4, 5, 6)
    // and (6, 7, 4).
    const int start = currentVertCount();
    for (const UIVertex& v : quad) _verts.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(std::span<const UIVertex> stream) {
    // Adding 2 to i, rather than subtracting from the size, avoids unsigned wrap on an empty
    // stream. Seven vertices give triangles at 0 and 3; the seventh is dropped.
    for (std::size_t i = 0; i + 2 < stream.size(); i += 3) {
        const int start = currentVertCount();
        _verts.push_back(stream[i]);
        _verts.push_back(stream[i + 1]);
        _verts.push_back(stream[i + 2]);
        AddTriangle(start, start + 1, start + 2);
    }
}

void VertexHelper::PopulateUIVertex(UIVertex& out, int i) const {
    if (i < 0 || i >= currentVertCount())
        throw std::out_of_range("VertexHelper: no vertex " + std::to_string(i));
    out = _verts[static_cast<std::size_t>(i)];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
    if (i < 0 || i >= currentVertCount())
        throw std::out_of_range("VertexHelper: no vertex " + std::to_string(i));
    _verts[static_cast<std::size_t>(i)] = v;
}

void VertexHelper::FillMesh(UIMesh& mesh) const {
    mesh.vertices.assign(_verts.begin(), _verts.end());
    mesh.indices.assign(_indices.begin(), _indices.end());
}

}  // namespace platform
