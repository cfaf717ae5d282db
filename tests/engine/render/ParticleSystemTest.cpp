/*
 * Checks the particle system's playback states, its emission counts and its loading from template
 * data. Time moves when a test calls Frames(), which steps the engine by quarter seconds, so
 * particle counts and playback time can be worked out by hand. Make() yields a system that is
 * already playing, and the tests then change its settings and step on. The engine's state is
 * global, so it is reset around each test.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "assets/Template.h"
#include "base/Log.h"
#include "render/ParticleSystem.h"
#include "scene/Engine.h"
#include "scene/Time.h"

using namespace platform;

namespace {

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
    /// Frames of an exactly representable length.
    static void Frames(int n, double dt = 0.25) {
        // 0.25 is a power of two, so four frames add up to exactly 1 s with no rounding.
        for (int i = 0; i < n; ++i) Engine::Frame(dt);
    }
    // The system starts playing as the component is added, so settings made on the result apply to
    // a running system with no time elapsed.
    static ParticleSystem* Make(const char* name = "fx") {
        return SceneObject::Create(name)->AddComponent<ParticleSystem>();
    }
};

TEST_F(ParticleSystemTest, PlaysOnAwakeAndEmitsRateTimesMultiplier) {
    struct Case {
        float rate, multiplier;
        int expected;  // particles after 1 s with lifetime 5 s
    };
    // A rate of 10 gives 2.5 particles per frame, so the fraction has to be carried over: 4 x 2.5
    // is 10, while dropping it would give 8. A zero or negative product emits nothing.
    for (Case c : {Case{10, 1, 10}, Case{10, 2, 20}, Case{8, 0.5f, 4}, Case{10, 0, 0}, Case{10, -3, 0}}) {
        Engine::Reset();
        ParticleSystem* ps = Make();
        EXPECT_TRUE(ps->isPlaying()) << "playOnAwake starts the system when its object is live";
        ps->SetRateOverTime(c.rate);
        ps->SetRateOverTimeMultiplier(c.multiplier);
        Frames(4);
        EXPECT_EQ(ps->particleCount(), c.expected) << c.rate << " x " << c.multiplier;
    }
}

TEST_F(ParticleSystemTest, LoopingCycleWrapsAndNeverStopsByItself) {
    ParticleSystem* ps = Make();
    ps->SetDuration(1.0f);
    ps->SetStartLifetime(0.5f);
    Frames(5);
    // Five frames are 1.25 s, which wraps past the 1 s duration to 0.25.
    EXPECT_FLOAT_EQ(ps->time(), 0.25f);
    Frames(20);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
    EXPECT_GT(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, NonLoopingSystemStopsOnceDurationIsOverAndParticlesDied) {
    ParticleSystem* ps = Make();
    ps->SetLoop(false);
    ps->SetDuration(1.0f);
    ps->SetStartLifetime(0.5f);
    ps->SetRateOverTime(8);
    Frames(4);  // 1 s: the cycle is over, the last particles are young
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());
    const int alive = ps->particleCount();
    EXPECT_GT(alive, 0);
    // The system makes 2 particles per frame, each living about two frames, so the oldest die
    // first and 0.75 s after the cycle's end none are left. The system then stops itself and its
    // time goes back to zero.
    Frames(1);
    EXPECT_LT(ps->particleCount(), alive) << "no emission after the duration";
    Frames(2);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FLOAT_EQ(ps->time(), 0.0f);
}

TEST_F(ParticleSystemTest, StopPauseClearAndPlay) {
    ParticleSystem* ps = Make();
    ps->SetDuration(10.0f);
    Frames(4);
    const int alive = ps->particleCount();
    ASSERT_GT(alive, 0);

    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    const float t = ps->time();
    Frames(4);
    EXPECT_EQ(ps->particleCount(), alive);
    EXPECT_FLOAT_EQ(ps->time(), t);
    ps->Play();
    EXPECT_FLOAT_EQ(ps->time(), t) << "Play resumes a paused system where it was";

    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FLOAT_EQ(ps->time(), 0.0f);
    EXPECT_EQ(ps->particleCount(), alive) << "StopEmitting leaves live particles";
    // The particles were emitted with a longer lifetime and are up to 1 s old. Shortening it now
    // has to reach the live ones too, or none would die in the single frame that follows.
    ps->SetStartLifetime(1.0f);
    Frames(1);
    EXPECT_LT(ps->particleCount(), alive) << "a stopped system's particles still age and die";
    EXPECT_GT(ps->particleCount(), 0);
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isPlaying()) << "Clear does not change the state";
    Frames(2);
    ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, DeactivationStopsAndClearsAndActivationReplays) {
    ParticleSystem* ps = Make();
    Frames(2);
    ASSERT_GT(ps->particleCount(), 0);
    ps->gameObject().SetActive(false);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->particleCount(), 0);
    ps->gameObject().SetActive(true);
    EXPECT_TRUE(ps->isPlaying());

    ps->SetPlayOnAwake(false);
    ps->gameObject().SetActive(false);
    ps->gameObject().SetActive(true);
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, WithChildrenReachesActiveDescendantsOnly) {
    ParticleSystem* root = Make("root");
    ParticleSystem* child = Make("child");
    ParticleSystem* hidden = Make("hidden");
    child->transform().SetParent(&root->transform());
    hidden->transform().SetParent(&child->transform());
    // All three systems started on creation; this one is stopped by its deactivation, and the
    // later Play() must not reach it.
    hidden->gameObject().SetActive(false);

    root->Stop();
    EXPECT_TRUE(root->isStopped());
    EXPECT_TRUE(child->isStopped());
    root->Play(false);
    EXPECT_TRUE(root->isPlaying());
    EXPECT_TRUE(child->isStopped()) << "without children only the system itself plays";
    root->Play();
    EXPECT_TRUE(child->isPlaying());
    EXPECT_TRUE(hidden->isStopped());
}

TEST_F(ParticleSystemTest, HugeRatesAreCappedWithoutCountingOutEachParticle) {
    for (float rate : {1e30f, std::numeric_limits<float>::infinity()}) {
        Engine::Reset();
        ParticleSystem* ps = Make();
        ps->SetMaxParticles(50);
        ps->SetRateOverTime(rate);
        Frames(3);
        EXPECT_EQ(ps->particleCount(), 50) << rate;
        // At 4 per second one frame emits exactly 1. A leftover from the huge rate would fill the
        // system towards its cap of 50 instead.
        ps->SetRateOverTime(4);
        ps->Clear();
        Frames(1);
        EXPECT_EQ(ps->particleCount(), 1) << "the carried fraction stays sane after " << rate;
    }
    ParticleSystem* ps = Make("nan");
    ps->SetRateOverTime(std::numeric_limits<float>::quiet_NaN());
    Frames(2);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->Emit(3);
    EXPECT_EQ(ps->particleCount(), 3);
}

TEST_F(ParticleSystemTest, TemplateFilesSetTheConfiguration) {
    LogCapture log;
    // The extra braces around the component make a JSON array of one object; brace pairs that
    // start with a string become object members.
    nlohmann::json def = {
        {"name", "FX"},
        {"components",
         {{{"type", "ParticleSystem"},
           {"fields", {{"duration", 0.05}, {"loop", false}, {"rateOverTimeMultiplier", 3.0}}}}}}};
    SceneObject* tpl = Template::Build(def, "test");
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    SceneObject* live = Instantiate(*tpl);
    auto* ps = live->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FLOAT_EQ(ps->duration(), 0.05f);
    EXPECT_FALSE(ps->loop());
    EXPECT_FLOAT_EQ(ps->rateOverTimeMultiplier(), 3.0f);
    EXPECT_TRUE(ps->isPlaying());
    Engine::DeleteSilently(*tpl);
}

}  // namespace
