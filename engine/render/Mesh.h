#pragma once
// Triangle meshes: vertex positions, normals and texture coordinates, triangles as index triples,
// bounds, and the skinning data (bind poses, per-vertex bone weights, bone names).
//
// Winding: a triangle's front face is the side from which its corners run clockwise, as in the
// original engine; so in this left-handed world the front normal is cross(b - a, c - a).
//
// Primitive meshes, built once per run and shared (Mesh::Primitive):
//   Box       unit cube centred on the origin, 24 vertices (flat faces)
//   Sphere    radius 0.5
//   Capsule   radius 0.5, height 2 along y (hemispheres included)
//   Cylinder  radius 0.5, height 2 along y, capped
//   Plane     10 x 10 units in the x-z plane facing +y, 10 x 10 quads
//
// Data file (a built-in resource, e.g. "Models/Enemy_body.json"):
//   { "kind": "Mesh", "primitive": "Capsule" }                          (a copy of a primitive), or
//   { "kind": "Mesh", "vertices": [[x,y,z], ...], "triangles": [0, 1, 2, ...],
//     "normals": [...], "uv": [[u,v], ...],                             (optional; normals are
//                                                                        recalculated when absent)
//     "bindposes": [[16 numbers, row by row], ...], "boneNames": ["mixamorig:Hips", ...],
//     "boneWeights": [[[bone, weight], ...up to 4], ...one per vertex] }
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/Resources.h"
#include "math/Bounds.h"
#include "math/Math.h"

namespace platform {

enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Plane };

/// Up to four bones moving one vertex; weights sum to 1 for a skinned vertex.
struct BoneWeight {
    std::array<int, 4> boneIndex{0, 0, 0, 0};
    std::array<float, 4> weight{0, 0, 0, 0};
};

class Mesh : public Asset {
public:
    /// The shared primitive of that type (owned by the engine; reset with the application).
    static Mesh* Primitive(PrimitiveType type);
    /// A new mesh holding a copy of `source`'s data.
    static std::unique_ptr<Mesh> Copy(const Mesh& source);

    int vertexCount() const { return static_cast<int>(_vertices.size()); }
    const std::vector<Vector3>& vertices() const { return _vertices; }
    /// Replaces the positions. When the count changes, the other per-vertex arrays and the
    /// triangles are cleared (they described other vertices). Recalculates the bounds.
    void SetVertices(std::vector<Vector3> v);
    const std::vector<Vector3>& normals() const { return _normals; }
    /// Per-vertex normals; throws std::invalid_argument unless empty or one per vertex.
    void SetNormals(std::vector<Vector3> n);
    const std::vector<Vector2>& uv() const { return _uv; }
    /// Per-vertex texture coordinates; throws std::invalid_argument unless empty or one per vertex.
    void SetUV(std::vector<Vector2> uv);
    const std::vector<int>& triangles() const { return _triangles; }
    /// Index triples; throws std::invalid_argument when the count is not a multiple of 3 or an
    /// index lies outside the vertices. Recalculates the bounds.
    void SetTriangles(std::vector<int> t);

    /// Changes whenever the vertices, triangles, bind poses or bone weights change; never the same
    /// for two meshes (or two shapes of one), so a reading cached with it is current while it is equal.
    std::uint64_t revision() const { return _revision; }

    /// Box around the vertices, in the mesh's own space.
    const Bounds& bounds() const { return _bounds; }
    void RecalculateBounds();
    /// Each vertex's normal as the normalised sum of the front normals of its triangles.
    void RecalculateNormals();

    /// Per bone: the inverse of its world placement relative to the mesh when the mesh was bound.
    const std::vector<Matrix4x4>& bindposes() const { return _bindposes; }
    void SetBindposes(std::vector<Matrix4x4> b) {
        _bindposes = std::move(b);
        Touch();
    }
    /// Per vertex; throws std::invalid_argument unless empty or one per vertex, with bone indices
    /// inside the bind poses and weights that are finite and not negative.
    void SetBoneWeights(std::vector<BoneWeight> w);
    const std::vector<BoneWeight>& boneWeights() const { return _boneWeights; }
    /// Per bone: the name of the scene object that drives it (used when a renderer's bones are not set).
    const std::vector<std::string>& boneNames() const { return _boneNames; }
    void SetBoneNames(std::vector<std::string> n) { _boneNames = std::move(n); }

    /// Removes all data.
    void Clear();

    /// Builds a mesh from the data form in the file comment; throws std::runtime_error naming the
    /// member that is wrong.
    static std::unique_ptr<Mesh> FromJson(const nlohmann::json& j);

private:
    static std::uint64_t NextRevision();
    void Touch() { _revision = NextRevision(); }

    std::vector<Vector3> _vertices;
    std::vector<Vector3> _normals;
    std::vector<Vector2> _uv;
    std::vector<int> _triangles;
    Bounds _bounds;
    std::vector<Matrix4x4> _bindposes;
    std::vector<BoneWeight> _boneWeights;
    std::vector<std::string> _boneNames;
    std::uint64_t _revision = NextRevision();
};

/// "Box" (also "Cube"), "Sphere", "Capsule", "Cylinder", "Plane"; false for anything else.
bool ParsePrimitiveType(const std::string& name, PrimitiveType& out);

}  // namespace platform
