/*
 * Checks how EffectReclaim restarts a particle effect and, once its time is up, either hands the
 * object back to the ObjectPool or destroys it. Tests build objects in the active scene, advance
 * time in fixed frames through Run, and then look at Refs, the pool's cache and the captured log.
 * The timer is set in the first frame after creation, so PrefabsPath has to be assigned before
 * that frame runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"
#include "framework/resources/ContentFixture.h"
#include "render/ParticleSystem.h"
#include "resources/EffectReclaim.h"
#include "resources/ObjectPool.h"
#include "resources/ResourcesComponents.h"
#include "scene/Engine.h"
#include "scene/Scene.h"

using namespace platform;

namespace {

constexpr double kFrame = 0.05;

class EffectReclaimTest : public resourcestest::ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        RegisterResourcesComponents();
    }
    /// A live effect whose particle system has `duration` seconds, carrying an EffectReclaim.
    static EffectReclaim* MakeEffect(float duration, const std::string& path = "") {
        SceneObject* go = SceneObject::Create("FX");
        go->AddComponent<ParticleSystem>()->SetDuration(duration);
        auto* r = go->AddComponent<EffectReclaim>();
        r->PrefabsPath = path;
        return r;
    }
    static void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame count before the cut to int, so 0.5 s gives 10
        // frames even if the quotient lands just below 10.
        for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) Engine::Frame(kFrame);
    }
    static ObjectPool* MakePool() { return SceneObject::Create("Pool")->AddComponent<ObjectPool>(); }
};

TEST_F(EffectReclaimTest, UnpooledEffectIsDestroyedAfterItsDuration) {
    struct Case {
        float particleDuration, reclaimAfter;
    };
    // The cases bracket a lower limit: 0.05 and 0.09 are replaced by 0.5 s, while 0.1 and 2.0 are
    // used as they are.
    for (Case c : {Case{0.05f, 0.5f}, Case{0.09f, 0.5f}, Case{0.1f, 0.1f}, Case{2.0f, 2.0f}}) {
        Engine::Reset();
        RegisterResourcesComponents();
        LogCapture log;
        EffectReclaim* fx = MakeEffect(c.particleDuration);
        Ref<SceneObject> go(&fx->gameObject());
        Engine::Frame(kFrame);  // Start: restart and timer
        EXPECT_FLOAT_EQ(fx->duration, c.reclaimAfter) << c.particleDuration;
        EXPECT_NE(fx->timerId, 0u);
        // One frame has already run, and stopping short leaves room for rounding: for 0.5 s this
        // adds 8 frames, 0.45 s in all, and the next Run goes on to 0.65 s.
        Run(c.reclaimAfter - 2 * kFrame);
        EXPECT_TRUE(go) << "too early for " << c.particleDuration;
        Run(4 * kFrame);
        EXPECT_FALSE(go) << "not reclaimed after " << c.reclaimAfter << " s";
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    }
}

TEST_F(EffectReclaimTest, PooledEffectGoesBackWithoutItsReclaimComponent) {
    ObjectPool* pool = MakePool();
    EffectReclaim* fx = MakeEffect(0.2f, "Prefabs/Effects/FX");
    Ref<SceneObject> go(&fx->gameObject());
    Ref<EffectReclaim> reclaim(fx);
    Run(0.5);
    ASSERT_TRUE(go);
    // The component is gone while its object lives on, so each reuse has to add a new
    // EffectReclaim, as the second half does.
    EXPECT_FALSE(reclaim);
    EXPECT_EQ(go->GetComponent<EffectReclaim>(), nullptr);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(go->transform().parent(), &pool->transform());
    ASSERT_EQ(ObjectPool::cache.at("Prefabs/Effects/FX").size(), 1u);

    SceneObject* again = ObjectPool::Put("Prefabs/Effects/FX");
    EXPECT_TRUE(Ref<SceneObject>(again) == go);
    EffectReclaim* second = again->AddComponent<EffectReclaim>();
    second->PrefabsPath = "Prefabs/Effects/FX";
    Run(0.5);
    EXPECT_FALSE(go->activeSelf()) << "a fresh EffectReclaim reclaims it again";
    // The count is one again because Put took the object out of the queue and the second reclaim
    // returned it.
    EXPECT_EQ(ObjectPool::cache.at("Prefabs/Effects/FX").size(), 1u);
}

TEST_F(EffectReclaimTest, RestartsTheEffectFromTheParticleSystemOnTheObjectOrAnActiveChild) {
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* hidden = SceneObject::Create("Hidden");
    hidden->transform().SetParent(&parent->transform());
    hidden->AddComponent<ParticleSystem>();
    // The inactive child was attached first, so a search that ignored the active state would pick
    // its system instead of ps.
    hidden->SetActive(false);
    SceneObject* child = SceneObject::Create("Child");
    child->transform().SetParent(&parent->transform());
    ParticleSystem* ps = child->AddComponent<ParticleSystem>();
    ps->SetDuration(10.0f);
    Run(0.5);
    // The system must have run for a while, or the small time checked below would not show a
    // restart.
    ASSERT_GT(ps->time(), 0.4f);

    auto* fx = parent->AddComponent<EffectReclaim>();
    Engine::Frame(kFrame);
    EXPECT_TRUE(fx->particle == Ref<ParticleSystem>(ps));
    EXPECT_TRUE(ps->isPlaying());
    // Without a restart the time would be about 0.55 s here, not one frame.
    EXPECT_LE(ps->time(), float(kFrame) + 1e-4f) << "stopped and played again";
    EXPECT_FLOAT_EQ(fx->duration, 10.0f);
}

TEST_F(EffectReclaimTest, EffectWithoutParticleSystemLogsAndStays) {
    LogCapture log;
    SceneObject* parent = SceneObject::Create("Bare");
    SceneObject* hidden = SceneObject::Create("Hidden");
    hidden->transform().SetParent(&parent->transform());
    hidden->AddComponent<ParticleSystem>();
    hidden->SetActive(false);
    Ref<SceneObject> go(parent);
    auto* fx = parent->AddComponent<EffectReclaim>();
    Engine::Frame(kFrame);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Bare: 缺少粒子组件"));
    EXPECT_EQ(fx->timerId, 0u);
    Run(3.0);
    EXPECT_TRUE(go);
    // The missing system is reported once, and the 60 frames that follow add nothing.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(EffectReclaimTest, TimerOfAnEffectDestroyedFirstDoesNothing) {
    MakePool();
    LogCapture log;
    EffectReclaim* pooled = MakeEffect(0.3f, "Prefabs/Effects/FX");
    EffectReclaim* plain = MakeEffect(0.3f);
    // This frame sets both timers, so that they are still pending when the objects are destroyed.
    Engine::Frame(kFrame);
    ASSERT_NE(pooled->timerId, 0u);
    ASSERT_NE(plain->timerId, 0u);
    Destroy(&pooled->gameObject());
    Destroy(&plain->gameObject());
    Run(1.0);
    EXPECT_EQ(ObjectPool::cache.count("Prefabs/Effects/FX"), 0u) << "nothing was pushed";
    EXPECT_EQ(log.Entries().size(), 0u);
}

}  // namespace
