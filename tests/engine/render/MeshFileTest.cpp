// Mesh files in the plain form are read straight into the mesh; everything else goes through the
// JSON tree and Mesh::FromJson. Either way the mesh, or the error, must be the tree's.
#include "render/MeshFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/JsonLimits.h"
#include "base/Log.h"
#include "render/RenderComponents.h"
#include "support/ContentDir.h"
#include "support/TextDamage.h"

using namespace platform;

namespace {

::testing::AssertionResult SameMesh(const Mesh& a, const Mesh& b) {
    // Sizes are compared first so that indexing y by x's count stays in range. Both the bone
    // indices and the weights must match with no tolerance.
    auto weightsEqual = [](const std::vector<BoneWeight>& x, const std::vector<BoneWeight>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].boneIndex != y[i].boneIndex || x[i].weight != y[i].weight) return false;
        return true;
    };
    if (a.vertices() != b.vertices()) return ::testing::AssertionFailure() << "vertices differ";
    if (a.normals() != b.normals()) return ::testing::AssertionFailure() << "normals differ";
    if (a.uv() != b.uv()) return ::testing::AssertionFailure() << "uv differ";
    if (a.triangles() != b.triangles()) return ::testing::AssertionFailure() << "triangles differ";
    if (!(a.bounds() == b.bounds())) return ::testing::AssertionFailure() << "bounds differ";
    if (a.bindposes() != b.bindposes()) return ::testing::AssertionFailure() << "bind poses differ";
    if (!weightsEqual(a.boneWeights(), b.boneWeights()))
        return ::testing::AssertionFailure() << "weights differ";
    if (a.boneNames() != b.boneNames()) return ::testing::AssertionFailure() << "bone names differ";
    return ::testing::AssertionSuccess();
}

/// What the JSON tree and Mesh::FromJson make of `text`: a mesh, nullptr for a file of another
/// kind, or the error's message in `error`.
std::unique_ptr<Mesh> ThroughTheTree(const std::string& text, std::string& error) {
    // Parse errors and the ones Mesh::FromJson throws end up in the same handler. A file of
    // another kind returns null without touching error, so an empty message tells the two outcomes
    // apart.
    try {
        const nlohmann::json j = ParseJsonLimited(text);
        // contains() has to come before the lookup, since operator[] on a const json object must
        // not be given a missing key.
        if (!j.is_object() || !j.contains("kind") || j["kind"] != "Mesh") return nullptr;
        return Mesh::FromJson(j);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

/// The plain reader either leaves `text` to the tree or makes the tree's very mesh of it.
::testing::AssertionResult AsTheTree(const std::string& text) {
    // A null result passes, because declining is allowed for any text. Once the plain reader does
    // return a mesh, the tree must accept the same text and give an equal mesh.
    std::unique_ptr<Mesh> direct = ReadPlainMeshFile(text);
    if (!direct) return ::testing::AssertionSuccess();
    std::string error;
    std::unique_ptr<Mesh> tree = ThroughTheTree(text, error);
    if (!tree) return ::testing::AssertionFailure() << "read what the tree refuses: " << error;
    return SameMesh(*direct, *tree);
}

// Four vertices with the number forms a reader can trip over: a fraction, an exponent and a
// negative zero. No normals are given, so they have to be calculated, and the weights cover one
// bone, two bones and none at all.
const char* kSkinned = R"({
  "kind": "Mesh",
  "vertices": [[0, 0, 0], [1.5, 0, -2e-1], [0, 1, 0.25], [-1, -0.0, 3]],
  "triangles": [0, 1, 2, 0, 2, 3],
  "uv": [[0, 0], [1, 0], [0, 1], [0.5, 0.5]],
  "bindposes": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], [1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]],
  "boneNames": ["mixamorig:Hips", "mixamorig:Spine"],
  "boneWeights": [[[0, 1]], [[0, 0.5], [1, 0.5]], [[1, 1]], []]
})";

TEST(MeshFile, TheGamesMeshesAreReadDirectlyAndAreTheTreesMeshes) {
    // Counts the files that took the direct path. Without the minimum below, an empty directory
    // would pass the loop unnoticed.
    std::size_t read = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(FISTWAVE_CONTENT_DIR) + "/Prefabs/Meshes")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        std::unique_ptr<Mesh> tree = ThroughTheTree(ss.str(), error);
        ASSERT_TRUE(tree) << e.path() << ": " << error;
        std::unique_ptr<Mesh> direct = ReadPlainMeshFile(ss.str());
        if (ss.str().find("\"primitive\"") == std::string::npos) {  // a copy of a primitive goes to the tree
            ASSERT_TRUE(direct) << e.path() << " was left to the tree";
            ++read;
        }
        if (direct) {
            EXPECT_TRUE(SameMesh(*direct, *tree)) << e.path();
        }
    }
    EXPECT_GE(read, 5u);
    // Normals given, normals recalculated, skinning data: all as the tree has them.
    ASSERT_TRUE(ReadPlainMeshFile(kSkinned));
    // AsTheTree also succeeds when the plain reader declines, so the assertion before it makes
    // sure that a mesh was really read and compared.
    EXPECT_TRUE(AsTheTree(kSkinned));
}

TEST(MeshFile, WhatThePlainFormDoesNotCoverIsLeftToTheTree) {
    // A valid triangle of vertices shared by many of the cases, so that what is odd in each of
    // them is the one thing its label names.
    const std::string v = R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]])";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"a primitive copy", R"({"kind": "Mesh", "primitive": "Capsule"})"},
        {"another member", R"({"kind": "Mesh", )" + v + R"(, "colors": []})"},
        {"a member twice", R"({"kind": "Mesh", )" + v + ", " + v + "}"},
        {"another kind", R"({"kind": "Material", )" + v + "}"},
        {"no kind", "{" + v + "}"},
        {"no vertices", R"({"kind": "Mesh", "triangles": []})"},
        {"an integer past 2^24", R"({"kind": "Mesh", "vertices": [[16777217, 0, 0]]})"},
        {"a number past the float range", R"({"kind": "Mesh", "vertices": [[1e39, 0, 0]]})"},
        {"an index written as a fraction", R"({"kind": "Mesh", )" + v + R"(, "triangles": [0, 1, 2.0]})"},
        {"an index past the vertices", R"({"kind": "Mesh", )" + v + R"(, "triangles": [0, 1, 3]})"},
        {"a row of two", R"({"kind": "Mesh", "vertices": [[0, 0]]})"},
        {"five weights",
         R"({"kind": "Mesh", "vertices": [[0, 0, 0]], "boneWeights": [[[0, 1], [0, 0], [0, 0], [0, 0], [0, 0]]]})"},
        {"an escaped bone name", R"({"kind": "Mesh", )" + v + R"(, "boneNames": ["a\"b"]})"},
        {"not JSON", R"({"kind": "Mesh", )" + v + ",}"},
        {"text after it", R"({"kind": "Mesh", )" + v + "} x"},
        {"a string for a number", R"({"kind": "Mesh", "vertices": [["0", 0, 0]]})"},
    };
    // Null here means declined, not broken: the tree can still read some of these texts, such as
    // the primitive copy, while others are errors it will report. 16777217 is 2^24 + 1, the first
    // whole number a float cannot hold, and 1e39 is above the float maximum of about 3.4e38.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ReadPlainMeshFile(c.text), nullptr);
    }
}

TEST(MeshFile, DamagedFilesAreReadAsTheTreeReadsThem) {
    // Mostly JSON punctuation and digits, so an edit often yields text that is almost valid, where
    // two readers are most likely to disagree.
    const std::string alphabet = "[],:\"-.e0123456789 {}x";
    std::uint32_t s = 777;
    int direct = 0;
    for (int round = 0; round < 4000; ++round) {
        // Each round damages a fresh copy, so edits do not pile up.
        std::string text = kSkinned;
        testsupport::DamageOnce(text, s, alphabet);
        direct += ReadPlainMeshFile(text) != nullptr;
        ASSERT_TRUE(AsTheTree(text)) << "text: " << text;
    }
    EXPECT_GT(direct, 100);  // many edits change numbers only, which stays a plain mesh
}

class MeshFileResources : public testsupport::ContentDir {};

TEST_F(MeshFileResources, AMeshTheTreeRefusesIsTheTreesLoggedError) {
    RegisterRenderComponents();
    // Index 7 with a single vertex is out of range, so the plain reader declines and the tree's
    // error is what gets logged.
    const std::string text = R"({"kind": "Mesh", "vertices": [[0, 0, 0]], "triangles": [0, 0, 7]})";
    std::string expected;
    ASSERT_EQ(ThroughTheTree(text, expected), nullptr);
    // An empty message would let the log check below pass on its prefix alone.
    ASSERT_FALSE(expected.empty());
    Write("Meshes/Bad.json", text);
    Write("Meshes/Good.json", kSkinned);
    LogCapture log;
    EXPECT_EQ(Resources::Load<Mesh>("Meshes/Bad"), nullptr);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Resources: cannot load 'Meshes/Bad': " + expected));
    Mesh* good = Resources::Load<Mesh>("Meshes/Good");
    ASSERT_NE(good, nullptr);
    std::string error;
    EXPECT_TRUE(SameMesh(*good, *ThroughTheTree(kSkinned, error)));
    EXPECT_EQ(good->path(), "Meshes/Good");
}

}  // namespace
