// Numbers in mesh, material and animation files are read by the stored records' rules: a wrong
// kind, a fraction for an integer or a value out of range refuses the file with an error naming
// the file and the member, never a silent conversion or undefined behaviour.
#include <gtest/gtest.h>

#include <string>

#include "animation/AnimationClip.h"
#include "animation/AnimatorController.h"
#include "base/Log.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/RenderComponents.h"
#include "support/ContentDir.h"

using namespace platform;

namespace {

// Each test writes one JSON document to the same path and loads it back as the asset type under
// test, so a case is just a string and the loader's answer.
class AssetNumbers : public testsupport::ContentDir {
protected:
    void SetUp() override {
        ContentDir::SetUp();
        RegisterRenderComponents();
    }

    /// Loads `json` as Assets/A of class T.
    template <class T>
    T* Load(const std::string& json) {
        // All cases share the path Assets/A and a loaded asset is cached, so the old one is
        // dropped first; otherwise a later case could be handed an earlier result instead of
        // reading the new file.
        Resources::UnloadUnusedAssets();
        Write("Assets/A.json", json);
        return Resources::Load<T>("Assets/A");
    }
};

// For materials and animations `json` is the whole document; for meshes it is only the tail that
// completes a shared opening.
struct Case {
    const char* json;
    const char* member;  // the member named in the error
};

// The load runs while the arguments are evaluated, so `cap` must already exist at the call for its
// entries to hold the load's errors.
template <class T>
void ExpectRefused(const Case& c, T* loaded, const LogCapture& cap) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(loaded, nullptr);
    // Path and member must appear together in one error entry; two entries with half each do not
    // count.
    bool named = false;
    for (const LogEntry& e : cap.Entries())
        named |= e.level == LogLevel::Error && e.text.find("'Assets/A'") != std::string::npos &&
                 e.text.find(c.member) != std::string::npos;
    EXPECT_TRUE(named) << (cap.Entries().empty() ? "no error" : cap.Entries()[0].text);
}

// Three vertices match the three uv and bone weight entries used below and make 0 to 2 the valid
// indices, which leaves the bad number as the only reason to refuse.
const char* const kTriangle = R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]])";

TEST_F(AssetNumbers, MeshFilesRefuseNumbersTheyCannotHold) {
    // The object is left open here; each case supplies the closing brace.
    const std::string mesh = std::string(R"({"kind": "Mesh", )") + kTriangle + ", ";
    // Several values would look valid after a careless conversion: 4294967298 is 2^32 + 2 and
    // wraps to index 2 in 32 bits, 2.9 truncates to 2, true becomes 1, and bone 4294967296 wraps
    // to 0, the one bone there is. 1e300 fits a double but not a float.
    const Case cases[] = {
        {R"("triangles": [0, 1, 4e9]})", "triangles"},
        {R"("triangles": [0, 1, 4294967298]})", "triangles"},
        {R"("triangles": [0, 1, 2.9]})", "triangles"},
        {R"("triangles": [0, 1, true]})", "triangles"},
        {R"("uv": [[0, 0], [1, 1e300], [0, 1]]})", "uv"},
        {R"("bindposes": [[1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]]})", "bindposes[0]"},
        {R"("bindposes": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]], "boneNames": ["a"],
            "boneWeights": [[[4294967296, 1]], [], []]})",
         "boneWeights[0]"},
        {R"("bindposes": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]], "boneNames": ["a"],
            "boneWeights": [[[0, 1e300]], [], []]})",
         "boneWeights[0]"},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        ExpectRefused(c, Load<Mesh>(mesh + c.json), cap);
    }
    // Vertices get their own document because the shared opening already holds good ones; the
    // first string only labels the trace.
    LogCapture cap;
    ExpectRefused({"vertices", "vertices"}, Load<Mesh>(R"({"kind": "Mesh", "vertices": [[1e300, 0, 0]]})"),
                  cap);

    LogCapture fine;
    Mesh* ok = Load<Mesh>(mesh + R"("triangles": [0, 1, 2.0]})");
    ASSERT_NE(ok, nullptr) << "a whole number written with a fraction part is still whole";
    EXPECT_EQ(ok->triangles(), (std::vector<int>{0, 1, 2}));
}

TEST_F(AssetNumbers, MaterialFilesRefuseNumbersTheyCannotHold) {
    // 1e39 is an ordinary double just past the float maximum of about 3.4e38. The error must give
    // the map and the key, as in floats._A.
    const Case cases[] = {
        {R"({"kind": "Material", "floats": {"_A": 1e300}})", "floats._A"},
        {R"({"kind": "Material", "floats": {"_A": true}})", "floats._A"},
        {R"({"kind": "Material", "colors": {"_C": [1e39, 0, 0, 1]}})", "colors._C"},
        {R"({"kind": "Material", "vectors": {"_V": [0, 0, 0, 1e300]}})", "vectors._V"},
        {R"({"kind": "Material", "matrices": {"_M": [1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]}})",
         "matrices._M"},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        ExpectRefused(c, Load<Material>(c.json), cap);
    }
}

TEST_F(AssetNumbers, AnimationFilesRefuseNumbersTheyCannotHold) {
    // 4294967306 is 2^32 + 10 and would wrap to a plausible 10. A bad event is looked for by its
    // index, not by the field inside it.
    const Case clips[] = {
        {R"({"kind": "AnimationClip", "length": 1e300})", "length"},
        {R"({"kind": "AnimationClip", "loop": 1})", "loop"},
        {R"({"kind": "AnimationClip", "length": 2, "events": [{"time": 1, "function": "Hit", "int": 2.5}]})",
         "events[0]"},
        {R"({"kind": "AnimationClip", "length": 2, "events": [{"time": 1, "function": "Hit", "int": 4294967306}]})",
         "events[0]"},
        {R"({"kind": "AnimationClip", "length": 2, "events": [{"time": 1e300, "function": "Hit"}]})",
         "events[0]"},
    };
    for (const Case& c : clips) {
        LogCapture cap;
        ExpectRefused(c, Load<AnimationClip>(c.json), cap);
    }
    // Both states named by the transition exist, so only its exitTime can be at fault.
    const Case controllers[] = {
        {R"({"kind": "AnimatorController", "states": [{"name": "Idle", "speed": 1e300}]})",
         "states[0].speed"},
        {R"({"kind": "AnimatorController", "states": [{"name": "Idle", "speed": true}]})", "states[0].speed"},
        {R"({"kind": "AnimatorController", "states": [{"name": "Idle"}, {"name": "Run"}],
             "transitions": [{"from": "Idle", "to": "Run", "exitTime": 1e300}]})",
         "transitions[0].exitTime"},
    };
    for (const Case& c : controllers) {
        LogCapture cap;
        ExpectRefused(c, Load<AnimatorController>(c.json), cap);
    }
}

}  // namespace
