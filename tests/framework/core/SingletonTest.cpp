/*
 * Exercises three kinds of singleton: Single, which builds a plain object on the first Ins();
 * SingleMono, which builds a named scene object carrying the component; and SingleMonoObj, which
 * creates nothing and reports the component that registered last. Probe classes record their Init
 * and Awake calls in static fields, and the tests compare those counts with the addresses that
 * Ins() returns. Because the statics outlive any instance, the Singleton fixture resets the engine
 * and then zeroes them before each of its tests. The closing test uses no fixture and does its own
 * resets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "core/Single.h"
#include "core/SingleMono.h"
#include "core/SingleMonoObj.h"
#include "scene/Engine.h"
#include "scene/Scene.h"

using namespace platform;

// Probe classes live outside an anonymous namespace: SingleMono names its object after the class's
// qualified name, and "(anonymous namespace)" would leak into it.

class SinglePlainProbe : public Single<SinglePlainProbe> {
public:
    // Static, so it keeps counting across instances: a build, an engine reset and a second build
    // leave 2 here.
    static inline int initCount = 0;
    static inline SinglePlainProbe* seenInInit = nullptr;
    int value = 0;

protected:
    void Init() override {
        ++initCount;
        seenInInit = &Ins();  // must not build a second instance
        // Differs from the initialiser 0, so reading 7 back proves that Init ran on that very
        // instance.
        value = 7;
    }
};

class SingleMonoProbe : public SingleMono<SingleMonoProbe> {
public:
    static inline int initCount = 0;
    static inline int awakeCount = 0;
    static inline SingleMonoProbe* seenInInit = nullptr;
    void Awake() override { ++awakeCount; }

protected:
    void Init() override {
        ++initCount;
        // Reads Ins from inside its own Init; the tests compare this pointer with the finished
        // instance to show that both are one object.
        seenInInit = &Ins();
    }
};

namespace Replay {
// Needs no members: it is here for its namespace, which must show up in the object name as
// "Replay." rather than "Replay::".
class ReplayManagerProbe : public SingleMono<ReplayManagerProbe> {};
}  // namespace Replay

class SingleMonoObjProbe : public SingleMonoObj<SingleMonoObjProbe> {
public:
    static inline int initCount = 0;

protected:
    void Init() override { ++initCount; }
};

namespace {

/// Root objects of the active and the kept scene with this name.
std::vector<SceneObject*> RootsNamed(const std::string& name) {
    // Both scenes are searched, so callers need not know which one holds the singleton, and a
    // duplicate in either raises the size above 1.
    std::vector<SceneObject*> out;
    for (Scene* s : {&SceneRegistry::ActiveScene(), &SceneRegistry::DontDestroyScene()})
        for (SceneObject* o : s->GetRootGameObjects())
            if (o->name() == name) out.push_back(o);
    return out;
}

class Singleton : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        SinglePlainProbe::initCount = 0;
        SinglePlainProbe::seenInInit = nullptr;
        SingleMonoProbe::initCount = 0;
        SingleMonoProbe::awakeCount = 0;
        SingleMonoProbe::seenInInit = nullptr;
        SingleMonoObjProbe::initCount = 0;
    }
    void TearDown() override { Engine::Reset(); }
};

TEST_F(Singleton, SingleCreatesOnceAndInitSeesTheSameInstance) {
    EXPECT_FALSE(SinglePlainProbe::Exists());
    SinglePlainProbe& a = SinglePlainProbe::Ins();
    SinglePlainProbe& b = SinglePlainProbe::Ins();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(SinglePlainProbe::initCount, 1);
    EXPECT_EQ(SinglePlainProbe::seenInInit, &a) << "Init reading Ins must get the instance being initialised";
    EXPECT_EQ(a.value, 7);
}

TEST_F(Singleton, SingleStartsFreshAfterReset) {
    // Overwrites the 7 from Init, so a 7 read after the reset can come only from a newly
    // initialised instance.
    SinglePlainProbe::Ins().value = 99;
    Engine::Reset();
    EXPECT_FALSE(SinglePlainProbe::Exists());
    EXPECT_EQ(SinglePlainProbe::Ins().value, 7);
    // The engine reset does not touch the probe's counter, so the two builds add up to 2.
    EXPECT_EQ(SinglePlainProbe::initCount, 2);
}

TEST_F(Singleton, SingleMonoCreatesOneNamedObjectHoldingTheComponent) {
    EXPECT_FALSE(SingleMonoProbe::Exists());
    SingleMonoProbe& ins = SingleMonoProbe::Ins();
    EXPECT_EQ(&SingleMonoProbe::Ins(), &ins);

    auto objs = RootsNamed("[SingleMonoProbe]");
    // Asserted rather than expected, because indexing objs[0] on an empty vector would be
    // undefined.
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->GetComponent<SingleMonoProbe>(), &ins);
    EXPECT_EQ(objs[0]->GetComponents<SingleMonoProbe>().size(), 1u);
    EXPECT_EQ(SingleMonoProbe::awakeCount, 1);
    EXPECT_EQ(SingleMonoProbe::initCount, 1);
    EXPECT_EQ(SingleMonoProbe::seenInInit, &ins);
}

TEST_F(Singleton, SingleMonoNamesANamespacedClassWithDots) {
    Replay::ReplayManagerProbe& ins = Replay::ReplayManagerProbe::Ins();
    auto objs = RootsNamed("[Replay.ReplayManagerProbe]");
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->GetComponent<Replay::ReplayManagerProbe>(), &ins);
}

TEST_F(Singleton, SingleMonoRecreatesAfterItsObjectIsDestroyed) {
    SingleMonoProbe& first = SingleMonoProbe::Ins();
    // Taken while the component is alive; after the frame below, the plain reference must not be
    // used, and this handle is what can still be asked.
    Ref<SingleMonoProbe> firstRef(first);
    Destroy(&first.gameObject());
    Engine::Frame(1.0 / 60.0);  // the destroy queue is flushed at the end of the frame
    ASSERT_FALSE(firstRef);
    EXPECT_FALSE(SingleMonoProbe::Exists());

    SingleMonoProbe& second = SingleMonoProbe::Ins();
    EXPECT_TRUE(Ref<SingleMonoProbe>(second));
    // Compares handles instead of addresses, since a new object may be allocated where the old one
    // stood.
    EXPECT_FALSE(firstRef.SameAs(Ref<SingleMonoProbe>(second)));
    EXPECT_EQ(SingleMonoProbe::initCount, 2);
    EXPECT_EQ(SingleMonoProbe::seenInInit, &second);
    EXPECT_EQ(RootsNamed("[SingleMonoProbe]").size(), 1u) << "only the fresh object remains";
}

TEST_F(Singleton, SingleMonoObjTracksTheLatestRegisteredComponent) {
    EXPECT_FALSE(SingleMonoObjProbe::Ins()) << "nothing registered yet";

    SceneObject* a = SceneObject::Create("a");
    // The object is active, so Awake runs within AddComponent and Ins can be checked without
    // running a frame.
    auto* first = a->AddComponent<SingleMonoObjProbe>();
    EXPECT_EQ(SingleMonoObjProbe::Ins(), first);
    EXPECT_EQ(SingleMonoObjProbe::initCount, 1);

    SceneObject* b = SceneObject::Create("b");
    auto* second = b->AddComponent<SingleMonoObjProbe>();
    EXPECT_EQ(SingleMonoObjProbe::Ins(), second);
    EXPECT_EQ(SingleMonoObjProbe::initCount, 2);
    EXPECT_TRUE(Ref<SingleMonoObjProbe>(first)) << "the replaced instance is neither destroyed nor told";

    // Takes effect at once, so no frame is needed here, unlike with Destroy.
    DestroyImmediate(b);
    EXPECT_FALSE(SingleMonoObjProbe::Ins())
        << "a destroyed registered instance reads null, not the earlier one";
    EXPECT_FALSE(SingleMonoObjProbe::Ins().IsEmpty()) << "Ins still names the destroyed component";
}

TEST_F(Singleton, SingleMonoObjRegistersOnlyWhenAwoken) {
    SceneObject* go = SceneObject::Create("inactive");
    go->SetActive(false);
    go->AddComponent<SingleMonoObjProbe>();
    EXPECT_FALSE(SingleMonoObjProbe::Ins()) << "Awake has not run on an inactive object";
    // Activation runs the Awake that was held back, and that is what registers the component and
    // calls Init once.
    go->SetActive(true);
    EXPECT_EQ(SingleMonoObjProbe::Ins(), go->GetComponent<SingleMonoObjProbe>());
    EXPECT_EQ(SingleMonoObjProbe::initCount, 1);
}

}  // namespace

namespace {

// Reads Ins during Awake, while the first Ins call is still building the object, so the two calls
// nest.
struct SelfReader : SingleMono<SelfReader> {
    SelfReader* seen = nullptr;
    void Awake() override { seen = &SingleMono<SelfReader>::Ins(); }
};

TEST(SingleMonoCreation, AwakeThatReadsInsGetsTheInstanceBeingBuilt) {
    platform::Engine::Reset();
    // Must exist before Ins is called, because the error is logged during creation.
    platform::LogCapture cap;
    SelfReader& s = SingleMono<SelfReader>::Ins();
    EXPECT_EQ(s.seen, &s);
    // A single root shows that the nested read did not build a second object.
    EXPECT_EQ(platform::SceneRegistry::ActiveScene().rootCount(), 1);
    EXPECT_TRUE(cap.HasPart(platform::LogLevel::Error, "was read while its instance was being created"));
    platform::Engine::Reset();
}

}  // namespace
