/*
 * Drives a countdown timer frame by frame and checks which callbacks it makes. The fixture takes
 * the timer that TimerManager attaches to a fresh object, and Start wires both callbacks to one
 * list, so a test can compare their order as plain strings. Time advances solely through Frame,
 * which makes the results independent of the wall clock. Starting a countdown may itself call back
 * before a frame has run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"
#include "timing/TimerBehaviour.h"
#include "timing/TimerManager.h"

using namespace platform;

namespace {

class TimerBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Time::SetMaximumDeltaTime(10.0f);  // frames longer than a second must not be clamped
        go = SceneObject::Create("clock");
        timer = TimerManager::GetTimer(*go);
    }
    void TearDown() override { Engine::Reset(); }

    // The callbacks capture this, so the timer must not outlive the fixture's event list; TearDown
    // resets the engine while the list still exists.
    void Start(uint32_t seconds) {
        timer->StartTimer(
            seconds, [this](uint32_t left) { events.push_back("tick " + std::to_string(left)); },
            [this] { events.push_back("end"); });
    }
    static void Frame(double seconds) { Engine::Frame(seconds); }

    SceneObject* go = nullptr;
    TimerBehaviour* timer = nullptr;
    std::vector<std::string> events;
};

TEST_F(TimerBehaviourTest, CountsDownAndEndsInsteadOfTickingZero) {
    Start(3);
    EXPECT_EQ(events, (std::vector<std::string>{"tick 3"}));
    EXPECT_TRUE(timer->IsTimerRunning());
    Frame(0.6);  // 600
    Frame(0.6);  // 1200 -> second counted, 200 carried
    EXPECT_EQ(events.back(), "tick 2");
    Frame(0.6);  // 800
    Frame(0.6);  // 1400 -> counted, 400 carried
    // The carried 400 ms plus 700 ms makes 1100 ms. This takes the count from 1 to 0, and reaching
    // 0 calls the end callback in place of a "tick 0".
    Frame(0.7);  // 1100 -> counted: the end
    EXPECT_EQ(events, (std::vector<std::string>{"tick 3", "tick 2", "tick 1", "end"}));
    EXPECT_FALSE(timer->IsTimerRunning());
    EXPECT_EQ(timer->GetSeconds(), 0u);
    Frame(5);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(TimerBehaviourTest, ZeroSecondsEndsAtOnce) {
    Start(0);
    EXPECT_EQ(events, (std::vector<std::string>{"end"}));
    EXPECT_FALSE(timer->IsTimerRunning());
}

TEST_F(TimerBehaviourTest, FrameLengthsAndWhatTheyCount) {
    struct Case {
        std::vector<double> frames;
        uint32_t leftAfter;
        float carried;  // milliseconds
    };
    const std::vector<Case> cases = {
        {{1.0}, 10, 1000},       // exactly 1000 ms counts nothing
        {{1.0, 0.001}, 9, 1},    // the next frame with any time counts it
        {{2.5}, 9, 1500},        // one second per frame at most; the rest carries
        {{2.5, 0.001}, 8, 501},  // ... so the next frame counts the next
        {{0.25, 0.25, 0.25}, 10, 750},
    };
    for (const Case& c : cases) {
        // The same timer serves each row, so the restart has to clear the carried time: the 1000
        // ms left by the first row would otherwise shift the second.
        Start(10);
        for (double f : c.frames) Frame(f);
        EXPECT_EQ(timer->GetCurrentTime(), c.leftAfter);
        EXPECT_NEAR(timer->TimeActive(), c.carried, 0.01f);
    }
}

TEST_F(TimerBehaviourTest, StopCallsNothingAndKeepsTheSeconds) {
    Start(5);
    Frame(0.6);
    Frame(0.6);
    // The two frames made 1200 ms, so one second was counted and 4 of the 5 remain when the timer
    // stops.
    timer->StopTimer();
    events.clear();
    Frame(3);
    Frame(3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(timer->GetSeconds(), 4u);
    EXPECT_FALSE(timer->IsTimerRunning());
}

TEST_F(TimerBehaviourTest, DisablingEndsTheCountdownForGood) {
    Start(5);
    timer->SetEnabled(false);
    timer->SetEnabled(true);
    events.clear();
    Frame(3);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(timer->IsTimerRunning());
}

TEST_F(TimerBehaviourTest, TimeText) {
    struct Case {
        uint32_t seconds;
        const char* text;
    };
    // Whole seconds are padded to two digits but not cut, so 120 keeps all three. The callbacks
    // are null, also for 0 seconds, where the end comes at once.
    for (const Case& c : {Case{5, "05.00"}, Case{120, "120.00"}, Case{0, "00.00"}, Case{10, "10.00"}}) {
        timer->StartTimer(c.seconds, nullptr, nullptr);
        EXPECT_EQ(timer->GetCurrentTimeString(), c.text);
    }
}

TEST_F(TimerBehaviourTest, EndCallbackMayRestartTheCountdown) {
    // The end callback replaces the stored callables while it runs (ASan checks the old one stays alive).
    int rounds = 0;
    std::function<void()> again;
    // The lambda passes itself on by name, which is why it is declared first and assigned
    // afterwards. One start plus two restarts gives three rounds; the last two frames show that no
    // fourth follows.
    again = [&] {
        if (++rounds < 3)
            timer->StartTimer(
                1, [](uint32_t) {}, again);
    };
    timer->StartTimer(
        1, [](uint32_t) {}, again);
    for (int i = 0; i < 5; ++i) Frame(1.5);
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(timer->IsTimerRunning());
}

TEST_F(TimerBehaviourTest, DestroyedStopwatchDropsItsCallbacks) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    timer->StartTimer(
        3, [token](uint32_t) {}, [token] {});
    // After this the callbacks stored in the timer are the token's remaining owners, so the weak
    // pointer expires only if destroying the timer frees both.
    token.reset();
    DestroyImmediate(timer);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
