#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation/Animator.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "render/RenderComponents.h"
#include "support/ContentDir.h"

using namespace platform;

namespace {

/// Offers two entry points to animation events and counts their calls.
struct AnimProbe : Behaviour, AnimationEventTarget {
    int effects = 0;
    int hits = 0;
    float effectAt = -1;  // the animator's state time at the call
    bool OnAnimationEvent(const AnimationEvent& e) override {
        return CallEntryPoint(*this, e, {{"PlayEffect", &AnimProbe::PlayEffect}, {"Boom", &AnimProbe::Boom}});
    }
    void PlayEffect() {
        ++effects;
        effectAt = GetComponent<Animator>()->stateTime();
    }
    void Boom() { throw std::runtime_error("boom"); }
};

/// A second receiver: takes "Boom" too, to show that one throwing handler does not stop the others.
struct BoomCounter : Behaviour, AnimationEventTarget {
    int booms = 0;
    bool OnAnimationEvent(const AnimationEvent& e) override {
        return CallEntryPoint(*this, e, {{"Boom", &BoomCounter::Boom}});
    }
    void Boom() { ++booms; }
};

/// Reads the animated child's z in Update and LateUpdate of the same frame.
struct FrameOrderProbe : Behaviour {
    float inUpdate = -1, inLate = -1;
    void Update() override { inUpdate = transform().Find("Model")->localPosition().z; }
    void LateUpdate() override { inLate = transform().Find("Model")->localPosition().z; }
};

class AnimatorTest : public testsupport::ContentDir {
protected:
    void SetUp() override {
        ContentDir::SetUp();
        RegisterRenderComponents();
        RegisterComponent<AnimProbe>();
        RegisterComponent<BoomCounter>();
        // Idle holds the model at z = 0; the hit moves it from 0 to 2 over 0.5 s (two keys with
        // end-slope tangents: a straight line, z = 4t) and calls PlayEffect at 0.25 s.
        Write("Animations/Fist_idle.json", R"({"kind": "AnimationClip", "loop": true, "length": 1,
            "curves": [{"path": "Model", "channel": "position.z", "keys": [[0, 0], [1, 0]]}]})");
        Write("Animations/Fist_hit.json", R"({"kind": "AnimationClip", "length": 0.5,
            "curves": [{"path": "Model", "channel": "position.z", "keys": [[0, 0], [0.5, 2]]}],
            "events": [{"time": 0.25, "function": "PlayEffect"}]})");
        Write("Animations/Fist.json", R"({"kind": "AnimatorController", "default": "Idle",
            "states": [{"name": "Idle", "clip": "Animations/Fist_idle"}, {"name": "Hit", "clip": "Animations/Fist_hit"}],
            "transitions": [{"from": "Any", "to": "Hit", "trigger": "hit"},
                            {"from": "Hit", "to": "Idle", "exitTime": 1}]})");
        Write("Prefabs/Fist.json", R"({"name": "Fist",
            "components": [{"type": "Animator", "fields": {"controller": {"asset": "Animations/Fist"}}},
                           {"type": "AnimProbe"}],
            "children": [{"name": "Model"}]})");
    }

    static void Frame() { Engine::Frame(0.125); }  // exact in binary, so times compare exactly
    static float Z(SceneObject* fist) { return fist->transform().Find("Model")->localPosition().z; }
    static SceneObject* Spawn() {
        SceneObject* proto = Resources::Load<SceneObject>("Prefabs/Fist");
        EXPECT_NE(proto, nullptr);
        return proto ? Instantiate(*proto) : nullptr;
    }
};

TEST_F(AnimatorTest, TriggerPlaysTheHitClipCallsItsEntryPointOnceAndReturnsToIdle) {
    SceneObject* fist = Spawn();
    ASSERT_NE(fist, nullptr);
    auto* anim = fist->GetComponent<Animator>();
    auto* probe = fist->GetComponent<AnimProbe>();
    auto* order = fist->AddComponent<FrameOrderProbe>();
    fist->transform().Find("Model")->SetLocalPosition({0, 0, 7});

    Frame();
    EXPECT_TRUE(anim->IsInState("Idle"));
    EXPECT_EQ(Z(fist), 0.0f) << "idle poses the model";

    anim->SetTrigger("hit");
    const float expected[] = {0.5f, 1.0f, 1.5f};  // 4t at t = .125, .25, .375
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_TRUE(anim->IsInState("Hit")) << "frame " << i;
        EXPECT_FLOAT_EQ(Z(fist), expected[i]) << "frame " << i;
        EXPECT_EQ(probe->effects, i == 0 ? 0 : 1) << "PlayEffect is due at 0.25 s, frame " << i;
        if (i == 0) {
            EXPECT_EQ(order->inUpdate, 0.0f) << "Update runs before the animator";
            EXPECT_EQ(order->inLate, 0.5f) << "LateUpdate sees the new pose";
        }
    }
    EXPECT_EQ(probe->effectAt, 0.25f);
    EXPECT_FALSE(anim->IsTriggerSet("hit")) << "the transition consumed the trigger";

    Frame();  // t = 0.5: the end of the hit; the rest of the step goes to idle
    EXPECT_TRUE(anim->IsInState("Idle"));
    EXPECT_EQ(Z(fist), 0.0f);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(anim->IsInState("Idle"));
    EXPECT_EQ(probe->effects, 1) << "called once";
}

TEST_F(AnimatorTest, DisabledAnimatorDoesNothingAndStartsOverWhenEnabled) {
    SceneObject* fist = Spawn();
    auto* anim = fist->GetComponent<Animator>();
    auto* probe = fist->GetComponent<AnimProbe>();
    Frame();
    anim->SetTrigger("hit");
    Frame();
    ASSERT_TRUE(anim->IsInState("Hit"));

    anim->SetEnabled(false);
    const float z = Z(fist);
    EXPECT_EQ(anim->currentStateName(), "") << "disabling forgets the state";
    anim->SetTrigger("hit");  // waits for the animator
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(Z(fist), z);
    EXPECT_EQ(probe->effects, 0);

    anim->SetEnabled(true);
    Frame();
    EXPECT_TRUE(anim->IsInState("Hit")) << "the trigger set while disabled fires once enabled";
    EXPECT_FLOAT_EQ(Z(fist), 0.5f) << "from the hit's start";

    fist->SetActive(false);  // deactivating the object stops it as well
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(probe->effects, 0);
}

TEST_F(AnimatorTest, ClonesOfATemplateEachAnimateTheirOwnChildren) {
    SceneObject* a = Spawn();
    SceneObject* b = Spawn();
    SceneObject* proto = Resources::Load<SceneObject>("Prefabs/Fist");
    Frame();
    a->GetComponent<Animator>()->SetTrigger("hit");
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(Z(a), 1.0f);
    EXPECT_EQ(Z(b), 0.0f);
    EXPECT_EQ(a->GetComponent<AnimProbe>()->effects, 1);
    EXPECT_EQ(b->GetComponent<AnimProbe>()->effects, 0);
    EXPECT_EQ(proto->transform().Find("Model")->localPosition().z, 0.0f) << "the template stays untouched";
    EXPECT_EQ(a->GetComponent<Animator>()->controller(), b->GetComponent<Animator>()->controller())
        << "the controller is a shared asset";

    // A clone of a live clone in the middle of its hit starts from the default state.
    SceneObject* c = Instantiate(*a);
    Frame();
    EXPECT_TRUE(c->GetComponent<Animator>()->IsInState("Idle"));
}

TEST_F(AnimatorTest, EventsWithoutReceiversAndThrowingEntryPointsAreLogged) {
    AnimatorController ctl;
    AnimationClip* clip = ctl.Own(std::make_unique<AnimationClip>());
    clip->SetName("Strike");
    clip->SetLength(1);
    clip->AddEvent({0.5f, "Nobody", "", 0, 0});
    clip->AddEvent({0.5f, "Boom", "", 0, 0});
    ctl.AddState("Strike", clip);

    SceneObject* o = SceneObject::Create("Striker");
    auto* anim = o->AddComponent<Animator>();
    o->AddComponent<AnimProbe>();
    auto* counter = o->AddComponent<BoomCounter>();
    anim->SetController(&ctl);
    LogCapture log;
    anim->Evaluate(0.75f);
    EXPECT_TRUE(
        log.Has(LogLevel::Error,
                "'Striker' AnimationEvent 'Nobody' on animation 'Strike' has no receiver! Are you missing a "
                "component?"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "boom")) << "the throwing entry point is logged";
    EXPECT_EQ(counter->booms, 1) << "and the next receiver still runs";
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);

    anim->SetTrigger("nope");
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Parameter 'nope' does not exist."));
    EXPECT_FALSE(anim->IsTriggerSet("nope"));
}

/// Records the state and state time of every "Tick" event.
struct TickLog : Behaviour, AnimationEventTarget {
    std::vector<std::pair<std::string, float>> ticks;
    bool OnAnimationEvent(const AnimationEvent& e) override {
        return CallEntryPoint(*this, e, {{"Tick", &TickLog::Tick}});
    }
    void Tick() {
        auto* a = GetComponent<Animator>();
        ticks.emplace_back(a->currentStateName(), a->stateTime());
    }
};

TEST_F(AnimatorTest, StatesWithoutCurvesKeepTheirEventsTransitionsAndTriggers) {
    // Curveless states move nothing, so the animator only keeps time between the moments that
    // matter; every one of those must still come at its exact time.
    AnimatorController ctl;
    AnimationClip* wait = ctl.Own(std::make_unique<AnimationClip>());
    wait->SetLength(1);
    wait->SetLoop(true);
    wait->AddEvent({0.375f, "Tick", "", 0, 0});
    wait->AddEvent({0.875f, "Tick", "", 0, 0});
    AnimationClip* once = ctl.Own(std::make_unique<AnimationClip>());
    once->SetLength(0.5f);
    once->AddEvent({0.25f, "Tick", "", 0, 0});
    ctl.AddState("Wait", wait);
    ctl.AddState("Once", once);
    ctl.AddTransition(AnimatorTransition::kAnyState, 1, "go");
    ctl.AddTransition(1, 0, "", 1);

    SceneObject* o = SceneObject::Create("Waiter");
    auto* anim = o->AddComponent<Animator>();
    auto* log = o->AddComponent<TickLog>();
    anim->SetController(&ctl);
    const float dt = 0.125f;  // exact in binary
    for (int i = 0; i < 24; ++i) anim->Evaluate(dt);
    std::vector<std::pair<std::string, float>> expected;
    for (int cycle = 0; cycle < 3; ++cycle)
        for (float at : {0.375f, 0.875f}) expected.emplace_back("Wait", float(cycle) + at);
    EXPECT_EQ(log->ticks, expected) << "every event of the looping clip, each once, on time";
    EXPECT_EQ(anim->stateTime(), 24 * dt);

    // A trigger set in a quiet stretch is taken at the next step; the exit time brings it back.
    log->ticks.clear();
    anim->SetTrigger("go");
    anim->Evaluate(dt);
    EXPECT_TRUE(anim->IsInState("Once"));
    EXPECT_FALSE(anim->IsTriggerSet("go"));
    for (int i = 0; i < 2; ++i) anim->Evaluate(dt);
    EXPECT_TRUE(anim->IsInState("Once")) << "0.5 s is not over yet";
    anim->Evaluate(dt);
    EXPECT_TRUE(anim->IsInState("Wait")) << "exit time 1 of the 0.5 s clip";
    EXPECT_EQ(log->ticks, (std::vector<std::pair<std::string, float>>{{"Once", 0.25f}}));

    // An event added to the playing clip in a quiet stretch is still called.
    for (int i = 0; i < 2; ++i) anim->Evaluate(dt);
    log->ticks.clear();
    wait->AddEvent({0.625f, "Tick", "", 0, 0});
    for (int i = 0; i < 4; ++i) anim->Evaluate(dt);
    ASSERT_EQ(log->ticks.size(), 2u);
    EXPECT_EQ(log->ticks[0].second, 0.375f);
    EXPECT_EQ(log->ticks[1].second, 0.625f);
}

TEST_F(AnimatorTest, QuietStatesInTheFramePassFollowEveryChangeToTheirClipAndController) {
    // The frame pass steps a state without curves by what it learnt when the state went quiet;
    // each change below must be seen at the next frame as if it had been there all along.
    struct Case {
        const char* change;
        std::function<void(AnimatorController&, AnimationClip& quiet, Animator&)> apply;
        float tickAt;  // state time of the "Tick" the change brings (-1: none)
        const char* stateAfter;
        float modelZ;  // the model's z after the frames
    };
    const std::vector<Case> cases = {
        {"event added ahead",
         [](AnimatorController&, AnimationClip& c, Animator&) {
             c.AddEvent({1.5f, "Tick", "", 0, 0});
         },
         1.5f, "Wait", 7},
        {"curve added",
         [](AnimatorController&, AnimationClip& c, Animator&) {
             AnimationCurve z;
             z.AddKey(0, 3);
             z.AddKey(10, 3);
             c.SetCurve("Model", ClipChannel::PositionZ, z);
         },
         -1, "Wait", 3},
        {"shorter, so the exit comes sooner",
         [](AnimatorController&, AnimationClip& c, Animator&) { c.SetLength(1.5f); }, -1, "Done", 7},
        {"exit transition added",
         [](AnimatorController& ctl, AnimationClip&, Animator&) { ctl.AddTransition(0, 1, "", 0.25f); }, -1,
         "Done", 7},
        {"trigger set", [](AnimatorController&, AnimationClip&, Animator& a) { a.SetTrigger("go"); }, -1,
         "Done", 7},
        {"played from its middle",
         [](AnimatorController&, AnimationClip&, Animator& a) { a.Play("Wait", 0.75f); }, -1, "Done", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine::Reset();
        RegisterComponent<TickLog>();
        AnimatorController ctl;
        AnimationClip* wait = ctl.Own(std::make_unique<AnimationClip>());
        wait->SetLength(4);  // not looping: its exit time 1 is at 4 s
        AnimationClip* done = ctl.Own(std::make_unique<AnimationClip>());
        done->SetLength(100);
        ctl.AddState("Wait", wait);
        ctl.AddState("Done", done);
        ctl.AddTransition(0, 1, "", 1);
        ctl.AddTransition(AnimatorTransition::kAnyState, 1, "go");
        SceneObject* o = SceneObject::Create("Waiter");
        SceneObject::Create("Model")->transform().SetParent(&o->transform(), false);
        o->transform().Find("Model")->SetLocalPosition({0, 0, 7});
        auto* anim = o->AddComponent<Animator>();
        auto* log = o->AddComponent<TickLog>();
        anim->SetController(&ctl);
        for (int i = 0; i < 8; ++i) Frame();  // 1 s into the quiet state
        ASSERT_TRUE(anim->IsInState("Wait"));
        ASSERT_EQ(anim->stateTime(), 1.0f);
        c.apply(ctl, *wait, *anim);
        for (int i = 0; i < 8; ++i) Frame();  // 2 s
        EXPECT_TRUE(anim->IsInState(c.stateAfter)) << "in " << anim->currentStateName();
        if (c.tickAt >= 0) {
            ASSERT_EQ(log->ticks.size(), 1u);
            EXPECT_EQ(log->ticks[0].second, c.tickAt);
        } else {
            EXPECT_TRUE(log->ticks.empty());
        }
        EXPECT_FLOAT_EQ(o->transform().Find("Model")->localPosition().z, c.modelZ);
    }
}

TEST_F(AnimatorTest, EventReceiversFollowTheComponentsOfTheObject) {
    AnimatorController ctl;
    AnimationClip* clip = ctl.Own(std::make_unique<AnimationClip>());
    clip->SetName("Beat");
    clip->SetLength(0.5f);
    clip->SetLoop(true);
    clip->AddEvent({0.25f, "Tick", "", 0, 0});
    ctl.AddState("Beat", clip);
    RegisterComponent<TickLog>();
    SceneObject* o = SceneObject::Create("Drummer");
    auto* anim = o->AddComponent<Animator>();
    auto* first = o->AddComponent<TickLog>();
    anim->SetController(&ctl);
    LogCapture log;
    for (int i = 0; i < 4; ++i) Frame();  // 0.5 s: one beat
    EXPECT_EQ(first->ticks.size(), 1u);

    auto* second = o->AddComponent<TickLog>();  // joins for the next beat
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(first->ticks.size(), 2u);
    EXPECT_EQ(second->ticks.size(), 1u) << "a receiver added after the first event gets the next";

    first->SetEnabled(false);  // disabled receivers are still offered events
    Destroy(second);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(first->ticks.size(), 3u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "the destroyed receiver is left out quietly";

    Destroy(first);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(
        log.HasPart(LogLevel::Error, "'Drummer' AnimationEvent 'Tick' on animation 'Beat' has no receiver!"))
        << "with its receivers gone the event is logged";
}

/// Appends its object's name to a shared list at every "Tick".
struct OrderLog : Behaviour, AnimationEventTarget {
    std::vector<std::string>* out = nullptr;
    bool OnAnimationEvent(const AnimationEvent& e) override {
        return CallEntryPoint(*this, e, {{"Tick", &OrderLog::Tick}});
    }
    void Tick() { out->push_back(name()); }
};

TEST_F(AnimatorTest, ThePassRunsAnimatorsOnceEachInEnablingOrder) {
    RegisterComponent<OrderLog>();
    AnimatorController ctl;
    AnimationClip* clip = ctl.Own(std::make_unique<AnimationClip>());
    clip->SetLength(0.125f);  // one cycle a frame, its event in the middle
    clip->SetLoop(true);
    clip->AddEvent({0.0625f, "Tick", "", 0, 0});
    ctl.AddState("Beat", clip);
    std::vector<std::string> order;
    std::vector<Animator*> anims;
    for (const char* name : {"a", "b", "c"}) {
        SceneObject* o = SceneObject::Create(name);
        anims.push_back(o->AddComponent<Animator>());
        o->AddComponent<OrderLog>()->out = &order;
        anims.back()->SetController(&ctl);
    }
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    // Off and on again (twice, between two frames): it starts over, last, and runs once a frame.
    for (int i = 0; i < 2; ++i) anims[0]->SetEnabled(false), anims[0]->SetEnabled(true);
    anims[1]->gameObject().SetActive(false);
    for (int i = 0; i < 2; ++i) {
        order.clear();
        Frame();
        EXPECT_EQ(order, (std::vector<std::string>{"c", "a"})) << "frame " << i;
    }
    EXPECT_EQ(anims[0]->stateTime(), 0.25f) << "two frames of 0.125 s since it started over";
    anims[1]->gameObject().SetActive(true);
    order.clear();
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(AnimatorTest, BrokenDataFilesAreLoggedNamingFileAndPlace) {
    struct Case {
        const char* file;
        const char* text;
        const char* part;
    };
    const Case cases[] = {
        {"Animations/BadTo", R"({"kind": "AnimatorController", "states": [{"name": "A"}],
            "transitions": [{"from": "A", "to": "B", "trigger": "t"}]})",
         "transitions[0].to: no state named 'B'"},
        {"Animations/AnyNoTrigger", R"({"kind": "AnimatorController", "states": [{"name": "A"}],
            "transitions": [{"from": "Any", "to": "A", "exitTime": 1}]})",
         "needs a trigger"},
        {"Animations/BadChannel", R"({"kind": "AnimationClip",
            "curves": [{"path": "", "channel": "colour.r", "keys": []}]})",
         "curves[0].channel"},
        {"Animations/LateEvent", R"({"kind": "AnimationClip", "length": 1,
            "events": [{"time": 2, "function": "F"}]})",
         "past the clip's length"},
    };
    for (const Case& c : cases) {
        Write(std::string(c.file) + ".json", c.text);
        LogCapture log;
        EXPECT_EQ(Resources::Load<AnimatorController>(c.file), nullptr) << c.file;
        EXPECT_EQ(Resources::Load<AnimationClip>(c.file), nullptr) << c.file;
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.file)) << c.file;
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.part)) << c.file;
    }
}

}  // namespace

namespace {

/// Sets the trigger "go" on another animator from the "Tick" event of its own.
struct TriggerOther : Behaviour, AnimationEventTarget {
    Animator* other = nullptr;
    int frameOfTick = -1;
    int* frame = nullptr;
    bool OnAnimationEvent(const AnimationEvent& e) override {
        return CallEntryPoint(*this, e, {{"Tick", &TriggerOther::Tick}});
    }
    void Tick() {
        if (other) other->SetTrigger("go");
        frameOfTick = *frame;
    }
};

/// A looping curveless "Idle" (2.4 s, "Tick" at 2.2 s) and a curveless "Punch" (0.3 s, exit time 1
/// back to Idle) taken from any state on "go": the fist's rig, whose states have nothing to
/// evaluate between their events.
struct IdleRig {
    AnimatorController ctl;
    AnimationClip* idle = nullptr;
    AnimationClip* punch = nullptr;
    explicit IdleRig(bool idleTicks = true) {
        idle = ctl.Own(std::make_unique<AnimationClip>());
        idle->SetLength(2.4f);
        idle->SetLoop(true);
        if (idleTicks) idle->AddEvent({2.2f, "Tick", "", 0, 0});
        punch = ctl.Own(std::make_unique<AnimationClip>());
        punch->SetLength(0.3f);
        ctl.AddState("Idle", idle);
        ctl.AddState("Punch", punch);
        ctl.AddTransition(AnimatorTransition::kAnyState, 1, "go");
        ctl.AddTransition(1, 0, "", 1);
    }
};

/// The state times a frame-by-frame animator shows on the rig, worked out by hand: per frame the
/// step is added in float, events come when the sum first reaches their time, the exit when the
/// normalized time reaches 1 (the time beyond it carried into Idle).
struct HandClock {
    std::string state = "Idle";
    float time = 0;
    bool entered = true;
    /// One frame of `dt`; a trigger set before it; returns the Idle "Tick" times called in it.
    std::vector<float> Step(float dt, bool trigger) {
        std::vector<float> ticks;
        if (trigger) state = "Punch", time = 0, entered = true;
        const float from = time;
        time += dt;
        if (state == "Idle") {
            const double len = 2.4f;
            for (double c = std::floor(from / len); c <= std::floor(double(time) / len); ++c) {
                const double at = c * len + double(2.2f);
                if ((at > from || (entered && at == from)) && at <= time) ticks.push_back(time);
            }
        } else if (time / 0.3f >= 1.0f) {
            state = "Idle";
            time = std::max(0.0f, time - 1.0f * 0.3f);
        }
        entered = false;
        return ticks;
    }
};

}  // namespace

TEST_F(AnimatorTest, IdleAnimatorsOutOfThePassShowTheFrameByFrameTimesAndEvents) {
    // Frames of 0.02 s are not exact in binary: the state time is the float sum of the steps, and
    // the frames on which events, exit times and triggers are taken depend on its every rounding.
    RegisterComponent<TickLog>();
    struct Case {
        const char* name;
        int readEvery;     // read stateTime and normalizedTime every n frames (0: never)
        int triggerFrame;  // set "go" from outside before this frame (-1: never)
        float speed;
    };
    const std::vector<Case> cases = {
        {"read every frame", 1, -1, 1},
        {"read now and then", 37, -1, 1},
        {"never read", 0, -1, 1},
        {"trigger while idle", 13, 61, 1},
        {"trigger just before the event", 0, 109, 1},
        {"half speed", 11, 520, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        RegisterComponent<TickLog>();
        IdleRig rig;
        SceneObject* o = SceneObject::Create("Idler");
        auto* anim = o->AddComponent<Animator>();
        auto* log = o->AddComponent<TickLog>();
        anim->SetController(&rig.ctl);
        anim->SetSpeed(c.speed);
        HandClock hand;
        std::vector<std::pair<std::string, float>> expected;
        constexpr float dt = 0.02f;
        for (int frame = 0; frame < 600; ++frame) {
            const bool trigger = frame == c.triggerFrame;
            if (trigger) anim->SetTrigger("go");
            for (float t : hand.Step(dt * c.speed, trigger)) expected.emplace_back("Idle", t);
            Engine::Frame(dt);
            // The fixture's Tick sets nothing: the punches come only from the trigger above.
            ASSERT_EQ(anim->currentStateName(), hand.state) << "frame " << frame;
            if (c.readEvery > 0 && frame % c.readEvery == 0) {
                ASSERT_EQ(anim->stateTime(), hand.time) << "frame " << frame;
                const float len = hand.state == "Idle" ? 2.4f : 0.3f;
                ASSERT_EQ(anim->normalizedTime(), hand.time / len) << "frame " << frame;
            }
        }
        EXPECT_EQ(anim->stateTime(), hand.time);
        EXPECT_EQ(log->ticks, expected);
        EXPECT_GE(expected.size(), 2u) << "the case saw the event";
    }
}

TEST_F(AnimatorTest, IdleAnimatorsWokenByAnotherAnimatorsEventRunInTheirPlace) {
    // "Tick" of the middle animator sets "go" on the first and on the last: the last, not yet
    // stepped in that frame, takes it in the same frame; the first in the next, as the pass walks
    // them in enabling order.
    RegisterComponent<TickLog>();
    RegisterComponent<TriggerOther>();
    IdleRig quiet(false);
    IdleRig ticking;
    int frame = 0;
    std::vector<Animator*> anims;
    for (const char* name : {"first", "middle", "last"}) {
        SceneObject* o = SceneObject::Create(name);
        anims.push_back(o->AddComponent<Animator>());
        anims.back()->SetController(std::string(name) == "middle" ? &ticking.ctl : &quiet.ctl);
    }
    auto* tick1 = anims[1]->gameObject().AddComponent<TriggerOther>();
    tick1->other = anims[0];
    tick1->frame = &frame;
    // A second receiver on the middle object, for the last animator.
    auto* tick2 = anims[1]->gameObject().AddComponent<TriggerOther>();
    tick2->other = anims[2];
    tick2->frame = &frame;
    int firstPunch = -1, lastPunch = -1;
    for (frame = 0; frame < 200 && (firstPunch < 0 || lastPunch < 0); ++frame) {
        Engine::Frame(0.02f);
        if (firstPunch < 0 && anims[0]->IsInState("Punch")) firstPunch = frame;
        if (lastPunch < 0 && anims[2]->IsInState("Punch")) lastPunch = frame;
    }
    ASSERT_GE(tick1->frameOfTick, 0) << "the middle animator's event came";
    EXPECT_EQ(lastPunch, tick1->frameOfTick) << "later in the pass: the same frame";
    EXPECT_EQ(firstPunch, tick1->frameOfTick + 1) << "earlier in the pass: the next frame";
    // Both show the time of a frame-by-frame animator: the last two steps into Punch, the first one.
    EXPECT_EQ(anims[2]->stateTime(), 0.02f + 0.02f);
    EXPECT_EQ(anims[0]->stateTime(), 0.02f);
}

TEST_F(AnimatorTest, IdleAnimatorsDisabledEnabledOrDestroyedWhileOutOfThePass) {
    IdleRig rig(false);
    constexpr float dt = 0.02f;
    std::vector<Animator*> anims;
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = SceneObject::Create("Idler" + std::to_string(i));
        anims.push_back(o->AddComponent<Animator>());
        anims.back()->SetController(&rig.ctl);
    }
    float hand = 0;
    for (int i = 0; i < 30; ++i) Engine::Frame(dt), hand += dt;
    // Disabled, then enabled again: it starts over, its old time forgotten.
    anims[0]->SetEnabled(false);
    for (int i = 0; i < 10; ++i) Engine::Frame(dt), hand += dt;
    EXPECT_EQ(anims[0]->stateTime(), 0.0f);
    anims[0]->SetEnabled(true);
    float restarted = 0;
    for (int i = 0; i < 20; ++i) Engine::Frame(dt), hand += dt, restarted += dt;
    EXPECT_EQ(anims[0]->stateTime(), restarted);
    // Its object deactivated and activated: the same.
    anims[1]->gameObject().SetActive(false);
    Engine::Frame(dt), hand += dt;
    anims[1]->gameObject().SetActive(true);
    float reactivated = 0;
    for (int i = 0; i < 20; ++i) Engine::Frame(dt), hand += dt, reactivated += dt;
    EXPECT_EQ(anims[1]->stateTime(), reactivated);
    // Destroyed while out of the pass: the frames after run on without it (ASan sees any call
    // through it), the others keep their time.
    Destroy(&anims[2]->gameObject());
    Ref<Animator> gone(anims[2]);
    for (int i = 0; i < 200; ++i) Engine::Frame(dt);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(anims[0]->IsInState("Idle"));
    // A trigger after all that still punches on the next frame.
    anims[0]->SetTrigger("go");
    Engine::Frame(dt);
    EXPECT_TRUE(anims[0]->IsInState("Punch"));
    EXPECT_EQ(anims[0]->stateTime(), dt);
}
