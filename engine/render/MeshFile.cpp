/*
 * Parses the text in one forward pass, gathering the lists in member vectors, and builds the mesh
 * only once the closing brace and the end of the text are reached. Read walks the object's members
 * and hands each known key to a value reader; the list readers are lambdas run by List, nested for
 * rows and weights. They share one cursor that is never moved back, so a failed reader cannot be
 * retried and Read gives up with nullptr. Building moves some of the vectors out, so a
 * PlainMeshReader is good for one Read.
 */
#include "render/MeshFile.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/JsonScan.h"

namespace platform {
namespace {

using jsonscan::Cursor;

/// Reads the plain form; every function returns false, leaving the rest unread, where the form
/// ends.
class PlainMeshReader {
public:
    // The cursor points into the caller's text without copying it, so that text must outlive the
    // reader.
    explicit PlainMeshReader(std::string_view text) : _c{text.data(), text.data() + text.size()} {}

    std::unique_ptr<Mesh> Read() {
        // Besides catching repeats, the flags tell an absent member from an empty one: "normals":
        // [] goes to SetNormals, while no "normals" at all leads to RecalculateNormals.
        bool kind = false, vertices = false, triangles = false, normals = false, uv = false,
             bindposes = false, boneNames = false, boneWeights = false;
        Space();
        if (!_c.Take('{')) return nullptr;
        Space();
        if (_c.Take('}')) return nullptr;  // no kind: not a mesh file
        for (;;) {
            std::string_view key;
            if (!PlainString(key)) return nullptr;
            Space();
            if (!_c.Take(':')) return nullptr;
            Space();
            // Stays false when no key below matches, so an unknown member ends the read instead of
            // being skipped.
            bool ok = false;
            auto once = [&](bool& seen, auto read) {
                if (seen) return false;  // repeated: the last one would win, left to the tree
                seen = true;
                return read();
            };
            if (key == "kind")
                ok = once(kind, [&] {
                    std::string_view v;
                    return PlainString(v) && v == "Mesh";
                });
            else if (key == "vertices")
                ok = once(vertices, [&] { return Rows<3>(_vertices); });
            else if (key == "normals")
                ok = once(normals, [&] { return Rows<3>(_normals); });
            else if (key == "uv")
                ok = once(uv, [&] { return Rows<2>(_uv); });
            else if (key == "triangles")
                ok = once(triangles, [&] { return Indices(_triangles); });
            else if (key == "bindposes")
                ok = once(bindposes, [&] { return Rows<16>(_bindposes); });
            else if (key == "boneNames")
                ok = once(boneNames, [&] { return Names(_boneNames); });
            else if (key == "boneWeights")
                ok = once(boneWeights, [&] { return Weights(_boneWeights); });
            if (!ok) return nullptr;
            Space();
            // After a comma the loop demands another quoted key, so a trailing comma as in
            // {"kind":"Mesh",} fails at the brace.
            if (_c.Take(',')) {
                Space();
                continue;
            }
            if (!_c.Take('}')) return nullptr;
            break;
        }
        Space();
        // Text after the closing brace is refused too. Triangles may be missing; the mesh is then
        // given an empty list.
        if (!_c.AtEnd() || !kind || !vertices) return nullptr;
        // The calls of Mesh::FromJson, in its order; a value the mesh refuses is left to it.
        auto m = std::make_unique<Mesh>();
        // Only std::invalid_argument becomes nullptr; other exceptions, such as a failed
        // allocation, reach the caller. Either way the unique_ptr frees the partly built mesh.
        try {
            m->SetVertices(ToVectors3(_vertices));
            m->SetTriangles(std::move(_triangles));
            if (normals)
                m->SetNormals(ToVectors3(_normals));
            else
                m->RecalculateNormals();
            if (uv) {
                std::vector<Vector2> v;
                v.reserve(_uv.size());
                for (const auto& r : _uv) v.push_back({r[0], r[1]});
                m->SetUV(std::move(v));
            }
            if (bindposes) {
                std::vector<Matrix4x4> poses;
                poses.reserve(_bindposes.size());
                for (const auto& cells : _bindposes) {
                    Matrix4x4 mat;
                    // The sixteen numbers are stored row by row: cell 6 lands in mat(1, 2), since
                    // 1 * 4 + 2 = 6.
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c) mat(r, c) = cells[std::size_t(r * 4 + c)];
                    poses.push_back(mat);
                }
                m->SetBindposes(std::move(poses));
            }
            if (boneNames) m->SetBoneNames(std::move(_boneNames));
            if (boneWeights) m->SetBoneWeights(std::move(_boneWeights));
        } catch (const std::invalid_argument&) {
            return nullptr;
        }
        return m;
    }

private:
    void Space() { jsonscan::SkipSpace(_c); }

    /// A string of printable ASCII without escapes.
    bool PlainString(std::string_view& out) {
        // The result is a view into the text between the quotes, which is why escapes are refused:
        // decoding them would need a buffer. On success the cursor stands after the closing quote.
        if (!_c.Take('"')) return false;
        const char* start = _c.p;
        while (!_c.AtEnd() && *_c.p != '"') {
            // The cast makes bytes from 0x80 up compare as 128 to 255 whether char is signed or
            // not.
            const auto ch = static_cast<unsigned char>(*_c.p);
            if (ch < 0x20 || ch >= 0x80 || ch == '\\') return false;
            ++_c.p;
        }
        if (_c.AtEnd()) return false;
        out = std::string_view(start, std::size_t(_c.p - start));
        ++_c.p;
        return true;
    }

    /// A number every reading of which gives the same float: a fraction or exponent form within
    /// the float range, or an integer within +-2^24.
    bool Float(float& out) {
        jsonscan::Number n;
        if (!jsonscan::ReadNumber(_c, n)) return false;
        // A float holds 24 significant bits, so whole numbers are exact up to 16777216; 16777217
        // would already round.
        constexpr std::uint64_t kExact = std::uint64_t(1) << 24;
        switch (n.kind) {
            case jsonscan::Number::Kind::Unsigned:
                if (n.u > kExact) return false;
                out = float(n.u);
                return true;
            case jsonscan::Number::Kind::Signed:
                if (n.i < -std::int64_t(kExact)) return false;
                out = float(n.i);
                return true;
            case jsonscan::Number::Kind::Float:
                // Tested before narrowing, because converting a double outside the float range is
                // undefined. 1e39 is refused here.
                if (std::fabs(n.d) > double(std::numeric_limits<float>::max())) return false;
                out = float(n.d);
                return true;
        }
        return false;
    }

    /// An integer written as one, within int's range.
    bool Int(int& out) {
        jsonscan::Number n;
        if (!jsonscan::ReadNumber(_c, n)) return false;
        // 2147483647 passes and 2147483648 does not. A number of kind Float falls through to false
        // even when its value is whole.
        if (n.kind == jsonscan::Number::Kind::Unsigned &&
            n.u <= std::uint64_t(std::numeric_limits<int>::max())) {
            out = int(n.u);
            return true;
        }
        if (n.kind == jsonscan::Number::Kind::Signed && n.i >= std::numeric_limits<int>::min()) {
            out = int(n.i);
            return true;
        }
        return false;
    }

    /// A list of the items `item` reads: "[" item ("," item)* "]" or "[]".
    template <class Item>
    bool List(Item item) {
        // The item reader starts on the item's first character and must stop right after its last;
        // List handles the brackets, commas and the space around them.
        if (!_c.Take('[')) return false;
        Space();
        if (_c.Take(']')) return true;
        for (;;) {
            if (!item()) return false;
            Space();
            if (_c.Take(']')) return true;
            if (!_c.Take(',')) return false;
            Space();
        }
    }

    /// A list of rows of exactly N numbers.
    template <std::size_t N>
    bool Rows(std::vector<std::array<float, N>>& out) {
        return List([&] {
            std::array<float, N> row{};
            std::size_t n = 0;
            // The n < N test comes before the write, so a surplus number fails without touching
            // memory past the row. With N = 3, [1,2,3,4] stops at the fourth item, and [1,2] ends
            // with n = 2 and is caught below.
            const bool ok = List([&] { return n < N && Float(row[n++]); });
            if (!ok || n != N) return false;
            out.push_back(row);
            return true;
        });
    }

    bool Indices(std::vector<int>& out) {
        return List([&] {
            int v = 0;
            if (!Int(v)) return false;
            out.push_back(v);
            return true;
        });
    }

    bool Names(std::vector<std::string>& out) {
        return List([&] {
            std::string_view s;
            if (!PlainString(s)) return false;
            // Copies the characters, so the names do not depend on the text afterwards.
            out.emplace_back(s);
            return true;
        });
    }

    /// Per vertex: up to four [bone, weight] pairs.
    bool Weights(std::vector<BoneWeight>& out) {
        return List([&] {
            // [[0,0.75],[2,0.25]] fills slots 0 and 1; the unfilled slots keep what BoneWeight
            // starts with. An empty inner list is accepted, and a fifth pair fails the k == 4 test
            // before it could be written.
            BoneWeight bw;
            std::size_t k = 0;
            const bool ok = List([&] {
                if (k == 4 || !_c.Take('[')) return false;
                Space();
                int bone = 0;
                float weight = 0;
                if (!Int(bone)) return false;
                Space();
                if (!_c.Take(',')) return false;
                Space();
                if (!Float(weight)) return false;
                Space();
                if (!_c.Take(']')) return false;
                bw.boneIndex[k] = bone;
                bw.weight[k] = weight;
                ++k;
                return true;
            });
            if (!ok) return false;
            out.push_back(bw);
            return true;
        });
    }

    static std::vector<Vector3> ToVectors3(const std::vector<std::array<float, 3>>& rows) {
        std::vector<Vector3> v;
        v.reserve(rows.size());
        for (const auto& r : rows) v.push_back({r[0], r[1], r[2]});
        return v;
    }

    Cursor _c;
    // Held here until the whole text is read, because the members may come in any order while the
    // calls on the mesh have a fixed one.
    std::vector<std::array<float, 3>> _vertices, _normals;
    std::vector<std::array<float, 2>> _uv;
    std::vector<std::array<float, 16>> _bindposes;
    std::vector<int> _triangles;
    std::vector<std::string> _boneNames;
    std::vector<BoneWeight> _boneWeights;
};

}  // namespace

std::unique_ptr<Mesh> ReadPlainMeshFile(std::string_view text) { return PlainMeshReader(text).Read(); }

}  // namespace platform
