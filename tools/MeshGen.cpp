#include "MeshGen.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/Mesh.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalised(V3 a) {
    const double m = std::sqrt(Dot(a, a));
    return m > 0 ? a * (1.0 / m) : V3{0, 1, 0};
}

/// A mesh under construction: positions, smooth normals and triangles.
struct Builder {
    std::vector<V3> positions, normals;
    std::vector<int> triangles;
    std::vector<int> bones;  ///< per vertex, for skinned meshes: the one bone that moves it
    int bone = 0;            ///< the bone of the parts added from now on

    /// Adds a rounded box: the superellipsoid |x/a|^n + |y/b|^n + |z/c|^n = 1 around `centre`, so
    /// its faces are nearly flat and its edges round, with the surface's own (smooth) normals.
    /// `n` 2 gives an ellipsoid; larger is boxier.
    void RoundedBox(V3 centre, V3 half, double n, int rings = 5, int segments = 8) {
        const int first = int(positions.size());
        for (int r = 0; r <= rings; ++r) {
            const double theta = kPi * r / rings;  // from +y down to -y
            for (int s = 0; s <= segments; ++s) {
                const double phi = 2 * kPi * s / segments;
                const V3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
                // The superquadric's own parametrisation (signed powers of the sphere's direction):
                // it spreads the rings over flat faces and round edges alike, so thin tall parts
                // get flat ends instead of cones.
                const double ex = 2.0 / n;
                auto spow = [](double v, double k) {
                    return (v < 0 ? -1.0 : 1.0) * std::pow(std::abs(v), k);
                };
                const V3 p{half.x * spow(d.x, ex), half.y * spow(d.y, ex), half.z * spow(d.z, ex)};
                V3 normal = Normalised(
                    {spow(d.x, 2 - ex) / half.x, spow(d.y, 2 - ex) / half.y, spow(d.z, 2 - ex) / half.z});
                if (r == 0) normal = {0, 1, 0};
                if (r == rings) normal = {0, -1, 0};
                positions.push_back(centre + p);
                normals.push_back(normal);
                bones.push_back(bone);
            }
        }
        const int stride = segments + 1;
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const int a = first + r * stride + s, b = a + 1, c = a + stride, d = c + 1;
                if (r != 0) Triangle(a, b, c);
                if (r != rings - 1) Triangle(b, d, c);
            }
    }

    /// Adds a triangle with its front (clockwise seen from outside: cross(b - a, c - a) points out)
    /// on the side its corners' normals face.
    void Triangle(int a, int b, int c) {
        const V3 face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        const V3 out = normals[a] + normals[b] + normals[c];
        if (Dot(face, out) < 0) std::swap(b, c);
        triangles.insert(triangles.end(), {a, b, c});
    }

    /// The mesh's JSON; with `skin` (bone names and bind poses as JSON text) every vertex is
    /// weighted wholly to the bone its part was added under.
    std::string Json(const std::string& skin = "") const {
        auto num = [](double v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.4f", std::abs(v) < 5e-5 ? 0.0 : v);
            return std::string(buf);
        };
        auto vec = [&](V3 v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; };
        std::string out = "{\n  \"kind\": \"Mesh\",\n  \"vertices\": [";
        for (std::size_t i = 0; i < positions.size(); ++i) out += (i ? ", " : "") + vec(positions[i]);
        out += "],\n  \"normals\": [";
        for (std::size_t i = 0; i < normals.size(); ++i) out += (i ? ", " : "") + vec(normals[i]);
        out += "],\n  \"triangles\": [";
        for (std::size_t i = 0; i < triangles.size(); ++i)
            out += (i ? ", " : "") + std::to_string(triangles[i]);
        out += "]";
        if (!skin.empty()) {
            out += ",\n" + skin + ",\n  \"boneWeights\": [";
            for (std::size_t i = 0; i < bones.size(); ++i)
                out += (i ? ", " : "") + std::string("[[") + std::to_string(bones[i]) + ", 1]]";
            out += "]";
        }
        out += "\n}\n";
        return out;
    }
};

/// A right fist punching along +z, knuckles forward, in a box of about one unit: the palm, four
/// curled fingers standing out as knuckles, and the thumb folded across the front. Thousands of
/// fists are drawn at once, each some 25 pixels wide on a 540 x 960 screen, and a software
/// rasteriser's frame grows with their triangles: 168 in all (the palm 4 rings of 8, the fingers
/// and thumb 3 rings of 6) are what a fist of that size shows; finer rings move only a few of its
/// edge pixels.
Builder Fist() {
    Builder b;
    b.RoundedBox({0.0, 0.0, -0.10}, {0.40, 0.34, 0.30}, 3.0, 4, 8);  // back of the hand and palm
    const double fingerX[4] = {-0.30, -0.10, 0.10, 0.30};
    const double fingerZ[4] = {0.22, 0.26, 0.25, 0.20};  // the middle knuckles lead
    for (int i = 0; i < 4; ++i) b.RoundedBox({fingerX[i], 0.04, fingerZ[i]}, {0.105, 0.27, 0.16}, 2.6, 3, 6);
    b.RoundedBox({0.02, -0.25, 0.36}, {0.30, 0.09, 0.10}, 2.6, 3, 6);  // thumb across the front
    return b;
}

/// The enemies' and the boss's body on the ragdoll's seven bones (hips, spine, head, arms, legs,
/// bound at the heights below): rounded limbs, and a face (brow, eyes, nose) on the -z side, which
/// looks down the track at the coming swarm. The boss adds horns and shoulder plates.
Builder Humanoid(bool boss) {
    enum Bone { Hips, Spine, Head, LeftArm, RightArm, LeftUpLeg, RightUpLeg };
    Builder b;
    auto part = [&](int bone, V3 lo, V3 hi, double n) {
        b.bone = bone;
        b.RoundedBox((lo + hi) * 0.5, (hi - lo) * 0.5, n, 6, 12);
    };
    part(Hips, {-0.22, 0.85, -0.14}, {0.22, 1.10, 0.14}, 3.0);
    part(Spine, {-0.25, 1.10, -0.15}, {0.25, 1.55, 0.15}, 3.0);
    part(Head, {-0.15, 1.58, -0.15}, {0.15, 1.88, 0.15}, 2.4);
    part(LeftArm, {-0.37, 0.90, -0.06}, {-0.25, 1.52, 0.06}, 2.2);
    part(RightArm, {0.25, 0.90, -0.06}, {0.37, 1.52, 0.06}, 2.2);
    part(LeftUpLeg, {-0.20, 0.00, -0.08}, {-0.04, 0.90, 0.08}, 2.2);
    part(RightUpLeg, {0.04, 0.00, -0.08}, {0.20, 0.90, 0.08}, 2.2);
    b.bone = Head;
    b.RoundedBox({0, 1.80, -0.14}, {0.13, 0.025, 0.03}, 2.6, 3, 8);      // brow
    b.RoundedBox({-0.06, 1.74, -0.15}, {0.03, 0.035, 0.02}, 2.0, 3, 8);  // eyes
    b.RoundedBox({0.06, 1.74, -0.15}, {0.03, 0.035, 0.02}, 2.0, 3, 8);
    b.RoundedBox({0, 1.68, -0.16}, {0.025, 0.04, 0.03}, 2.0, 3, 8);  // nose
    if (boss) {
        b.RoundedBox({-0.11, 1.95, 0}, {0.035, 0.10, 0.035}, 2.0, 4, 8);  // horns
        b.RoundedBox({0.11, 1.95, 0}, {0.035, 0.10, 0.035}, 2.0, 4, 8);
        b.bone = Spine;
        b.RoundedBox({-0.30, 1.52, 0}, {0.11, 0.06, 0.13}, 3.0, 4, 8);  // shoulder plates
        b.RoundedBox({0.30, 1.52, 0}, {0.11, 0.06, 0.13}, 3.0, 4, 8);
    }
    return b;
}

/// Bone names and bind poses of the ragdoll the humanoid mesh is skinned to: each bone's bind pose
/// moves its joint (at the given height) to the origin.
std::string HumanoidSkin() {
    const char* names[] = {"mixamorig:Hips",      "mixamorig:Spine",    "mixamorig:Head",
                           "mixamorig:LeftArm",   "mixamorig:RightArm", "mixamorig:LeftUpLeg",
                           "mixamorig:RightUpLeg"};
    const double jointY[] = {0.95, 1.10, 1.58, 1.50, 1.50, 0.90, 0.90};
    const double jointX[] = {0, 0, 0, -0.31, 0.31, -0.12, 0.12};
    std::string out = "  \"boneNames\": [";
    for (int i = 0; i < 7; ++i) out += (i ? ", \"" : "\"") + std::string(names[i]) + "\"";
    out += "],\n  \"bindposes\": [";
    for (int i = 0; i < 7; ++i) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "[1, 0, 0, %g, 0, 1, 0, %g, 0, 0, 1, 0, 0, 0, 0, 1]",
                      jointX[i] == 0 ? 0.0 : -jointX[i], -jointY[i]);
        out += (i ? ", " : "") + std::string(buf);
    }
    return out + "]";
}

}  // namespace

std::vector<GeneratedFile> GenerateMeshes() {
    std::vector<GeneratedFile> files;
    const Builder fist = Fist();
    files.push_back({"Prefabs/Meshes/Fist.json", fist.Json()});
    files.push_back({"Prefabs/Meshes/Humanoid.json", Humanoid(false).Json(HumanoidSkin())});
    files.push_back({"Prefabs/Meshes/Boss.json", Humanoid(true).Json(HumanoidSkin())});
    // Read back through the engine's own reader: a file the game cannot load is not written.
    for (const GeneratedFile& f : files) {
        auto mesh = platform::Mesh::FromJson(nlohmann::json::parse(f.bytes));
        if (!mesh || mesh->vertexCount() == 0)
            throw std::runtime_error(f.path + " does not read back as a mesh");
    }
    return files;
}
