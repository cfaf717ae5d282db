/*
 * Checks the easing curves as plain functions, then drives tweens and sequences through simulated
 * engine frames and compares the animated values, callbacks and handles with hand-computed
 * results. The curve tests need no engine. The service tests share a fixture that resets the
 * engine around every test, since tweens live in one global service that moves on when a frame is
 * run. A typical test builds a tween over a transform or over captured locals, runs an exact
 * number of frames to a chosen moment, checks the state there, and then runs past the end to see
 * that nothing further happens. Many callbacks hold references to locals, so those locals have to
 * outlive the frames that are run.
 */
#include "tween/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"
#include "scene/Transform.h"

using namespace platform;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance is for world positions that pass through a parent: with the parent at x = 100, a
// world x of 1 is stored as -99 and added back, so exact equality is too much to ask.
bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; }

// Gives a tween something to write to that dies with its scene object, so that a setter running
// after the destruction would touch freed state.
struct Counter : Component {
    float value = 0;
};

// ---- easing curves -------------------------------------------------------------------------------

struct EaseFamily {
    const char* name;
    Ease in, out, inOut;
    bool inOutIsHalvedIn;  // InOut(t) == In(2t) / 2 below the middle (not for Back and Elastic)
};

// Unset and Linear have no in, out and in-out forms, so they are absent here and a test that wants
// them adds them itself. Back is marked false because its InOut form uses a larger overshoot
// constant than its In form, and Elastic because its InOut form uses a different period.
const EaseFamily kFamilies[] = {
    {"Sine", Ease::InSine, Ease::OutSine, Ease::InOutSine, true},
    {"Quad", Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, true},
    {"Cubic", Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, true},
    {"Quart", Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, true},
    {"Quint", Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, true},
    {"Expo", Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, true},
    {"Circ", Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, true},
    {"Elastic", Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, false},
    {"Back", Ease::InBack, Ease::OutBack, Ease::InOutBack, false},
    {"Bounce", Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, true},
};

// The end values are compared exactly because a finished tween must land on its target, not close
// to it. The points just inside the ends catch a curve that special-cases 0 and 1 but jumps right
// beside them.
TEST(EaseTest, EveryCurveRunsFromZeroToOneWithoutJumpsAtTheEnds) {
    std::vector<Ease> all{Ease::Unset, Ease::Linear};
    for (const auto& f : kFamilies) all.insert(all.end(), {f.in, f.out, f.inOut});
    for (Ease e : all) {
        SCOPED_TRACE(int(e));
        EXPECT_EQ(Evaluate(e, 0), 0.0f);
        EXPECT_EQ(Evaluate(e, 1), 1.0f);
        // The 0.01 margin is needed by steep curves. OutCirc rises vertically at 0: at t = 1e-6 it
        // is already sqrt(2e-6), about 0.0014.
        EXPECT_NEAR(Evaluate(e, 1e-6f), 0.0f, 0.01f);
        EXPECT_NEAR(Evaluate(e, 1 - 1e-6f), 1.0f, 0.01f);
        // InOutCirc is the tight case, being vertical in the middle. At 1e-5 on either side it is
        // about 0.0032 away from 0.5, so the two samples differ by about 0.0063, still below 0.01.
        EXPECT_NEAR(Evaluate(e, 0.5f - 1e-5f), Evaluate(e, 0.5f + 1e-5f), 0.01f)
            << "InOut curves join in the middle";
        EXPECT_EQ(Evaluate(e, -0.5f), 0.0f) << "clamped below";
        EXPECT_EQ(Evaluate(e, 1.5f), 1.0f) << "clamped above";
    }
}

TEST(EaseTest, OutIsInMirroredAndInOutIsHalvedIn) {
    for (const auto& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // Starts at 1 and stops at 19 because the ends are covered by the exact checks above; t
        // runs from 0.05 to 0.95.
        for (int i = 1; i < 20; ++i) {
            float t = i / 20.0f;
            EXPECT_NEAR(Evaluate(f.out, t), 1 - Evaluate(f.in, 1 - t), 1e-5f) << "t = " << t;
            // With t below 0.5, 2t stays inside the curve's range. The second check uses the same
            // t to cover the upper half through 1 - t, so t = 0.1 also tests 0.9.
            if (f.inOutIsHalvedIn && t < 0.5f) {
                EXPECT_NEAR(Evaluate(f.inOut, t), Evaluate(f.in, 2 * t) / 2, 1e-5f) << "t = " << t;
                EXPECT_NEAR(Evaluate(f.inOut, 1 - t), 1 - Evaluate(f.in, 2 * t) / 2, 1e-5f) << "t = " << t;
            }
        }
    }
}

// The symmetry test would still pass if a whole family had the wrong shape, so this one pins
// absolute values.
TEST(EaseTest, MidpointsMatchTheClosedForms) {
    // c1 is the overshoot of InBack and OutBack, c2 the enlarged one of InOutBack, and c5 the
    // angular factor of InOutElastic. They are doubles so that the expected values carry no float
    // rounding of their own.
    const double c1 = 1.70158, c2 = c1 * 1.525, c5 = 2 * kPi / 4.5;
    struct Case {
        Ease e;
        float t;
        double expected;
    };
    // The sample points are chosen to hit different branches. The four OutBounce rows fall into
    // its four arcs, which meet at 1/2.75, 2/2.75 and 2.5/2.75; the first gives 7.5625 * 0.2 * 0.2
    // = 0.3025. The InOut families sampled on both sides of 0.5 check both halves: InOutQuad at
    // 0.8 is 1 - (2 - 1.6)^2 / 2 = 0.92.
    const Case cases[] = {
        {Ease::Linear, 0.37f, 0.37},
        {Ease::Unset, 0.3f, 0.51},  // the default is OutQuad
        {Ease::InSine, 0.3f, 1 - std::cos(0.3 * kPi / 2)},
        {Ease::OutSine, 0.3f, std::sin(0.3 * kPi / 2)},
        {Ease::InOutSine, 0.3f, (1 - std::cos(0.3 * kPi)) / 2},
        {Ease::InQuad, 0.3f, 0.09},
        {Ease::OutQuad, 0.3f, 0.51},
        {Ease::InOutQuad, 0.3f, 0.18},
        {Ease::InOutQuad, 0.8f, 0.92},
        {Ease::InCubic, 0.5f, 0.125},
        {Ease::OutCubic, 0.5f, 0.875},
        {Ease::InOutCubic, 0.25f, 0.0625},
        {Ease::InOutCubic, 0.75f, 0.9375},
        {Ease::InQuart, 0.5f, 0.0625},
        {Ease::OutQuart, 0.5f, 0.9375},
        {Ease::InOutQuart, 0.25f, 0.03125},
        {Ease::InQuint, 0.5f, 0.03125},
        {Ease::OutQuint, 0.5f, 0.96875},
        {Ease::InOutQuint, 0.25f, 0.015625},
        {Ease::InExpo, 0.5f, 0.03125},
        {Ease::OutExpo, 0.5f, 0.96875},
        {Ease::InOutExpo, 0.25f, 0.015625},
        {Ease::InCirc, 0.6f, 0.2},
        {Ease::OutCirc, 0.4f, 0.8},
        {Ease::InOutCirc, 0.3f, 0.1},
        {Ease::InBack, 0.5f, (c1 + 1) * 0.125 - c1 * 0.25},
        {Ease::OutBack, 0.5f, 1 - (c1 + 1) * 0.125 + c1 * 0.25},
        {Ease::InOutBack, 0.25f, 0.25 * ((c2 + 1) * 0.5 - c2) / 2},
        {Ease::InElastic, 0.9f, -0.25},
        {Ease::OutElastic, 0.1f, 1.25},
        {Ease::InOutElastic, 0.25f, -(std::pow(2.0, -5.0) * std::sin((5 - 11.125) * c5)) / 2},
        {Ease::InOutElastic, 0.75f, std::pow(2.0, -5.0) * std::sin((15 - 11.125) * c5) / 2 + 1},
        {Ease::OutBounce, 0.2f, 0.3025},
        {Ease::OutBounce, 0.5f, 0.765625},
        {Ease::OutBounce, 0.8f, 0.94},
        {Ease::OutBounce, 0.95f, 0.98453125},
        {Ease::InBounce, 0.5f, 0.234375},
        {Ease::InOutBounce, 0.25f, 0.1171875},
        {Ease::InOutBounce, 0.75f, 0.8828125},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Evaluate(c.e, c.t), c.expected, 2e-5) << int(c.e) << " at " << c.t;
}

// ---- the service ---------------------------------------------------------------------------------

class TweenTest : public ::testing::Test {
protected:
    // Tweens left over from another test would change ActiveCount and the update order, so each
    // test starts from an empty service.
    void SetUp() override { Engine::Reset(); }
    // A test may end with tweens still active whose lambdas refer to its locals. Dropping them
    // here keeps a later frame from calling those lambdas.
    void TearDown() override { Engine::Reset(); }

    // The default step makes durations easy to count: 30 frames are 0.5 s and 6 frames are 0.1 s.
    // The step is real time; with a time scale of 0, only tweens on unscaled time advance.
    static void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) Engine::Frame(dt);
    }
    // The returned Ref notices when its object is destroyed; using it after that raises
    // MissingReferenceException, which a later test relies on.
    static Ref<Transform> NewTransform(const char* name = "x") {
        return Ref(&SceneObject::Create(name)->transform());
    }
};

// Splits one second into 30 + 29 + 1 frames, so that completing a frame early or late fails the
// test.
TEST_F(TweenTest, MoveReachesItsEndExactlyAtItsDurationWithTheDefaultEase) {
    Ref<Transform> t = NewTransform();
    int completed = 0, killed = 0;
    Tween tw = Tweens::Move(t, {10, 0, -4}, 1.0f).OnComplete([&] { ++completed; }).OnKill([&] { ++killed; });
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    EXPECT_FLOAT_EQ(tw.Duration(), 1.0f);
    // Half of the duration gives 1 - 0.5 * 0.5 = 0.75 with out-quad, so x is 7.5 and z is -3.
    Frames(30);
    EXPECT_NEAR(t->position().x, 7.5f, 1e-3f) << "out-quad is at 0.75 halfway";
    EXPECT_NEAR(t->position().z, -3.0f, 1e-3f);
    // After 59 of 60 frames the curve is at 1 - (1/60)^2, about 0.9997, so x is still just short
    // of 10.
    Frames(29);
    EXPECT_LT(t->position().x, 10.0f);
    EXPECT_EQ(completed, 0);
    Frames(1);
    // Exact equality holds only if the last step writes the end value itself: sixty additions of
    // 1/60 need not sum to exactly 1.
    EXPECT_EQ(t->position(), (Vector3{10, 0, -4}));
    EXPECT_EQ(completed, 1);
    // OnKill also fires when a tween ends by completing, not only after an explicit Kill.
    EXPECT_EQ(killed, 1);
    EXPECT_FALSE(tw);
    EXPECT_FALSE(tw.IsPlaying());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // Moves the transform away from the end value, so that a tween still writing would be seen.
    t->SetPosition({1, 2, 3});
    Frames(10);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(t->position(), (Vector3{1, 2, 3})) << "a finished tween leaves the value alone";
}

// The cases run one after another on the same transform, so each starts where the previous one
// left off. The targets are picked so that no case has already reached its own when it begins.
TEST_F(TweenTest, EachPropertyReachesItsTarget) {
    SceneObject* parentObj = SceneObject::Create("parent");
    // The offset parent separates world from local coordinates: a Move to world x = 1 must give
    // local x = 1 - 100 = -99. Without it, Move and LocalMove could be swapped unnoticed.
    parentObj->transform().SetPosition({100, 0, 0});
    SceneObject* ui = SceneObject::CreateUI("ui");
    // The cast gives null if the UI object has no RectTransform, and the assertion below then
    // stops the test before any case uses it.
    Ref<RectTransform> rect(dynamic_cast<RectTransform*>(&ui->transform()));
    ASSERT_TRUE(rect);
    Ref<Transform> t = NewTransform();
    t->SetParent(&parentObj->transform(), false);
    float value = 0;
    Vector2 v2{};
    Color color = Color::black();

    struct Case {
        const char* name;
        // Building the tween is deferred until the case's turn; built in the table, all of them
        // would run at once and fight over the same transform.
        std::function<Tween()> make;
        // Exact comparison is used where the setter's value is read back directly, Near or an
        // angle where a parent or a quaternion conversion adds rounding.
        std::function<bool()> reached;
    };
    const Quaternion turned = Quaternion::Euler(30, 60, 0);
    const Case cases[] = {
        {"Move",
         [&] {
             return Tweens::Move(t, {1, 2, 3}, 0.5f);
         },
         [&] {
             return Near(t->position(), {1, 2, 3}) && Near(t->localPosition(), {-99, 2, 3});
         }},
        {"LocalMove",
         [&] {
             return Tweens::LocalMove(t, {1, 2, 3}, 0.5f);
         },
         [&] {
             return t->localPosition() == Vector3{1, 2, 3};
         }},
        {"MoveZ", [&] { return Tweens::MoveZ(t, 7, 0.5f); }, [&] { return t->position().z == 7; }},
        {"Rotate", [&] { return Tweens::Rotate(t, turned, 0.5f); },
         [&] { return Quaternion::Angle(t->rotation(), turned) < 0.05f; }},
        {"LocalRotate euler",
         [&] {
             return Tweens::LocalRotate(t, Vector3{0, 90, 0}, 0.5f);
         },
         [&] { return Quaternion::Angle(t->localRotation(), Quaternion::Euler(0, 90, 0)) < 0.05f; }},
        {"Scale", [&] { return Tweens::Scale(t, 2.5f, 0.5f); },
         [&] {
             return t->localScale() == Vector3{2.5f, 2.5f, 2.5f};
         }},
        {"AnchorPos",
         [&] {
             return Tweens::AnchorPos(rect, {40, -142}, 0.5f);
         },
         [&] {
             return rect->anchoredPosition() == Vector2{40, -142};
         }},
        {"To float",
         [&] { return Tweens::To([&] { return value; }, [&](float x) { value = x; }, 3.0f, 0.5f); },
         [&] { return value == 3.0f; }},
        {"To Vector2",
         [&] {
             return Tweens::To([&] { return v2; }, [&](Vector2 x) { v2 = x; }, Vector2{5, 6}, 0.5f);
         },
         [&] {
             return v2 == Vector2{5, 6};
         }},
        {"To Color",
         [&] {
             return Tweens::To([&] { return color; }, [&](Color c) { color = c; }, Color(1, 0.5f, 0, 0),
                               0.5f);
         },
         [&] { return color == Color(1, 0.5f, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tween tw = c.make();
        // 15 frames are half of each tween's 0.5 s. The value must still be on its way, which
        // rules out a setter that jumps straight to the end.
        Frames(15);
        EXPECT_TRUE(tw.IsActive());
        EXPECT_FALSE(c.reached());
        Frames(15);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_TRUE(c.reached());
    }
}

// 350 degrees is the same heading as -10, so the short way from 10 covers 20 degrees and passes
// through 0 halfway. Interpolating the Euler angles as numbers would pass through 180 instead.
// Linear easing makes half the time half the angle.
TEST_F(TweenTest, RotationTakesTheShortWayRound) {
    Ref<Transform> t = NewTransform();
    t->SetRotation(Quaternion::Euler(0, 10, 0));
    Tweens::Rotate(t, Vector3{0, 350, 0}, 1.0f).SetEase(Ease::Linear);
    Frames(30);
    EXPECT_LT(Quaternion::Angle(t->rotation(), Quaternion::identity()), 0.1f)
        << "halfway from 10 to -10 is 0";
    Frames(30);
    EXPECT_LT(Quaternion::Angle(t->rotation(), Quaternion::Euler(0, 350, 0)), 0.05f);
}

// Stopping game time separates the two clocks: the pulse opts into unscaled time with
// SetUpdate(true), the second tween does not.
TEST_F(TweenTest, ClickPulseIsAnUnscaledYoyoBackAtOneAfterTwoTenths) {
    Ref<Transform> t = NewTransform();
    Time::SetTimeScale(0);
    int completed = 0;
    Tween pulse = Tweens::Scale(t, 1.2f, 0.1f).SetLoops(2, LoopType::Yoyo).SetUpdate(true).OnComplete([&] {
        ++completed;
    });
    float gameValue = 0;
    Tweens::To([&] { return gameValue; }, [&](float v) { gameValue = v; }, 1.0f, 0.1f);
    // Duration() counts the loops, 2 * 0.1 s, while Duration(false) gives the length of a single
    // loop.
    EXPECT_FLOAT_EQ(pulse.Duration(), 0.2f);
    EXPECT_FLOAT_EQ(pulse.Duration(false), 0.1f);
    // Six frames end exactly at the turning point. With Yoyo the value there is 1.2 from either
    // side, so it doesn't matter which loop the rounded time falls into.
    Frames(6);
    EXPECT_NEAR(t->localScale().x, 1.2f, 1e-4f);
    Frames(3);
    EXPECT_GT(t->localScale().x, 1.0f);
    EXPECT_LT(t->localScale().x, 1.2f);
    Frames(3);
    EXPECT_EQ(t->localScale(), Vector3::one());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(gameValue, 0.0f) << "a game-time tween stands still while the time scale is 0";
    // The game-time tween has lost nothing while standing still: it now needs its full 0.1 s, six
    // frames.
    Time::SetTimeScale(1);
    Frames(6);
    EXPECT_EQ(gameValue, 1.0f);
}

// At 0.6 s a tween with 0.5 s loops is 0.1 / 0.5 = 0.2 into its second loop. Restart therefore
// gives 0.2, Yoyo 1 - 0.2 = 0.8, and Incremental 1 + 0.2 = 1.2. After three loops Yoyo has
// finished on a forward pass at 1, and Incremental has added up to 3.
TEST_F(TweenTest, LoopTypesShapeTheSecondAndLaterLoops) {
    struct Case {
        LoopType type;
        float atSixTenths;  // 0.1 s into the second loop
        float atEnd;        // after three loops of 0.5 s
    };
    const Case cases[] = {
        {LoopType::Restart, 0.2f, 1.0f},
        {LoopType::Yoyo, 0.8f, 1.0f},
        {LoopType::Incremental, 1.2f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Clears the service between cases, because value is a new local on every pass and the
        // previous tween refers to the old one.
        Engine::Reset();
        float value = 0;
        int completed = 0;
        Tween tw = Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f)
                       .SetEase(Ease::Linear)
                       .SetLoops(3, c.type)
                       .OnComplete([&] { ++completed; });
        EXPECT_FLOAT_EQ(tw.Duration(), 1.5f);
        Frames(6, 0.1);
        EXPECT_NEAR(value, c.atSixTenths, 1e-4f);
        EXPECT_NEAR(tw.Elapsed(), 0.6f, 1e-4f);
        Frames(9, 0.1);
        EXPECT_FLOAT_EQ(value, c.atEnd);
        EXPECT_EQ(completed, 1);
    }
}

TEST_F(TweenTest, EndlessLoopsNeverCompleteUntilAskedTo) {
    Ref<Transform> hint = NewTransform();
    int completed = 0;
    Tween tw = Tweens::Scale(hint, 1.2f, 1.0f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++completed; });
    EXPECT_TRUE(std::isinf(tw.Duration()));
    // Both start outside the range of 1.0 to 1.2, so the first frame replaces them.
    float lo = 10, hi = 0;
    for (int i = 0; i < 600; ++i) {
        Frames(1);
        lo = std::min(lo, hint->localScale().x);
        hi = std::max(hi, hint->localScale().x);
    }
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(tw.IsPlaying());
    EXPECT_NEAR(lo, 1.0f, 1e-3f);
    EXPECT_NEAR(hi, 1.2f, 1e-3f);
    Frames(90);  // 11.5 s: half-way back in the twelfth loop
    tw.Complete();
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(tw);
    EXPECT_FLOAT_EQ(hint->localScale().x, 1.0f) << "completing ends the current (backward) loop";
}

// Covers both forms of Kill. Plain Kill leaves the value in place and fires just OnKill;
// Kill(true) writes the end value and fires OnComplete before OnKill.
TEST_F(TweenTest, KillStopsWhereItIsAndKillTrueJumpsToTheEnd) {
    struct Case {
        bool complete;
        bool reachesEnd;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.complete);
        Engine::Reset();
        Ref<Transform> t = NewTransform();
        std::vector<std::string> events;
        Tween tw = Tweens::LocalMove(t, {10, 0, 0}, 1.0f)
                       .OnComplete([&] { events.push_back("complete"); })
                       .OnKill([&] { events.push_back("kill"); });
        Frames(30);
        float mid = t->localPosition().x;
        tw.Kill(c.complete);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_EQ(events, c.reachesEnd ? (std::vector<std::string>{"complete", "kill"})
                                       : (std::vector<std::string>{"kill"}));
        EXPECT_FLOAT_EQ(t->localPosition().x, c.reachesEnd ? 10.0f : mid);
        // Repeats the calls on an ended handle and then runs past the original end at 1 s. Neither
        // may add an event or move the value.
        tw.Kill(c.complete);
        tw.Complete();
        Frames(60);
        EXPECT_EQ(events.size(), c.reachesEnd ? 2u : 1u) << "an ended tween ignores later calls";
        EXPECT_FLOAT_EQ(t->localPosition().x, c.reachesEnd ? 10.0f : mid);
    }
}

// Kill by target returns how many tweens it ended. The tween over a plain float has no target, so
// it has to survive along with the one on b.
TEST_F(TweenTest, KillByTargetTouchesOnlyThatTargetsTweens) {
    Ref<Transform> a = NewTransform("a"), b = NewTransform("b");
    int completedA = 0;
    Tweens::Move(a, {1, 0, 0}, 1).OnComplete([&] { ++completedA; });
    Tweens::Scale(a, 2.0f, 1).OnComplete([&] { ++completedA; });
    Tween other = Tweens::Move(b, {1, 0, 0}, 1);
    float free = 0;
    Tweens::To([&] { return free; }, [&](float v) { free = v; }, 1, 1);
    Frames(1);
    EXPECT_EQ(Tweens::Kill(a, true), 2);
    EXPECT_EQ(completedA, 2);
    EXPECT_EQ(a->position(), (Vector3{1, 0, 0}));
    EXPECT_EQ(a->localScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(Tweens::Kill(a), 0);
    EXPECT_TRUE(other.IsActive());
    // The remaining two are the tween on b and the one without a target.
    EXPECT_EQ(Tweens::ActiveCount(), 2);
    Tweens::KillAll();
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_FALSE(other);
}

// Once its target is destroyed, a tween ends without OnComplete, OnKill or a log entry. The 5 + 60
// frames go beyond the end times of everything created here, so a survivor would have had time to
// report.
TEST_F(TweenTest, DestroyedTargetDiesQuietly) {
    SceneObject* go = SceneObject::Create("dies");
    Counter* counter = go->AddComponent<Counter>();
    Ref<Transform> t(&go->transform());
    int calls = 0;
    auto count = [&] { ++calls; };
    // Passing count by value copies the lambda, but the copies share the calls variable through
    // its reference capture.
    Tweens::Move(t, {5, 5, 5}, 1).OnComplete(count).OnUpdate(count).OnKill(count);
    // The setter writes through a raw pointer: after the destruction it must never run again.
    Tweens::To([counter] { return counter->value; }, [counter](float v) { counter->value = v; }, 1, 1,
               Ref<Counter>(counter))
        .OnComplete(count);
    Sequence seq =
        Tweens::NewSequence().Append(Tweens::Scale(t, 3.0f, 0.5f)).AppendCallback(count).OnComplete(count);
    Frames(5);
    // Two plain tweens and one sequence. The Scale tween inside the sequence is not counted
    // separately.
    EXPECT_EQ(Tweens::ActiveCount(), 3);
    // Discards the OnUpdate calls of the first five frames, so that what follows is counted from
    // zero.
    calls = 0;
    LogCapture log;
    // Destroy only queues the object. The tweens update once more in the next frame before it
    // goes, which accounts for the single call expected below.
    Destroy(go);
    Frames(60);
    EXPECT_EQ(calls, 1) << "only the OnUpdate of the frame in which the destruction was still queued";
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_FALSE(seq) << "the sequence took its first tween's target";
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStartsRunning) {
    Ref<Transform> t = NewTransform();
    // Delayed: whatever the value is when the delay ends is the start.
    Tween delayed = Tweens::MoveX(t, 10, 1).SetDelay(0.5f).SetEase(Ease::Linear);
    Frames(15);
    EXPECT_EQ(t->position().x, 0.0f);
    // Time spent in the delay is not part of Elapsed.
    EXPECT_EQ(delayed.Elapsed(), 0.0f);
    t->SetPosition({6, 0, 0});
    // The first 15 frames use up the rest of the 0.5 s delay and the next 30 are half of the
    // tween: 6 + (10 - 6) / 2 = 8. A start value read at creation would give 5.
    Frames(15 + 30);
    EXPECT_NEAR(t->position().x, 8.0f, 1e-3f) << "halfway from 6 to 10";
    Frames(30);
    EXPECT_FALSE(delayed);

    // Chained from a completion: continues from where the first one left off.
    float v = 0;
    auto get = [&] { return v; };
    auto set = [&](float x) { v = x; };
    // Declared ahead of the callback that assigns it, so that the handle is still there for the
    // checks after the frames.
    Tween second;
    Tweens::To(get, set, 10, 0.5f).OnComplete([&] {
        second = Tweens::To(get, set, 20, 1.0f).SetEase(Ease::Linear);
    });
    Frames(30);
    EXPECT_EQ(v, 10.0f);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.Elapsed(), 0.0f) << "created during the update: first moves next frame";
    // Half of the second tween's 1 s, from 10 towards 20, gives 15.
    Frames(30);
    EXPECT_NEAR(v, 15.0f, 1e-3f);
}

// The frames while playing are 30 + 29 + 1, exactly 1 s. If any of the 60 paused frames counted,
// the tween would end too soon.
TEST_F(TweenTest, PauseHoldsTheTweenAndPlayResumesIt) {
    float v = 0;
    Tween tw = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1).SetEase(Ease::Linear);
    Frames(30);
    tw.Pause();
    EXPECT_TRUE(tw.IsActive());
    EXPECT_FALSE(tw.IsPlaying());
    float held = v;
    Frames(60);
    EXPECT_EQ(v, held);
    tw.Play();
    Frames(29);
    EXPECT_TRUE(tw.IsActive());
    Frames(1);
    EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(tw);
}

// Resulting timeline in seconds: a 0 to 1, b 0 to 0.5, d 0.25 to 0.75, the interval 1 to 1.5 with
// the callback at its end, and c appended at 1.5 but running from 1.75 to 2.25 because of its
// delay. Events must come in timeline order, which differs from the order of the calls that build
// it.
TEST_F(TweenTest, SequenceOrdersAppendJoinInsertIntervalAndCallbacks) {
    std::vector<std::pair<std::string, float>> events;  // name, game time
    auto mark = [&](const char* name) {
        // The name is captured by value because the returned lambda outlives the parameter, while
        // events must be shared by reference.
        return [&events, name] { events.emplace_back(name, Time::time()); };
    };
    float a = 0, b = 0, c = 0, d = 0;
    // The lambdas refer to the caller's float, not to a local of prop, so they stay valid after it
    // returns.
    auto prop = [](float& x, float to, float dur) {
        return Tweens::To([&x] { return x; }, [&x](float v) { x = v; }, to, dur).SetEase(Ease::Linear);
    };
    Sequence seq = Tweens::NewSequence();
    seq.Append(prop(a, 1, 1).OnComplete(mark("a")))
        .Join(prop(b, 1, 0.5f).OnComplete(mark("b")))
        .AppendInterval(0.5f)
        .AppendCallback(mark("callback"))
        .Append(prop(c, 1, 0.5f).SetDelay(0.25f).OnComplete(mark("c")))
        .Insert(0.25f, prop(d, 1, 0.5f).OnComplete(mark("d")))
        .InsertCallback(0.1f, mark("early"))
        .OnComplete(mark("sequence"));
    EXPECT_FLOAT_EQ(seq.Duration(), 2.25f);
    EXPECT_EQ(Tweens::ActiveCount(), 1) << "the sequence drives its tweens";
    Frames(5, 0.05);  // 0.25 s
    EXPECT_NEAR(a, 0.25f, 1e-4f);
    EXPECT_NEAR(b, 0.5f, 1e-4f);
    EXPECT_NEAR(d, 0.0f, 1e-4f);
    Frames(10, 0.05);  // 0.75 s
    EXPECT_NEAR(d, 1.0f, 1e-4f);
    // At 2 s, c has run for 0.25 of its 0.5 s.
    Frames(25, 0.05);  // 2 s
    EXPECT_NEAR(c, 0.5f, 1e-4f);
    Frames(10, 0.05);
    // The completion of c and that of the sequence share the time 2.25; the inner one must come
    // first.
    const std::vector<std::pair<const char*, float>> expected = {
        {"early", 0.1f},    {"b", 0.5f},  {"d", 0.75f},        {"a", 1.0f},
        {"callback", 1.5f}, {"c", 2.25f}, {"sequence", 2.25f},
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].first, expected[i].first);
        // A callback fires in the frame that reaches its time, so with rounding it can be recorded
        // one 0.05 s frame late; the margin allows just that.
        EXPECT_NEAR(events[i].second, expected[i].second, 0.051f) << expected[i].first;
    }
    EXPECT_FALSE(seq);
}

TEST_F(TweenTest, SequenceStepsReadTheirStartWhenReached) {
    // The screen pop: from 0.6 to 1.2 in 0.2 s, then to 1.0 in 0.3 s, on unscaled time.
    Ref<Transform> t = NewTransform();
    t->SetLocalScale({0.6f, 0.6f, 0.6f});
    Time::SetTimeScale(0);
    int finished = 0;
    // SetUpdate(true) on the sequence is enough to run both steps while the time scale is 0; the
    // steps don't set it themselves.
    Sequence seq = Tweens::NewSequence()
                       .Append(Tweens::Scale(t, 1.2f, 0.2f))
                       .Append(Tweens::Scale(t, 1.0f, 0.3f))
                       .SetUpdate(true)
                       .OnComplete([&] { ++finished; });
    // 0.2 s finish the first step and the remaining 0.15 s are half of the second. Out-quad gives
    // 1.2 - 0.2 * 0.75 = 1.05. Had the second step read its start when it was built, it would give
    // 0.6 + 0.4 * 0.75 = 0.9.
    Engine::Frame(0.35);  // one long frame: the first step must end before the second reads its start
    EXPECT_NEAR(t->localScale().x, 1.2f - 0.2f * 0.75f, 1e-4f) << "out-quad halfway from 1.2 towards 1.0";
    Frames(3, 0.05);
    EXPECT_EQ(t->localScale(), Vector3::one());
    EXPECT_EQ(finished, 1);
    Time::SetTimeScale(1);

    // A callback that moves the value before a later step starts: that step starts from it.
    float v = 0;
    Tweens::NewSequence()
        .Append(Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 0.5f))
        .AppendCallback([&] { v = 5; })
        .Append(Tweens::To([&] { return v; }, [&](float x) { v = x; }, 7, 0.5f).SetEase(Ease::Linear));
    // 0.75 s is halfway through the last step: from the 5 set by the callback towards 7, so 6.
    Frames(15, 0.05);
    EXPECT_NEAR(v, 6.0f, 1e-4f);
}

TEST_F(TweenTest, SequenceLoopsRestartOrYoyoItsTimeline) {
    struct Case {
        LoopType type;
        int callbacks;  // the callback at 0.5 s fires once per forward pass
        float atEnd;
    };
    for (const Case c : {Case{LoopType::Restart, 3, 1.0f}, Case{LoopType::Yoyo, 1, 0.0f}}) {
        SCOPED_TRACE(int(c.type));
        Engine::Reset();
        float v = 0;
        int fired = 0, completed = 0;
        Tween step = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1).SetEase(Ease::Linear);
        Sequence seq = Tweens::NewSequence()
                           .Append(step)
                           .InsertCallback(0.5f, [&] { ++fired; })
                           .SetLoops(c.type == LoopType::Yoyo ? 2 : 3, c.type)
                           .OnComplete([&] { ++completed; });
        Frames(12, 0.1);  // 0.2 s into the second loop
        // The 0.2 for Restart also shows that the step goes back to the start value it read first.
        // Reading it again would give 1, and the step would stand still from 1 to 1.
        EXPECT_NEAR(v, c.type == LoopType::Yoyo ? 0.8f : 0.2f, 1e-4f);
        // Takes the total to 3.2 s, beyond both the 3 s of Restart and the 2 s of Yoyo.
        Frames(20, 0.1);
        EXPECT_EQ(fired, c.callbacks);
        EXPECT_EQ(completed, 1);
        EXPECT_FLOAT_EQ(v, c.atEnd);
    }
}

// Killing with completion must play the rest of the timeline in order, not write all end values at
// once.
TEST_F(TweenTest, CompletingASequencePassesEverythingOnTheWay) {
    float a = 0, b = 0;
    std::vector<std::string> events;
    Sequence seq = Tweens::NewSequence()
                       .Append(Tweens::To([&] { return a; }, [&](float x) { a = x; }, 1, 1))
                       .AppendCallback([&] { events.push_back("callback"); })
                       .Append(Tweens::To([&] { return b; }, [&](float x) { b = a + x; }, 3, 1))
                       .OnComplete([&] { events.push_back("complete"); });
    Frames(3);
    seq.Kill(true);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 4.0f) << "the second step ran after the first had finished";
    EXPECT_EQ(events, (std::vector<std::string>{"callback", "complete"}));

    Engine::Reset();
    events.clear();
    Sequence stopped = Tweens::NewSequence()
                           .AppendInterval(1)
                           .AppendCallback([&] { events.push_back("callback"); })
                           .OnComplete([&] { events.push_back("complete"); });
    Frames(3);
    stopped.Kill();
    // 2 s is well past the callback at 1 s, so a plain Kill must have cancelled it.
    Frames(120);
    EXPECT_TRUE(events.empty());
}

TEST_F(TweenTest, SequenceIsFixedOnceItRuns) {
    Sequence seq = Tweens::NewSequence().AppendInterval(1);
    float v = 0;
    Tween running = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1);
    // One frame starts both the sequence and the tween; from then on the sequence refuses changes
    // and the tween can't be adopted.
    Frames(1);
    LogCapture log;
    seq.AppendInterval(5);
    seq.Append(Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    // The refused interval would have made it 6 s.
    EXPECT_FLOAT_EQ(seq.Duration(), 1.0f);
    Sequence other = Tweens::NewSequence();
    other.Append(running);
    other.Append(other);
    EXPECT_EQ(log.Count(LogLevel::Warning), 4u) << "a running tween, and a sequence into itself";
    // Both refused additions leave the sequence empty, and the running tween goes on by itself.
    EXPECT_FLOAT_EQ(other.Duration(), 0.0f);
    EXPECT_TRUE(running.IsPlaying());
}

// An exception in one callback must not stop the other callbacks of the same tween, the other
// tweens or the sequence.
TEST_F(TweenTest, ThrowingCallbackIsLoggedAndTheServiceCarriesOn) {
    LogCapture log;
    int done = 0, updates = 0;
    float a = 0, b = 0;
    Tweens::To([&] { return a; }, [&](float x) { a = x; }, 1, 0.1f)
        .OnUpdate([&] {
            ++updates;
            throw std::runtime_error("update boom");
        })
        .OnComplete([] { throw std::runtime_error("complete boom"); })
        .OnKill([&] { ++done; });
    Tweens::To([&] { return b; }, [&](float x) { b = x; }, 1, 0.1f).OnComplete([&] { ++done; });
    Tweens::NewSequence()
        .AppendCallback([] { throw std::logic_error("sequence boom"); })
        .AppendInterval(0.1f)
        .OnComplete([&] { ++done; });
    Frames(6);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    // One from the OnKill of the first tween, which still fires after its OnComplete has thrown,
    // one from the second tween and one from the sequence.
    EXPECT_EQ(done, 3);
    EXPECT_EQ(updates, 6);
    // Six from OnUpdate, one for each frame, one from OnComplete and one from the sequence
    // callback.
    EXPECT_EQ(log.Count(LogLevel::Error), 8u);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "complete boom"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "sequence boom"));

    // A setter that throws is logged once and its tween ends.
    log.Clear();
    Ref<Transform> gone = NewTransform();
    // DestroyImmediate takes effect at once, so the Ref is already dead when the tween below first
    // calls its setter.
    DestroyImmediate(&gone->gameObject());
    log.Clear();
    // The getter works and the setter throws. Three frames with a single error show that the tween
    // ended at the first throw instead of failing again in each frame.
    Tween broken = Tweens::To([] { return 0.0f; }, [gone](float v) { gone->SetPosition({v, 0, 0}); }, 1, 1);
    Frames(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "MissingReferenceException"));
    EXPECT_FALSE(broken);
}

// ta is created first and so runs before tb in each pass, which is why a Kill from its OnUpdate
// keeps tb from running in that same frame.
TEST_F(TweenTest, CallbacksMayKillAndCreateTweensDuringTheUpdate) {
    float a = 0, b = 0, c = 0;
    int bUpdates = 0, bKills = 0, aKills = 0, cCompleted = 0;
    // The handles are declared before the tweens because the lambdas capture them by reference,
    // and tc gets its tween only during the update.
    Tween tb;
    Tween tc;
    Tween ta =
        Tweens::To([&] { return a; }, [&](float x) { a = x; }, 1, 0.5f)
            .OnUpdate([&] {
                // Testing tb makes this happen once: after the Kill the handle is false, and tc is
                // not created again.
                if (a > 0.5f && tb) {
                    tb.Kill();
                    tc = Tweens::To([&] { return c; }, [&](float x) { c = x; }, 1, 0.5f).OnComplete([&] {
                        ++cCompleted;
                    });
                }
            })
            .OnComplete([&] {
                ta.Kill();          // killing itself from its own completion
                ta = Tween();       // and dropping the last handle to it
                Tweens::KillAll();  // and everything else
            })
            .OnKill([&] { ++aKills; });
    tb = Tweens::To([&] { return b; }, [&](float x) { b = x; }, 1, 1)
             .OnUpdate([&] { ++bUpdates; })
             .OnKill([&] { ++bKills; });
    // Out-quad over 30 frames gives about 0.462 after 8 frames and 0.51 after 9.
    Frames(9);  // a passes 0.5 in the ninth frame
    EXPECT_FALSE(tb);
    EXPECT_EQ(bKills, 1);
    EXPECT_EQ(bUpdates, 8) << "killed earlier in the pass, b did not run in that frame";
    ASSERT_TRUE(tc);
    EXPECT_EQ(c, 0.0f) << "created during the update: first moves next frame";
    Frames(1);
    EXPECT_EQ(bUpdates, 8);
    EXPECT_GT(c, 0.0f);
    // ta completes in frame 30 and kills tc there. Left alone, tc would have completed in frame
    // 39, within the 40 frames run in total, so a missed kill would show in cCompleted.
    Frames(30);
    // Three things could end ta: its completion, its own Kill and KillAll. OnKill must still fire
    // only once.
    EXPECT_EQ(aKills, 1);
    EXPECT_FALSE(tc) << "killed by KillAll from the completion callback";
    EXPECT_EQ(cCompleted, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// The second callback sits at the same time, 0, as the one that kills, so the sequence must stop
// in the middle of a frame and not just before the next one. The 90 frames also pass the later
// callback at 1 s.
TEST_F(TweenTest, SequenceCallbackMayKillItsOwnSequence) {
    int after = 0;
    Sequence seq = Tweens::NewSequence();
    seq.AppendCallback([&] { seq.Kill(); })
        .AppendCallback([&] { ++after; })
        .AppendInterval(1)
        .AppendCallback([&] { ++after; })
        .OnComplete([&] { ++after; });
    Frames(90);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(seq);
}

// Reset ends tweens without completing them. The new tween then shows that the service is updated
// by engine frames again after a reset.
TEST_F(TweenTest, ResetDropsEveryTweenAndTheServiceHooksInAgain) {
    float v = 0;
    int completed = 0;
    Tween old = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1).OnComplete([&] { ++completed; });
    Frames(1);
    Engine::Reset();
    EXPECT_FALSE(old);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    float w = 0;
    Tweens::To([&] { return w; }, [&](float x) { w = x; }, 1, 0.5f);
    Frames(30);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(completed, 0);
    // Only one frame ran before the reset, so a value of 1 would mean that the old tween had kept
    // running or had been completed.
    EXPECT_LT(v, 1.0f);
}

// A shared_ptr serves as a probe: its use count tells how many callables are still stored.
TEST_F(TweenTest, EndedTweensDropTheirCallablesSoSelfCapturesDoNotLeak) {
    auto token = std::make_shared<int>(0);
    float v = 0;
    Tween finite = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 0.1f);
    finite.OnUpdate([finite, token] {});  // the tween's own handle inside its callable: a cycle until it ends
    Tween endless = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 0.1f).SetLoops(-1);
    // The endless tween never ends by itself, so its cycle lasts until the reset at the end.
    endless.OnKill([endless, token] {});
    Sequence seq = Tweens::NewSequence();
    seq.AppendCallback([seq, token] {}).AppendInterval(1);
    // The local token plus one copy in each of the three callables.
    EXPECT_EQ(token.use_count(), 4);
    // Ten frames exceed the 0.1 s of the finite tween but not the 1 s of the sequence, so a single
    // copy goes.
    Frames(10);
    EXPECT_FALSE(finite);
    EXPECT_EQ(token.use_count(), 3);
    seq.Kill();
    EXPECT_EQ(token.use_count(), 2);
    Engine::Reset();
    EXPECT_EQ(token.use_count(), 1);
}

// FAIL() inside the callbacks turns any call of them into a test failure. Each setter must also
// return a usable handle, or the chains would break.
TEST_F(TweenTest, EmptyHandlesDoNothing) {
    Tween none;
    none.SetEase(Ease::InBack).SetLoops(3).SetDelay(1).OnComplete([] { FAIL(); });
    none.Kill(true);
    none.Complete();
    none.Play();
    EXPECT_FALSE(none);
    EXPECT_EQ(none.Duration(), 0.0f);
    Sequence seq;
    seq.Append(none).AppendInterval(1).AppendCallback([] { FAIL(); });
    EXPECT_FALSE(seq);
    // Appending an empty handle adds neither a step nor time, so the interval alone makes up the
    // 0.25 s, and 20 frames are enough to finish it.
    Sequence real = Tweens::NewSequence().Append(none).AppendInterval(0.25f);
    EXPECT_FLOAT_EQ(real.Duration(), 0.25f);
    Frames(20);
    EXPECT_FALSE(real);
}

}  // namespace
