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
                // Along direction d, the surface is where the superellipsoid's level reaches 1.
                const double level = std::pow(std::abs(d.x / half.x), n) +
                                     std::pow(std::abs(d.y / half.y), n) +
                                     std::pow(std::abs(d.z / half.z), n);
                const V3 p = d * std::pow(level, -1.0 / n);
                auto grad = [n](double v, double h) {
                    return (v < 0 ? -1.0 : 1.0) * std::pow(std::abs(v / h), n - 1) / h;
                };
                V3 normal = Normalised({grad(p.x, half.x), grad(p.y, half.y), grad(p.z, half.z)});
                if (r == 0) normal = {0, 1, 0};
                if (r == rings) normal = {0, -1, 0};
                positions.push_back(centre + p);
                normals.push_back(normal);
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

    std::string Json() const {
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
        out += "]\n}\n";
        return out;
    }
};

/// A right fist punching along +z, knuckles forward, in a box of about one unit: the palm, four
/// curled fingers standing out as knuckles, and the thumb folded across the front. Six parts of a
/// few dozen vertices each: thousands of fists are drawn at once.
Builder Fist() {
    Builder b;
    b.RoundedBox({0.0, 0.0, -0.10}, {0.40, 0.34, 0.30}, 3.0);  // back of the hand and palm
    const double fingerX[4] = {-0.30, -0.10, 0.10, 0.30};
    const double fingerZ[4] = {0.22, 0.26, 0.25, 0.20};  // the middle knuckles lead
    for (int i = 0; i < 4; ++i) b.RoundedBox({fingerX[i], 0.04, fingerZ[i]}, {0.105, 0.27, 0.16}, 2.6);
    b.RoundedBox({0.02, -0.25, 0.36}, {0.30, 0.09, 0.10}, 2.6);  // thumb across the front
    return b;
}

}  // namespace

std::vector<GeneratedFile> GenerateMeshes() {
    std::vector<GeneratedFile> files;
    const Builder fist = Fist();
    files.push_back({"Prefabs/Meshes/Fist.json", fist.Json()});
    // Read back through the engine's own reader: a file the game cannot load is not written.
    for (const GeneratedFile& f : files) {
        auto mesh = platform::Mesh::FromJson(nlohmann::json::parse(f.bytes));
        if (!mesh || mesh->vertexCount() == 0)
            throw std::runtime_error(f.path + " does not read back as a mesh");
    }
    return files;
}
