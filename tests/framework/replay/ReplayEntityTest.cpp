// The replay entities: subscriptions, look-ups, preparation for playback, recording and
// playing back through the manager, and (decided here) leaving the lists when destroyed.
#include <string>
#include <vector>

#include "animation/Animator.h"
#include "framework/replay/ReplayFixture.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "tween/Tween.h"

using namespace replaytest;
using namespace Replay;

namespace {

/// Notes each call of its three entry points in a shared journal, by name.
std::vector<std::string>* g_calls = nullptr;

class LoggingEntity : public ReplayEntity {
public:
    void Recording(float time) override {
        if (g_calls) g_calls->push_back(name() + " rec");
        ReplayEntity::Recording(time);
    }
    void OnReplayStart() override {
        if (g_calls) g_calls->push_back(name() + " start");
        ReplayEntity::OnReplayStart();
    }
    void Replay(float t) override {
        if (g_calls) g_calls->push_back(name() + " show");
        ReplayEntity::Replay(t);
    }
};

/// On its first pose, destroys another object at once (a callback that kills an entity later in
/// the same list).
class KillerEntity : public ReplayEntity {
public:
    Ref<SceneObject> victim;
    void Replay(float t) override {
        if (SceneObject* v = victim.TryGet()) DestroyImmediate(v);
        ReplayEntity::Replay(t);
    }
};

/// Moves its object along x by 1 per physics step, from 0.
class Mover : public Behaviour {
public:
    void FixedUpdate() override {
        Vector3 p = transform().position();
        p.x += 1;
        transform().SetPosition(p);
    }
};

class Entities : public ReplayTest {
protected:
    void SetUp() override {
        ReplayTest::SetUp();
        g_calls = &calls;
    }
    void TearDown() override {
        g_calls = nullptr;
        ReplayTest::TearDown();
    }
    /// Records `steps` physics steps (frames of 0.02 s) from now.
    void Record(int steps) {
        Manager().StartReplay();
        Frames(steps);
        Manager().StopReplay();
    }
    std::vector<std::string> calls;
};

TEST_F(Entities, StartCreatesTheRecordAndJoinsTheThreeLists) {
    SceneObject* o = nullptr;
    auto* e = Entity<ReplayEntity>("E", &o);
    EXPECT_FALSE(e->data) << "not before start";
    Frames();
    ASSERT_TRUE(e->data);
    EXPECT_NE(dynamic_cast<RecordData*>(e->data.get()), nullptr);
    EXPECT_EQ(Manager().OnReplayTimeChange.Count(), 1u);
    EXPECT_EQ(Manager().OnReplayStart.Count(), 1u);
    EXPECT_EQ(Manager().OnRecordingEvent.Count(), 1u);
}

TEST_F(Entities, TheDerivedEntitiesReplaceTheRecordByTheirOwnKind) {
    auto* local = Entity<ReplayLocalEntity>("L");
    auto* color = Entity<ReplayColorEntity>("C");
    auto* rot = Entity<ReplayRotationEntity>("R");
    Frames();
    EXPECT_NE(dynamic_cast<RecordLocalData*>(local->data.get()), nullptr);
    EXPECT_NE(dynamic_cast<RecordColorInfo*>(color->data.get()), nullptr);
    EXPECT_EQ(rot->data.position.curves().length(), 0);
    EXPECT_EQ(Manager().OnRecordingEvent.Count(), 3u);
}

TEST_F(Entities, ListsCallTheEntitiesInTheOrderTheyStarted) {
    Entity<LoggingEntity>("first");
    Frames();
    Entity<LoggingEntity>("second");
    Entity<LoggingEntity>("third");
    Frames();
    Manager().StartReplay();
    Manager().Step(1, 0.02f);
    Manager().StopReplay();
    Manager().PlayReplay(nullptr);
    Manager().Step(0, 0.02f);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"first rec", "second rec", "third rec", "first start", "second start",
                                        "third start", "first show", "second show", "third show"}));
}

TEST_F(Entities, RecordedObjectsPassThroughTheirRecordedPosesOnPlayback) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("E", &o);
    o->AddComponent<Mover>();
    Frames();  // started; the mover has moved once
    const float x0 = o->transform().position().x;
    std::vector<std::pair<float, float>> samples;  // (time, x) as each step records
    Manager().OnRecordingEvent.Add([&](float t) { samples.push_back({t, o->transform().position().x}); });
    Record(50);
    ASSERT_GE(samples.size(), 49u);
    o->GetComponent<Mover>()->SetEnabled(false);
    o->transform().SetPosition({-100, 0, 0});
    // Every sample is where the object was at that step (the mover runs before the manager).
    for (const auto& [t, x] : samples) {
        Manager().SetCursor(t);
        EXPECT_FLOAT_EQ(o->transform().position().x, x) << "t " << t;
    }
    EXPECT_GT(samples.front().second, x0);
    // Played to the end, it rests at the last recorded pose.
    Manager().PlayReplay(nullptr);
    Frames(60);
    EXPECT_FALSE(Manager().isPlaying);
    EXPECT_FLOAT_EQ(o->transform().position().x, samples.back().second);
}

TEST_F(Entities, SetCursorAfterPlaybackShowsThePoseRecordedThen) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("E", &o);
    Frames();
    Manager().StartReplay();  // clock 0.02
    for (int i = 0; i < 50; ++i) {
        o->transform().SetPosition({float(i), 0, 0});
        Manager().Step(0.02f + 0.02f * float(i), 0.02f);
    }
    Manager().StopReplay();
    Manager().PlayReplay(nullptr);
    for (int i = 0; i < 60; ++i) Manager().Step(0, 0.02f);
    Manager().SetCursor(0.5f);
    EXPECT_NEAR(o->transform().position().x, 25.0f, 1e-3f) << "the sample taken 0.5 s in";
}

TEST_F(Entities, PlaybackStartPreparesTheObjectAsTheTableSays) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("E", &o);
    auto* body = o->AddComponent<PhysicsBody>();
    auto* collider = o->AddComponent<BoxCollider>();
    auto* animator = o->AddComponent<Animator>();
    body->SetVelocity({1, 2, 3});
    bool completed = false, killed = false;
    Tweens::Move(Ref<Transform>(&o->transform()), {10, 0, 0}, 5)
        .OnComplete([&] { completed = true; })
        .OnKill([&] { killed = true; });
    Frames();
    const Vector3 where = o->transform().position();
    Manager().PlayReplay(nullptr);
    EXPECT_TRUE(killed);
    EXPECT_FALSE(completed) << "killed without completing";
    EXPECT_EQ(o->transform().position(), where) << "not jumped to the tween's end";
    EXPECT_EQ(body->velocity(), (Vector3{0, 0, 0}));
    EXPECT_FALSE(body->useGravity());
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(animator->enabled());
    EXPECT_FALSE(collider->enabled());
    // Nothing is switched back on after playback.
    Frames(5);
    EXPECT_FALSE(Manager().isPlaying);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(collider->enabled());
    EXPECT_FALSE(animator->enabled());
}

TEST_F(Entities, TheRotationEntityOnlyMakesItsBodyKinematicAndItsAnimatorStop) {
    SceneObject* o = nullptr;
    Entity<ReplayRotationEntity>("R", &o);
    auto* body = o->AddComponent<PhysicsBody>();
    auto* collider = o->AddComponent<BoxCollider>();
    auto* animator = o->AddComponent<Animator>();
    body->SetVelocity({1, 2, 3});
    bool killed = false;
    Tweens::Move(Ref<Transform>(&o->transform()), {10, 0, 0}, 5).OnKill([&] { killed = true; });
    Frames();
    const Vector3 moving = body->velocity();
    Manager().PlayReplay(nullptr);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(animator->enabled());
    EXPECT_TRUE(collider->enabled());
    EXPECT_TRUE(body->useGravity());
    EXPECT_EQ(body->velocity(), moving);
    EXPECT_NE(moving, (Vector3{0, 0, 0}));
    EXPECT_FALSE(killed);
}

TEST_F(Entities, ComponentsAreLookedUpAtStartAndAbsentOnesAreSkipped) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("E", &o);
    Frames();
    auto* late = o->AddComponent<PhysicsBody>();  // after the look-up
    Manager().PlayReplay(nullptr);
    EXPECT_FALSE(late->isKinematic());
    EXPECT_TRUE(late->useGravity());
}

TEST_F(Entities, AnEntityStartingMidRecordingSamplesFromTheNextStepWithTheRecordingsTimes) {
    Manager().StartReplay();
    Frames(10);
    SceneObject* o = nullptr;
    auto* e = Entity<ReplayEntity>("Late", &o);
    Frames(1);
    Frames(5);
    Manager().StopReplay();
    const auto& keys = e->data->position.curves().keys();
    ASSERT_FALSE(keys.empty());
    EXPECT_GT(keys.front().time, 0.19f) << "times count from the recording's start";
    EXPECT_LE(keys.size(), 6u);
}

TEST_F(Entities, AnEntityWithoutSamplesIsSwitchedOffOnPlayback) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("Empty", &o);
    Frames();
    Manager().PlayReplay(nullptr);  // zero length: ends at the next step, showing 0
    Manager().Step(0, 0.02f);
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->transform().position(), (Vector3{0, 0, 0}));
}

TEST_F(Entities, ASwitchedOffObjectRecordsAsOffAndPlaybackSwitchesItBack) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("Blink", &o);
    Frames();
    Manager().StartReplay();
    Manager().Step(0.02f, 0.02f);  // 0 on
    o->SetActive(false);
    Manager().Step(0.04f, 0.02f);  // 0.02 off, still called while off
    Manager().Step(0.06f, 0.02f);  // 0.04 off
    Manager().StopReplay();
    Manager().SetCursor(0);
    EXPECT_TRUE(o->activeSelf());
    Manager().SetCursor(0.04f);
    EXPECT_FALSE(o->activeSelf());
}

TEST_F(Entities, ColourEntitiesPlayBackTheirRenderersColours) {
    SceneObject* o = nullptr;
    Entity<ReplayColorEntity>("Body", &o);
    auto* r = o->AddComponent<SkinnedMeshRenderer>();
    r->SetSharedMaterial(Material::Create(static_cast<Shader*>(nullptr)));
    r->material()->SetColor("_Color", {1, 0, 0, 1});
    Frames();
    Manager().StartReplay();
    Manager().Step(0.02f, 0.02f);
    r->material()->SetColor("_Color", {0.5f, 0.5f, 0.5f, 1});
    Manager().Step(1.02f, 0.02f);
    Manager().StopReplay();
    Manager().SetCursor(0);
    EXPECT_FLOAT_EQ(r->material()->GetColor("_Color").r, 1.0f);
    Manager().SetCursor(1);
    EXPECT_FLOAT_EQ(r->material()->GetColor("_Color").r, 0.5f);
}

// ---- destroyed entities (open point, decided): they leave the lists --------------------------

TEST_F(Entities, ADestroyedEntityLeavesTheThreeLists) {
    SceneObject* a = nullptr;
    SceneObject* b = nullptr;
    Entity<LoggingEntity>("a", &a);
    Entity<LoggingEntity>("b", &b);
    Frames();
    ASSERT_EQ(Manager().OnRecordingEvent.Count(), 2u);
    Destroy(a);
    Frames();
    EXPECT_EQ(Manager().OnRecordingEvent.Count(), 1u);
    EXPECT_EQ(Manager().OnReplayStart.Count(), 1u);
    EXPECT_EQ(Manager().OnReplayTimeChange.Count(), 1u);
    calls.clear();
    Record(2);
    Manager().PlayReplay(nullptr);
    Manager().Step(0, 0.02f);
    for (const std::string& c : calls) EXPECT_EQ(c.rfind("b ", 0), 0u) << c;
    EXPECT_FALSE(calls.empty());
}

TEST_F(Entities, AnEntityDestroyedAloneLeavesTooAndItsObjectStays) {
    SceneObject* o = nullptr;
    auto* e = Entity<ReplayEntity>("E", &o);
    Frames();
    DestroyImmediate(e);
    EXPECT_EQ(Manager().OnReplayTimeChange.Count(), 0u);
    Record(3);
    Manager().PlayReplay(nullptr);
    Frames(5);
    EXPECT_TRUE(o->activeSelf());
}

// Run under AddressSanitizer by scripts/test: a call through the destroyed entity would read freed memory.
TEST_F(Entities, AnEntityDestroyedDuringTheListsOwnCallIsNotCalled) {
    SceneObject* killerObject = nullptr;
    SceneObject* victimObject = nullptr;
    auto* killer = Entity<KillerEntity>("killer", &killerObject);
    Entity<LoggingEntity>("victim", &victimObject);
    Frames();
    Record(3);
    killer->victim = Ref<SceneObject>(victimObject);
    calls.clear();
    Manager().SetCursor(0.02f);  // the killer runs first and frees the victim before its turn
    EXPECT_TRUE(calls.empty()) << "the victim was called after its destruction";
    EXPECT_EQ(Manager().OnReplayTimeChange.Count(), 1u);
    Manager().SetCursor(0.04f);
    Manager().PlayReplay(nullptr);
    Frames(5);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Entities, EntitiesOutliveTheirManagerSafely) {
    SceneObject* o = nullptr;
    Entity<ReplayEntity>("E", &o);
    Frames();
    DestroyImmediate(&Manager().gameObject());
    EXPECT_FALSE(ReplayManager::Exists());
    DestroyImmediate(o);
    EXPECT_FALSE(ReplayManager::Exists()) << "leaving the lists creates no new manager";
}

TEST_F(Entities, AWholeSceneOfEntitiesIsDestroyedWithoutACallThroughAnyOfThem) {
    for (int i = 0; i < 20; ++i) Entity<LoggingEntity>("e" + std::to_string(i));
    Frames();
    Record(5);
    Manager().PlayReplay(nullptr);
    Frames(2);
    Engine::Reset();  // every object goes, the manager among them, in whatever order
    EXPECT_FALSE(ReplayManager::Exists());
}

}  // namespace

namespace {

// The memory figure: a 30 s level (1,500 steps) with 200 fists. Besides the fists' stand-ins
// the game records 57 placements (the swarm's mover, the camera rig and its camera, five enemies
// and the boss, each its root and eight bones) and 14 colour sets (the six bodies, the eight
// markers).
TEST_F(Entities, AThirtySecondLevelOfTwoHundredFistsHoldsAtMostThirtyMegabytesOfSamples) {
    std::vector<ReplayEntity*> all;
    for (int i = 0; i < 200 + 57; ++i) all.push_back(Entity<ReplayEntity>("p" + std::to_string(i)));
    for (int i = 0; i < 14; ++i) {
        SceneObject* o = nullptr;
        all.push_back(Entity<ReplayColorEntity>("c" + std::to_string(i), &o));
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create(static_cast<Shader*>(nullptr)));
    }
    Frames();
    Manager().StartReplay();
    const float start = Time::time();
    for (int step = 1; step <= 1500; ++step) Manager().Step(start + 0.02f * float(step), 0.02f);
    Manager().StopReplay();
    std::size_t bytes = 0;
    for (ReplayEntity* e : all) bytes += e->data->Bytes();
    EXPECT_LE(bytes, 30u * 1000u * 1000u);
    // Each placement sample is 60 bytes, each colour sample 32, plus the growth's spare room.
    EXPECT_GE(bytes, (257u * 60u + 14u * 32u) * 1500u);
    RecordProperty("sample_bytes", std::to_string(bytes));
}

}  // namespace
