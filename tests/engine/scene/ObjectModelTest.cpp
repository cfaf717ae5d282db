/*
 * Checks the scene object model: when behaviours receive their callbacks, what handles do once
 * their target is gone, and how transforms, lookups, delayed destruction and scene loads behave.
 * Small behaviours append a line to one shared list for each call they get. The tests move the
 * engine on frame by frame and compare that list with the expected order. The fixture resets the
 * engine and empties the list before each test, so neither objects nor calls carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Time.h"

using namespace platform;

namespace {

// Shared by all behaviours below, so the order across different objects and components shows too.
// Tests read it through Take, which empties it, so each comparison covers only the calls since the
// last one.
std::vector<std::string> g_calls;

struct Recorder : Behaviour {
    // Can only be changed once AddComponent has returned. On an active object Awake and OnEnable
    // have run by then and are recorded under "r".
    std::string tagName = "r";
    void Awake() override { g_calls.push_back(tagName + ".Awake"); }
    void OnEnable() override { g_calls.push_back(tagName + ".OnEnable"); }
    void Start() override { g_calls.push_back(tagName + ".Start"); }
    void Update() override { g_calls.push_back(tagName + ".Update"); }
    void LateUpdate() override { g_calls.push_back(tagName + ".LateUpdate"); }
    void FixedUpdate() override { g_calls.push_back(tagName + ".FixedUpdate"); }
    void OnDisable() override { g_calls.push_back(tagName + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(tagName + ".OnDestroy"); }
    void OnApplicationQuit() override { g_calls.push_back(tagName + ".Quit"); }
};

struct Early : Behaviour {
    // Lower values update first. Plain declares no value and is expected between -100 and 100.
    static constexpr int kExecutionOrder = -100;
    void Update() override { g_calls.push_back("early"); }
};
struct Late : Behaviour {
    static constexpr int kExecutionOrder = 100;
    void Update() override { g_calls.push_back("late"); }
};
struct Plain : Behaviour {
    void Update() override { g_calls.push_back("plain"); }
};

// Stands for a fault in user code, to show that one failing Update does not stop the others.
struct Thrower : Behaviour {
    void Update() override { throw std::runtime_error("boom"); }
};

struct UsesDeadRef : Behaviour {
    Ref<SceneObject> other;
    // The arrow on a handle throws when its target is gone, so SetName is never reached on a dead
    // object.
    void Update() override { other->SetName("x"); }
};

// Derives from Component, not Behaviour, and serves only as something to search for.
struct Passive : Component {};

class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes before the clear, so any callbacks it sets off in leftover behaviours are
        // wiped as well.
        Engine::Reset();
        g_calls.clear();
    }
    void TearDown() override { Engine::Reset(); }
    // A fixed step instead of real time, so the timing tests give the same result on any machine.
    static void Frame() { Engine::Frame(1.0 / 60.0); }
    static std::vector<std::string> Take() {
        auto c = g_calls;
        g_calls.clear();
        return c;
    }
};

TEST_F(ObjectModel, LifecycleOrderOverFrames) {
    SceneObject* go = SceneObject::Create("a");
    go->AddComponent<Recorder>();
    // Both calls happen inside AddComponent, with no frame needed.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    Time::SetFixedDeltaTime(1.0f / 60.0f);  // one physics step per frame
    Frame();
    // Start comes once, ahead of the first FixedUpdate; the second frame below runs without it.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    Destroy(go);
    EXPECT_TRUE(Ref<SceneObject>(go)) << "destruction waits for the end of the frame";
    Frame();
    // The object still gets its full last frame, and only then OnDisable and OnDestroy.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate", "r.OnDisable",
                                                "r.OnDestroy"}));
}

TEST_F(ObjectModel, InactiveObjectDefersAwakeUntilActivated) {
    SceneObject* go = SceneObject::Create("a");
    // Deactivated before the component is added; otherwise Awake would run at once inside
    // AddComponent.
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    Frame();
    EXPECT_TRUE(Take().empty());
    go->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    // Disabled before any frame has run since activation, so Start is still owed and must come
    // after the behaviour is enabled again.
    r->SetEnabled(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnDisable"}));
    Frame();
    EXPECT_TRUE(Take().empty()) << "a disabled behaviour gets no Start and no Update";
    r->SetEnabled(true);
    Frame();
    auto c = Take();
    // Only the first two calls are compared. The fixed step is not set in this test, so how many
    // FixedUpdate calls follow is left open.
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], "r.OnEnable");
    EXPECT_EQ(c[1], "r.Start");
}

TEST_F(ObjectModel, ParentDeactivationReachesChildren) {
    SceneObject* parent = SceneObject::Create("p");
    SceneObject* child = SceneObject::Create("c");
    child->transform().SetParent(&parent->transform());
    child->AddComponent<Recorder>();
    // Throws away the Awake and OnEnable calls, so that only the effect of the parent remains.
    Take();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag is untouched, which is why activating the parent alone brings it back.
    // Awake is not repeated then.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnDisable"}));
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnEnable"}));
}

TEST_F(ObjectModel, ExecutionOrderThenCreationOrder) {
    SceneObject* go = SceneObject::Create("a");
    // Added in the reverse of the expected order, so creation order alone would give late, plain,
    // early.
    go->AddComponent<Late>();
    go->AddComponent<Plain>();
    go->AddComponent<Early>();
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"early", "plain", "late"}));
}

TEST_F(ObjectModel, HandleReadsNullAfterDestroyAndDereferenceThrows) {
    SceneObject* go = SceneObject::Create("a");
    Ref<SceneObject> ref(go);
    // The transform is never destroyed by name; its handle must go null along with the object that
    // owns it.
    Ref<Transform> tr(&go->transform());
    EXPECT_TRUE(ref);
    DestroyImmediate(go);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(tr);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_THROW(ref->name(), MissingReferenceError);
    Ref<SceneObject> empty;
    EXPECT_FALSE(empty);
    // A handle that never had a target throws the same error as one whose target died.
    EXPECT_THROW(empty.Get(), MissingReferenceError);
    // A new object in the freed slot is not reachable through the old handle.
    SceneObject* again = SceneObject::Create("b");
    // The old handle still holds the earlier generation, so it stays null even if the new object
    // has taken the same slot.
    EXPECT_FALSE(ref);
    EXPECT_TRUE(Ref<SceneObject>(again));
}

// Handles are built explicitly from a pointer or reference, never by a silent conversion.
static_assert(!std::is_convertible_v<SceneObject*, Ref<SceneObject>>);
static_assert(!std::is_convertible_v<SceneObject&, Ref<SceneObject>>);
// Shows that the conversions above fail because the constructor is explicit, not because there is
// none.
static_assert(std::is_constructible_v<Ref<SceneObject>, SceneObject*>);

TEST_F(ObjectModel, ForgedHandlesReadNullWithoutReadingPastTheTable) {
    SceneObject* go = SceneObject::Create("a");
    // The number of slots is the first index outside the table. The object is created beforehand,
    // so the table also has a slot 0 to read.
    const uint32_t past = static_cast<uint32_t>(ObjectTable::slots.size());
    struct Case {
        const char* what;
        uint32_t index, generation;
    } cases[] = {
        {"index past the table", past, 1},
        {"index far past the table", 0xFFFFFFF0u, go->SlotGeneration()},
        {"slot 0 with its own generation", 0, ObjectTable::slots[0].generation},
        {"live slot, wrong generation", go->SlotIndex(), go->SlotGeneration() + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefBase base(c.index, c.generation);
        EXPECT_FALSE(base);
        EXPECT_EQ(base.TryObject(), nullptr);
        Ref<SceneObject> typed;
        // Assigning through the base part puts the forged numbers into a typed handle, to show
        // that Ref makes the same check as RefBase.
        static_cast<RefBase&>(typed) = base;
        EXPECT_FALSE(typed);
        EXPECT_THROW(typed.Get(), MissingReferenceError);
    }
    // The counterpart to the forged cases: the same constructor with the right pair gives a live
    // handle.
    EXPECT_TRUE(RefBase(go->SlotIndex(), go->SlotGeneration()));
}

TEST_F(ObjectModel, CallbackExceptionsAreLoggedAndTheLoopCarriesOn) {
    LogCapture cap;
    SceneObject* go = SceneObject::Create("a");
    go->AddComponent<Thrower>();
    auto* dead = SceneObject::Create("gone");
    auto* user = go->AddComponent<UsesDeadRef>();
    user->other = platform::Ref(dead);
    // Destroyed after the handle was stored, so the behaviour holds a handle to something that
    // once existed.
    DestroyImmediate(dead);
    // Added last, so its Update comes after both failing ones; its entry in the list proves that
    // the loop went on.
    go->AddComponent<Plain>();
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"plain"}));
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "boom"));
    // The logged text says MissingReferenceException, although the C++ type is
    // MissingReferenceError.
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "MissingReferenceException"));
    EXPECT_EQ(cap.Count(LogLevel::Error), 2u);
}

TEST_F(ObjectModel, TransformHierarchyWorldAndLocal) {
    SceneObject* parent = SceneObject::Create("p");
    parent->transform().SetPosition({1, 2, 3});
    parent->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    parent->transform().SetLocalScale({2, 2, 2});
    SceneObject* child = SceneObject::Create("c");
    // With false the child keeps its local values, so it moves along with its new parent.
    child->transform().SetParent(&parent->transform(), false);
    child->transform().SetLocalPosition({0, 0, 1});
    // Rotated 90 degrees about y, +z maps to +x; scaled by 2.
    Vector3 p = child->transform().position();
    // Worked through: (0, 0, 1) scaled by 2 is (0, 0, 2), the turn makes it (2, 0, 0), and adding
    // the parent's (1, 2, 3) gives (3, 2, 3).
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    // Reparenting with world position kept.
    child->transform().SetParent(nullptr, true);
    // Without a parent, local and world position are the same, so this is the world position from
    // before.
    Vector3 q = child->transform().localPosition();
    EXPECT_NEAR(q.x, 3, 1e-4);
    EXPECT_NEAR(q.z, 3, 1e-4);
    child->transform().SetParent(&parent->transform(), true);
    // Going back under the parent undoes its offset, turn and scale, which returns the original
    // local z of 1.
    EXPECT_NEAR(child->transform().localPosition().z, 1, 1e-4);
    EXPECT_NEAR(child->transform().position().x, 3, 1e-4);
}

TEST_F(ObjectModel, FindByPathSiblingsAndComponents) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    SceneObject* deep = SceneObject::Create("deep");
    a->transform().SetParent(&root->transform());
    b->transform().SetParent(&root->transform());
    deep->transform().SetParent(&b->transform());
    // The path starts below the transform it is called on, so "root" is not part of it.
    EXPECT_EQ(root->transform().Find("b/deep"), &deep->transform());
    EXPECT_EQ(root->transform().Find("b/none"), nullptr);
    // Indices count from 0 in the order of attachment.
    EXPECT_EQ(b->transform().GetSiblingIndex(), 1);
    b->transform().SetAsFirstSibling();
    EXPECT_EQ(root->transform().GetChild(0), &b->transform());
    // The global search takes a full path from the root as well as a bare name at any depth.
    EXPECT_EQ(SceneObject::Find("root/b/deep"), deep);
    EXPECT_EQ(SceneObject::Find("deep"), deep);

    deep->AddComponent<Passive>();
    // The component sits on a grandchild, so the search must go deeper than direct children.
    EXPECT_NE(root->GetComponentInChildren<Passive>(), nullptr);
    deep->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Passive>(), nullptr);
    // The argument includes inactive objects, which the call without it skips.
    EXPECT_NE(root->GetComponentInChildren<Passive>(true), nullptr);
    EXPECT_EQ(SceneObject::Find("deep"), nullptr) << "Find skips inactive objects";
    auto* p = deep->GetComponent<Passive>();
    DestroyImmediate(p);
    EXPECT_EQ(deep->GetComponent<Passive>(), nullptr);
}

TEST_F(ObjectModel, DestroyParentTakesChildrenAndComponents) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* child = SceneObject::Create("child");
    child->transform().SetParent(&root->transform());
    // Handles are taken before the destruction, since raw pointers would dangle afterwards and
    // could not be tested.
    Ref<Recorder> r(child->AddComponent<Recorder>());
    Ref<SceneObject> childRef(child);
    Take();
    Destroy(root);
    Frame();
    EXPECT_FALSE(r);
    EXPECT_FALSE(childRef);
    auto calls = Take();
    // The list also holds the calls of the last frame, so the entry is searched for rather than
    // compared in full.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "r.OnDestroy"), calls.end());
    EXPECT_EQ(SceneRegistry::ActiveScene().rootCount(), 0);
}

TEST_F(ObjectModel, TimedDestroyWaitsForGameTime) {
    SceneObject* go = SceneObject::Create("a");
    Ref<SceneObject> ref(go);
    Destroy(go, 0.1f);
    // 0.1 s is six frames of 1/60 s. Five frames (0.083 s) must be too few and seven (0.117 s)
    // enough. The sixth is not tested, because rounding could put it on either side.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(ref);
    for (int i = 0; i < 2; ++i) Frame();
    EXPECT_FALSE(ref);
}

TEST_F(ObjectModel, SceneLoadKeepsMarkedObjects) {
    int builds = 0;
    // The builder runs when the scene is loaded, not here, and captures the counter by reference;
    // the counter therefore has to outlive the load.
    SceneRegistry::Register("Game", [&](Scene&) {
        ++builds;
        SceneObject::Create("fromScene")->AddComponent<Recorder>()->tagName = "s";
    });
    SceneObject* keep = SceneObject::Create("keep");
    // Marks the object to survive the load; "gone" differs from it only in lacking this call.
    DontDestroyOnLoad(keep);
    SceneObject* gone = SceneObject::Create("gone");
    Ref<SceneObject> keepRef(keep), goneRef(gone);
    SceneRegistry::LoadScene("Game");
    EXPECT_EQ(builds, 0) << "the load waits for the end of the frame";
    Frame();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(goneRef);
    EXPECT_EQ(SceneRegistry::ActiveScene().name(), "Game");
    EXPECT_NE(SceneObject::Find("fromScene"), nullptr);
    LogCapture cap;
    SceneRegistry::LoadScene("Nope");
    // An unknown name is reported by the call itself, without waiting for a frame.
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "Scene 'Nope' couldn't be loaded"));
}

TEST_F(ObjectModel, QuitReachesEveryAwakeBehaviour) {
    SceneObject::Create("a")->AddComponent<Recorder>();
    Take();
    Engine::Quit();
    // A second Quit must not call the behaviours again; the list below holds one entry.
    Engine::Quit();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Quit"}));
}

TEST_F(ObjectModel, LayersAndTags) {
    EXPECT_EQ(Layers::NameToLayer("Enemy"), 8);
    EXPECT_EQ(Layers::LayerToName(0), "Default");
    // An unknown layer name gives -1, which no valid layer can have, since 0 is "Default".
    EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
    SceneObject* go = SceneObject::Create("e");
    // Tags and layers are separate: "Enemy" is also a layer name, but the search below goes by the
    // tag.
    go->SetTag("Enemy");
    EXPECT_EQ(SceneObject::FindWithTag("Enemy"), go);
}

}  // namespace
