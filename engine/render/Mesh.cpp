/*
 * Builds, checks and loads triangle meshes. The primitive makers feed a Builder, which orients
 * each triangle by its normals and passes the arrays to the mesh setters; Primitive keeps the
 * results in a cache until reset. The setters compare their input with the current vertex count
 * and bind poses, so vertices must come before triangles, normals and texture coordinates, and
 * bind poses before bone weights. FromJson follows that order and turns the setters' exceptions
 * into errors that name the bad part. Changes to shape or skinning take a new revision number from
 * one counter shared by all meshes.
 */
#include "render/Mesh.h"

#include <cmath>
#include <stdexcept>

#include "base/Json.h"
#include "base/StaticReset.h"
#include "math/MathJson.h"

namespace platform {
namespace {

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

/// Collects vertices and triangles; each triangle is wound so that its front faces the way its
/// corners' normals point.
struct Builder {
    // Parallel arrays: Add extends all three together, so one index addresses a vertex's position,
    // normal and coordinate. t holds index triples.
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<int> t;

    int Add(Vector3 p, Vector3 normal, Vector2 coord) {
        v.push_back(p), n.push_back(normal), uv.push_back(coord);
        return static_cast<int>(v.size()) - 1;
    }
    void Triangle(int a, int b, int c) {
        // The cross product points out of the front face. For corners (0,0,0), (1,0,0), (0,0,1) it
        // is (0,-1,0); if their normals point up, the dot product is negative and b and c are
        // swapped. Callers therefore needn't care about winding, but must give correct normals.
        const Vector3 front = Vector3::Cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]);
        // A tolerance instead of a test for zero: sin(kPi) isn't exactly 0 in float, so the
        // corners at a sphere's lower pole differ slightly.
        if (front.sqrMagnitude() < 1e-12f) return;  // a pole's collapsed corner
        if (Vector3::Dot(front, n[size_t(a)] + n[size_t(b)] + n[size_t(c)]) < 0) std::swap(b, c);
        t.insert(t.end(), {a, b, c});
    }
    // Corners must run around the edge, in either direction. Each half is wound and dropped
    // separately, so a quad touching a pole still yields its one real triangle.
    void Quad(int a, int b, int c, int d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    // Vertices go first because the other setters check against their count. The arrays are moved
    // out, so a Builder makes one mesh.
    std::unique_ptr<Mesh> Make(const char* name) {
        auto m = std::make_unique<Mesh>();
        m->SetName(name);
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetUV(std::move(uv));
        m->SetTriangles(std::move(t));
        return m;
    }
};

constexpr float kPi = 3.14159265358979f;

std::unique_ptr<Mesh> MakeBox() {
    Builder b;
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            // Each face gets four corners of its own, 6 * 4 = 24 in all, because a corner shared
            // between faces could carry only one normal.
            const Vector3 n = axes[axis] * sign;
            // The next two axes in cyclic order span the face. For +x, u is half of y and w half
            // of z, so the first corner is (0.5, -0.5, -0.5). The opposite face uses the same
            // corner order and is turned round by Triangle.
            const Vector3 u = axes[(axis + 1) % 3] * 0.5f, w = axes[(axis + 2) % 3] * 0.5f;
            const Vector3 c = n * 0.5f;
            const int i0 = b.Add(c - u - w, n, {0, 0});
            const int i1 = b.Add(c + u - w, n, {1, 0});
            const int i2 = b.Add(c + u + w, n, {1, 1});
            const int i3 = b.Add(c - u + w, n, {0, 1});
            b.Quad(i0, i1, i2, i3);
        }
    return b.Make("Box");
}

/// A surface of revolution about y from rings of (height, radius, normal's y, normal's radial part).
struct Ring {
    float y, r, ny, nr;
};

// Needs at least two rings, since the v coordinate divides by rings.size() - 1. It runs from 1 at
// the first ring to 0 at the last.
void Revolve(Builder& b, const std::vector<Ring>& rings, int segments) {
    // Indices are offset by what the builder already holds, so several surfaces can go into one
    // mesh.
    const int first = static_cast<int>(b.v.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
        // One vertex more than there are segments: the last repeats the first position with u = 1.
        // Without it the closing strip would run the texture backwards from nearly 1 to 0.
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2 * kPi * float(s) / float(segments);
            const float cx = std::cos(phi), sz = std::sin(phi);
            const Ring& g = rings[i];
            b.Add({g.r * cx, g.y, g.r * sz}, Vector3{g.nr * cx, g.ny, g.nr * sz}.normalized(),
                  {float(s) / float(segments), 1.0f - float(i) / float(rings.size() - 1)});
        }
    }
    const int row = segments + 1;
    for (std::size_t i = 0; i + 1 < rings.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            // Joins ring i to ring i + 1. With 24 segments a row is 25 vertices, so i = 1, s = 2
            // gives the quad 27, 28, 53, 52 past first.
            const int a = first + int(i) * row + s;
            b.Quad(a, a + 1, a + row + 1, a + row);
        }
}

// A fan around a centre vertex. The rim has its own vertices with the flat normal, so shading
// breaks sharply at the edge to the side wall. The sign of ny decides which way the disc faces.
void Cap(Builder& b, float y, float r, float ny, int segments) {
    const Vector3 n{0, ny, 0};
    const int centre = b.Add({0, y, 0}, n, {0.5f, 0.5f});
    const int first = static_cast<int>(b.v.size());
    for (int s = 0; s <= segments; ++s) {
        const float phi = 2 * kPi * float(s) / float(segments);
        b.Add({r * std::cos(phi), y, r * std::sin(phi)}, n,
              {0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)});
    }
    for (int s = 0; s < segments; ++s) b.Triangle(centre, first + s, first + s + 1);
}

/// Rings of a hemisphere of radius 0.5 around height `centre`, from angle `from` to `to` (radians from +y).
void Hemisphere(std::vector<Ring>& rings, float centre, float from, float to, int steps) {
    // Both end angles are included, giving steps + 1 rings. At angle 0 the ring shrinks to a point
    // 0.5 above the centre; at kPi / 2 it is the equator.
    for (int i = 0; i <= steps; ++i) {
        const float theta = from + (to - from) * float(i) / float(steps);
        rings.push_back(
            {centre + 0.5f * std::cos(theta), 0.5f * std::sin(theta), std::cos(theta), std::sin(theta)});
    }
}

std::unique_ptr<Mesh> MakeSphere() {
    Builder b;
    std::vector<Ring> rings;
    // 17 rings of 25 vertices make 425. The collapsed halves at both poles are dropped, leaving
    // 720 triangles.
    Hemisphere(rings, 0, 0, kPi, 16);
    Revolve(b, rings, 24);
    return b.Make("Sphere");
}

std::unique_ptr<Mesh> MakeCapsule() {
    Builder b;
    std::vector<Ring> rings;
    // The upper half ends and the lower half starts with a ring of radius 0.5, at heights 0.5 and
    // -0.5. Revolve joins these neighbours, and that strip is the straight side.
    Hemisphere(rings, 0.5f, 0, kPi / 2, 8);
    Hemisphere(rings, -0.5f, kPi / 2, kPi, 8);
    Revolve(b, rings, 24);
    return b.Make("Capsule");
}

std::unique_ptr<Mesh> MakeCylinder() {
    Builder b;
    // The side's normals are purely radial; the caps are added separately with normals along y.
    Revolve(b, {{1, 0.5f, 0, 1}, {-1, 0.5f, 0, 1}}, 24);
    Cap(b, 1, 0.5f, 1, 24);
    Cap(b, -1, 0.5f, -1, 24);
    return b.Make("Cylinder");
}

std::unique_ptr<Mesh> MakePlane() {
    Builder b;
    const int n = 10;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            b.Add({-5.0f + float(x), 0, -5.0f + float(z)}, Vector3::up(), {float(x) / n, float(z) / n});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Rows are n + 1 = 11 vertices long, so x = 3, z = 2 gives a = 25 and the quad 25, 26,
            // 37, 36.
            const int a = z * (n + 1) + x;
            b.Quad(a, a + 1, a + n + 2, a + n + 1);
        }
    return b.Make("Plane");
}

struct PrimitiveCache {
    // One slot for each PrimitiveType, indexed by its value; a new type needs a larger array here
    // and a case in Mesh::Primitive.
    std::unique_ptr<Mesh> meshes[5];
};

// The hook frees the meshes but keeps the slots, so the next request builds them afresh. Pointers
// obtained before a reset no longer hold.
PrimitiveCache& Primitives() {
    static PrimitiveCache c;
    static ResetHook reset([] {
        for (auto& m : c.meshes) m.reset();
    });
    return c;
}

}  // namespace

// Leaves out untouched when the name is unknown. Matching is case-sensitive.
bool ParsePrimitiveType(const std::string& name, PrimitiveType& out) {
    if (name == "Box" || name == "Cube")
        out = PrimitiveType::Box;
    else if (name == "Sphere")
        out = PrimitiveType::Sphere;
    else if (name == "Capsule")
        out = PrimitiveType::Capsule;
    else if (name == "Cylinder")
        out = PrimitiveType::Cylinder;
    else if (name == "Plane")
        out = PrimitiveType::Plane;
    else
        return false;
    return true;
}

// Built on first request. Everyone asking for a type gets the same object, so a change made
// through this pointer shows everywhere; take a Copy to modify one.
Mesh* Mesh::Primitive(PrimitiveType type) {
    auto& slot = Primitives().meshes[static_cast<int>(type)];
    if (!slot) {
        switch (type) {
            case PrimitiveType::Box:
                slot = MakeBox();
                break;
            case PrimitiveType::Sphere:
                slot = MakeSphere();
                break;
            case PrimitiveType::Capsule:
                slot = MakeCapsule();
                break;
            case PrimitiveType::Cylinder:
                slot = MakeCylinder();
                break;
            case PrimitiveType::Plane:
                slot = MakePlane();
                break;
        }
    }
    return slot.get();
}

// The revision is deliberately not among the copied fields: the new mesh keeps the one from its
// own construction, so no two meshes share a number. A new data member has to be added here and in
// Clear.
std::unique_ptr<Mesh> Mesh::Copy(const Mesh& s) {
    auto m = std::make_unique<Mesh>();
    m->SetName(s.name());
    m->_vertices = s._vertices;
    m->_normals = s._normals;
    m->_uv = s._uv;
    m->_triangles = s._triangles;
    m->_bounds = s._bounds;
    m->_bindposes = s._bindposes;
    m->_boneWeights = s._boneWeights;
    m->_boneNames = s._boneNames;
    return m;
}

std::uint64_t Mesh::NextRevision() {
    static std::uint64_t next = 0;
    // Numbers start at 1, so 0 is never a mesh's revision.
    return ++next;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
    // With an equal count the triangles, normals and weights survive, so vertices can be moved in
    // place; the normals then still describe the old shape until recalculated. Bind poses and bone
    // names are per bone and stay either way.
    if (v.size() != _vertices.size()) {
        _normals.clear(), _uv.clear(), _triangles.clear(), _boneWeights.clear();
    }
    _vertices = std::move(v);
    RecalculateBounds();
}

// Leaves the revision alone, as SetUV does. An empty list removes the normals.
void Mesh::SetNormals(std::vector<Vector3> n) {
    if (!n.empty() && n.size() != _vertices.size())
        throw std::invalid_argument("Mesh: " + std::to_string(n.size()) + " normals for " +
                                    std::to_string(_vertices.size()) + " vertices");
    _normals = std::move(n);
}

void Mesh::SetUV(std::vector<Vector2> uv) {
    if (!uv.empty() && uv.size() != _vertices.size())
        throw std::invalid_argument("Mesh: " + std::to_string(uv.size()) + " texture coordinates for " +
                                    std::to_string(_vertices.size()) + " vertices");
    _uv = std::move(uv);
}

void Mesh::SetTriangles(std::vector<int> t) {
    if (t.size() % 3 != 0)
        throw std::invalid_argument("Mesh: the triangle list length is not a multiple of 3");
    const int n = vertexCount();
    // All indices are checked before anything is stored, so a throw leaves the old triangles in
    // place. RecalculateNormals depends on this check when it indexes the vertices.
    for (int i : t)
        if (i < 0 || i >= n)
            throw std::invalid_argument("Mesh: triangle index " + std::to_string(i) + " is outside the " +
                                        std::to_string(n) + " vertices");
    _triangles = std::move(t);
    // The box depends on vertices alone and comes out the same; the call is needed for the new
    // revision.
    RecalculateBounds();
}

void Mesh::RecalculateBounds() {
    Touch();  // every change of vertices or triangles comes through here
    if (_vertices.empty()) {
        _bounds = Bounds();
        return;
    }
    // Starts from a real vertex, so the box doesn't stretch to the origin for a mesh lying away
    // from it.
    Vector3 lo = _vertices[0], hi = _vertices[0];
    for (const Vector3& p : _vertices) lo = Vector3::Min(lo, p), hi = Vector3::Max(hi, p);
    _bounds.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(_vertices.size());
    for (std::size_t i = 0; i + 2 < _triangles.size(); i += 3) {
        const auto a = size_t(_triangles[i]), b = size_t(_triangles[i + 1]), c = size_t(_triangles[i + 2]);
        const Vector3 front = Vector3::Cross(_vertices[b] - _vertices[a], _vertices[c] - _vertices[a]);
        // The cross product's length is twice the triangle's area, so larger triangles weigh more
        // in the sum. Vertices at the same position but with different indices aren't merged,
        // which keeps hard edges hard.
        n[a] += front, n[b] += front, n[c] += front;
    }
    for (Vector3& v : n) v = v.normalized();
    _normals = std::move(n);
}

void Mesh::SetBoneWeights(std::vector<BoneWeight> w) {
    if (!w.empty() && w.size() != _vertices.size())
        throw std::invalid_argument("Mesh: " + std::to_string(w.size()) + " bone weights for " +
                                    std::to_string(_vertices.size()) + " vertices");
    // Bind poses must already be set, or any weight above 0 is rejected.
    const int bones = static_cast<int>(_bindposes.size());
    for (const BoneWeight& bw : w)
        for (int k = 0; k < 4; ++k) {
            // Written as a negated comparison so that NaN, which fails every comparison, is caught
            // too.
            if (!(bw.weight[size_t(k)] >= 0) || !std::isfinite(bw.weight[size_t(k)]))
                throw std::invalid_argument("Mesh: a bone weight is negative or not finite");
            // Slots with weight 0 are not checked, so the default bone 0 in unused slots passes
            // even without any bones.
            if (bw.weight[size_t(k)] > 0 && (bw.boneIndex[size_t(k)] < 0 || bw.boneIndex[size_t(k)] >= bones))
                throw std::invalid_argument("Mesh: bone index " + std::to_string(bw.boneIndex[size_t(k)]) +
                                            " has no bind pose (" + std::to_string(bones) + " bones)");
        }
    _boneWeights = std::move(w);
    Touch();
}

// Empties the arrays directly instead of through the setters, so it resets the bounds and takes a
// revision itself. The name stays.
void Mesh::Clear() {
    _vertices.clear(), _normals.clear(), _uv.clear(), _triangles.clear();
    _bindposes.clear(), _boneWeights.clear(), _boneNames.clear();
    _bounds = Bounds();
    Touch();
}

std::unique_ptr<Mesh> Mesh::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("mesh", "must be an object");
    // A primitive wins over any other members, which are then ignored.
    if (j.contains("primitive")) {
        PrimitiveType type;
        if (!j["primitive"].is_string() || !ParsePrimitiveType(j["primitive"].get<std::string>(), type))
            Bad("primitive", "must be Box, Sphere, Capsule, Cylinder or Plane");
        // The caller gets its own mesh, since the cached one belongs to the cache.
        return Copy(*Primitive(type));
    }
    auto m = std::make_unique<Mesh>();
    // The stored records' rules: a wrong kind, a fraction or a value out of range is an error.
    auto read = [&](const char* member, auto& out) {
        // Returns false for an absent member and leaves out as it was, so the caller can tell
        // absent from empty.
        if (!j.contains(member)) return false;
        try {
            out = FromJsonValue<std::remove_reference_t<decltype(out)>>(j[member]);
        } catch (const std::exception& e) {
            Bad(member, e.what());
        }
        return true;
    };
    // The setters throw invalid_argument, which is caught at the end and rethrown as an error
    // about "mesh". Errors from Bad are runtime_error, so they pass this handler with their own
    // member name.
    try {
        std::vector<Vector3> vertices, normals;
        std::vector<Vector2> uv;
        std::vector<int> triangles;
        if (!read("vertices", vertices)) Bad("vertices", "missing");
        m->SetVertices(std::move(vertices));
        // Absent triangles give an empty list, which is valid.
        read("triangles", triangles);
        m->SetTriangles(std::move(triangles));
        // Comes after the triangles because recalculating reads them. An explicit empty list
        // counts as present and leaves the mesh without normals.
        if (read("normals", normals))
            m->SetNormals(std::move(normals));
        else
            m->RecalculateNormals();
        if (read("uv", uv)) m->SetUV(std::move(uv));
        // Read before the weights, whose bone indices are checked against the number of poses.
        if (j.contains("bindposes")) {
            const auto& list = j["bindposes"];
            if (!list.is_array()) Bad("bindposes", "must be a list of matrices");
            std::vector<Matrix4x4> poses;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto& e = list[i];
                std::vector<float> cells;
                try {
                    cells = FromJsonValue<std::vector<float>>(e);
                } catch (const std::exception& x) {
                    Bad("bindposes[" + std::to_string(i) + "]", x.what());
                }
                if (cells.size() != 16)
                    Bad("bindposes[" + std::to_string(i) + "]", "must be 16 numbers, row by row");
                Matrix4x4 mat;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) mat(r, c) = cells[size_t(r * 4 + c)];
                poses.push_back(mat);
            }
            m->SetBindposes(std::move(poses));
        }
        std::vector<std::string> names;
        if (read("boneNames", names)) m->SetBoneNames(std::move(names));
        if (j.contains("boneWeights")) {
            const auto& list = j["boneWeights"];
            if (!list.is_array()) Bad("boneWeights", "must be a list, one entry per vertex");
            std::vector<BoneWeight> weights;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto& e = list[i];
                const std::string where = "boneWeights[" + std::to_string(i) + "]";
                if (!e.is_array() || e.size() > 4) Bad(where, "must be up to four [bone, weight] pairs");
                // Slots start as bone 0 with weight 0, so [[2, 0.75], [5, 0.25]] fills two and
                // leaves two without effect.
                BoneWeight bw;
                for (std::size_t k = 0; k < e.size(); ++k) {
                    if (!e[k].is_array() || e[k].size() != 2)
                        Bad(where, "must be up to four [bone, weight] pairs");
                    try {
                        bw.boneIndex[k] = FromJsonValue<int>(e[k][0]);
                        bw.weight[k] = FromJsonValue<float>(e[k][1]);
                    } catch (const std::exception& x) {
                        Bad(where, x.what());
                    }
                }
                weights.push_back(bw);
            }
            // Whether there is one entry per vertex is checked here, not in the loop.
            m->SetBoneWeights(std::move(weights));
        }
    } catch (const std::invalid_argument& e) {
        Bad("mesh", e.what());
    }
    return m;
}

}  // namespace platform
