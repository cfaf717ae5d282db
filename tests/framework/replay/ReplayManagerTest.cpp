// The replay manager's clock, modes, lists and per-step algorithm.
#include <string>
#include <vector>

#include "framework/replay/ReplayFixture.h"

using namespace replaytest;

namespace {

/// What the manager raised, in order: "start", "rec <t>", "show <t>", "finish".
struct Journal {
    // Entries are bare words without a time; the times go to shown and recorded. Some tests clear
    // only this list, so its entries need not match those two one for one.
    std::vector<std::string> lines;
    std::vector<float> shown, recorded;
    int starts = 0, finishes = 0;

    // The handlers capture this and are not removed again, so a journal must stay where it is and
    // outlive each later event the manager raises.
    void Attach(ReplayManager& m) {
        m.OnReplayStart.Add([this] {
            ++starts;
            lines.push_back("start");
        });
        m.OnRecordingEvent.Add([this](float t) {
            recorded.push_back(t);
            lines.push_back("rec");
        });
        m.OnReplayTimeChange.Add([this](float t) {
            shown.push_back(t);
            lines.push_back("show");
        });
    }
    // Each callback handed out counts into the same finishes, so a test that starts playback twice
    // sees the total over both runs.
    std::function<void()> Finish() {
        return [this] {
            ++finishes;
            lines.push_back("finish");
        };
    }
};

using ManagerSteps = ReplayTest;

// Exists has to be asked before Ins, because Ins creates the manager; SetUp's engine reset is what
// makes the first answer false.
TEST_F(ManagerSteps, TheFirstAccessCreatesItOnAnObjectOfItsOwn) {
    EXPECT_FALSE(ReplayManager::Exists());
    ReplayManager& m = ReplayManager::Ins();
    EXPECT_EQ(m.gameObject().name(), "[Replay.ReplayManager]");
    EXPECT_EQ(&ReplayManager::Ins(), &m);
    EXPECT_FALSE(m.isRecording);
    EXPECT_FALSE(m.isPlaying);
    EXPECT_EQ(m.GetCurrentTime(), 0);
}

// SetCursor raises the time list without any recording, which makes it the shortest way to observe
// call order.
TEST_F(ManagerSteps, ListsCallTheirMembersInTheOrderAdded) {
    ReplayManager& m = Manager();
    std::string order;
    m.OnReplayTimeChange.Add([&](float) { order += "a"; });
    m.OnReplayTimeChange.Add([&](float) { order += "b"; });
    m.OnReplayTimeChange.Add([&](float) { order += "c"; });
    m.SetCursor(1);
    EXPECT_EQ(order, "abc");
}

TEST_F(ManagerSteps, RecordingRaisesTheSampleTimeOncePerStepAndNothingElse) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    // Starting away from clock 0 makes the sample time differ from the game clock, so a missing
    // subtraction of the start time would show in the check against 0.1 below.
    Frames(5);  // game clock at 0.1
    m.StartReplay();
    EXPECT_TRUE(m.isRecording);
    EXPECT_FALSE(m.isPlaying);
    int steps = 0;
    auto* probe = SceneObject::Create("Probe");
    struct Counter : Behaviour {
        int* n;
        void FixedUpdate() override { ++*n; }
    };
    // n has no initial value and FixedUpdate writes through it, so it must be set before the next
    // frame runs.
    probe->AddComponent<Counter>()->n = &steps;
    Frames(10);
    // The probe counts physics steps independently of the manager. The lower bound of 9 keeps the
    // equality from passing with both counts at zero.
    EXPECT_EQ(int(j.recorded.size()), steps);
    EXPECT_GE(steps, 9);
    EXPECT_TRUE(j.shown.empty());
    for (std::size_t i = 1; i < j.recorded.size(); ++i) EXPECT_GT(j.recorded[i], j.recorded[i - 1]);
    // The sample time is the step's game-clock time less the start time.
    EXPECT_NEAR(j.recorded.back(), Time::time() - 0.1f, 1e-4f);
    EXPECT_EQ(m.GetCurrentTime(), j.recorded.back());
}

TEST_F(ManagerSteps, ATwoSecondRecordingPlaysInAboutAHundredStepsAndEndsWithTheFinishThenTheLastPose) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();  // game clock 0
    Frames(100);      // 2 s of 0.02 s frames
    m.StopReplay();
    ASSERT_EQ(m.Length(), 2.0f);
    j.lines.clear();
    m.PlayReplay(j.Finish());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"start"})) << "no pose in PlayReplay itself";
    j.lines.clear();
    int steps = 0;
    // The cap of 200 ends the loop if playback never stops. Playback advances by the step length
    // alone, which is why 0 can be passed as the game clock.
    while (m.isPlaying && steps < 200) {
        m.Step(0, 0.02f);
        ++steps;
    }
    // 2 s / 0.02 s is 100 steps, but summing 0.02f rounds each time, so the end may be reached one
    // step early or late.
    EXPECT_GE(steps, 99);
    EXPECT_LE(steps, 101);
    ASSERT_EQ(j.finishes, 1);
    // The finish callback, then in the same step the final pose at exactly 2 s.
    ASSERT_GE(j.lines.size(), 2u);
    EXPECT_EQ(j.lines[j.lines.size() - 2], "finish");
    EXPECT_EQ(j.lines.back(), "show");
    EXPECT_EQ(j.shown.back(), 2.0f);
    EXPECT_EQ(int(j.shown.size()), steps);
    EXPECT_FLOAT_EQ(j.shown.front(), 0.02f) << "the first pose is one step after 0";
    // Nothing more once the end is reached.
    m.Step(0, 0.02f);
    EXPECT_EQ(int(j.shown.size()), steps);
    EXPECT_EQ(j.finishes, 1);
}

TEST_F(ManagerSteps, PlaybackRunsThroughThePhysicsStepsAtTheGameClocksPace) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(25);  // 0.5 s
    m.StopReplay();
    m.PlayReplay(j.Finish());
    // 40 frames cover 0.8 s, more than the 0.5 s recorded, so playback ends within them; the
    // surplus frames must add no poses, hence at most 26.
    Frames(40);
    EXPECT_EQ(j.finishes, 1);
    EXPECT_FALSE(m.isPlaying);
    EXPECT_EQ(j.shown.back(), m.Length());
    EXPECT_GE(j.shown.size(), 24u);
    EXPECT_LE(j.shown.size(), 26u);
}

TEST_F(ManagerSteps, APlayTimeLandingExactlyOnTheLengthEndsPlayback) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(25);  // the clock passes 0.5 in steps of 0.02; the length is what the clock says
    m.StopReplay();
    const float length = m.Length();
    m.PlayReplay(j.Finish());
    // Halving a float and adding the halves gives the same value back exactly, so the second step
    // lands on the length itself, not past it. An end test using "greater than" would leave
    // playback running here.
    m.Step(0, length / 2);
    EXPECT_TRUE(m.isPlaying);
    m.Step(0, length / 2);
    EXPECT_EQ(m.PlayTime(), length);
    EXPECT_FALSE(m.isPlaying);
    EXPECT_EQ(j.finishes, 1);
    EXPECT_EQ(j.shown, (std::vector<float>{length / 2, length}));
}

TEST_F(ManagerSteps, PlayingDuringRecordingEndsTheRecordingThereAndPlaysFromTheStart) {
    ReplayManager& m = Manager();
    m.StartReplay();
    Frames(10);
    const float now = Time::time();
    m.PlayReplay(nullptr);
    EXPECT_FALSE(m.isRecording);
    EXPECT_TRUE(m.isPlaying);
    EXPECT_EQ(m.PlayTime(), 0);
    // Recording began at clock 0, so the length equals the clock reading itself.
    EXPECT_EQ(m.Length(), now) << "stopped at the game clock of the call";
}

TEST_F(ManagerSteps, PlayingWhilePlayingStartsAgainFromZero) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(50);
    m.StopReplay();
    m.PlayReplay(j.Finish());
    // Ten steps bring the play time to about 0.2 s of a 1 s recording, so it is still playing when
    // restarted; without the reset the next pose would be near 0.22 instead of 0.02.
    for (int i = 0; i < 10; ++i) m.Step(0, 0.02f);
    m.PlayReplay(j.Finish());
    EXPECT_EQ(m.PlayTime(), 0);
    EXPECT_EQ(j.starts, 2);
    m.Step(0, 0.02f);
    EXPECT_FLOAT_EQ(j.shown.back(), 0.02f);
}

TEST_F(ManagerSteps, RecordingWhilePlayingStopsPlaybackWithoutTheFinishCallback) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(10);
    m.StopReplay();
    m.PlayReplay(j.Finish());
    m.Step(0, 0.02f);
    m.StartReplay();
    EXPECT_TRUE(m.isRecording);
    EXPECT_FALSE(m.isPlaying);
    // 20 frames last longer than the rest of the 0.2 s playback, so a playback still running
    // underneath would have called finish by now.
    Frames(20);
    EXPECT_EQ(j.finishes, 0);
}

TEST_F(ManagerSteps, SetCursorShowsATimeAtOnceInAnyModeAndLeavesThePlayTime) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.SetCursor(0.5f);  // idle
    m.StartReplay();
    m.SetCursor(0.25f);  // recording
    Frames(10);
    m.StopReplay();
    m.PlayReplay(nullptr);
    m.Step(0, 0.02f);
    m.SetCursor(0.1f);  // playing
    EXPECT_EQ(m.PlayTime(), 0.02f);
    // The four are the two cursor calls, the pose at 0.02 from the playback step (index 2) and the
    // last cursor call; the ten recording frames add none.
    ASSERT_EQ(j.shown.size(), 4u);
    EXPECT_EQ(j.shown[0], 0.5f);
    EXPECT_EQ(j.shown[1], 0.25f);
    EXPECT_EQ(j.shown[3], 0.1f);
}

TEST_F(ManagerSteps, WithNoEntityRecordingAndPlaybackRunWithoutEffect) {
    ReplayManager& m = Manager();
    m.StartReplay();
    Frames(10);
    m.StopReplay();
    bool finished = false;
    m.PlayReplay([&] { finished = true; });
    Frames(20);
    EXPECT_TRUE(finished);
    m.SetCursor(0.1f);
}

// GetCurrentTime follows recorded samples only: neither idle frames nor a full playback moves it.
TEST_F(ManagerSteps, TheCurrentTimeKeepsTheLastSampleAfterRecordingStops) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(10);
    m.StopReplay();
    const float last = j.recorded.back();
    Frames(10);
    EXPECT_EQ(m.GetCurrentTime(), last);
    m.PlayReplay(nullptr);
    Frames(20);
    EXPECT_EQ(m.GetCurrentTime(), last);
}

// Open point, decided: a zero-length recording ends playback at the first step instead of never.
TEST_F(ManagerSteps, AZeroLengthRecordingEndsPlaybackAtOnceWithItsFinishCallback) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    // Both calls fall on the same game clock, so the length is 0 and the first step's 0.02 is
    // already past the end; the pose shown is clamped to 0.
    m.StartReplay();
    m.StopReplay();
    ASSERT_EQ(m.Length(), 0);
    j.lines.clear();
    m.PlayReplay(j.Finish());
    m.Step(0, 0.02f);
    EXPECT_FALSE(m.isPlaying);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"start", "finish", "show"}));
    EXPECT_EQ(j.shown.back(), 0.0f);
    m.Step(0, 0.02f);
    EXPECT_EQ(j.finishes, 1);
}

TEST_F(ManagerSteps, MovingThePlayTimeToTheEndEndsPlaybackAtTheNextStep) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(10);
    m.StopReplay();
    m.PlayReplay(j.Finish());
    // The clamp puts the play time on the end, yet finish and the last pose come from the step
    // that follows.
    m.SetPlayTime(100);
    EXPECT_EQ(m.PlayTime(), m.Length()) << "clamped to the length";
    m.Step(0, 0.02f);
    EXPECT_EQ(j.finishes, 1);
    EXPECT_EQ(j.shown.back(), m.Length());
    m.SetPlayTime(-1);
    EXPECT_EQ(m.PlayTime(), 0);
}

TEST_F(ManagerSteps, ClearingIsPlayingPausesAndSettingItGoesOn) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(10);
    m.StopReplay();
    m.PlayReplay(j.Finish());
    m.Step(0, 0.02f);
    m.isPlaying = false;
    m.Step(0, 0.02f);
    EXPECT_EQ(j.shown.size(), 1u);
    m.SetPlayTime(0.1f);
    // Setting the flag resumes from the current play time, unlike PlayReplay, which returns to 0:
    // 0.1 + 0.02 gives 0.12, still inside the 0.2 s recording.
    m.isPlaying = true;
    m.Step(0, 0.02f);
    EXPECT_FLOAT_EQ(j.shown.back(), 0.12f);
}

TEST_F(ManagerSteps, AFinishCallbackThatPlaysAgainIsHonoured) {
    ReplayManager& m = Manager();
    Journal j;
    j.Attach(m);
    m.StartReplay();
    Frames(5);
    m.StopReplay();
    int rounds = 0;
    // The callback names itself, so it is a std::function captured by reference. It restarts
    // playback from inside the ending step, which must not then clear the new playing state. Round
    // 1 plays again, round 2 does not.
    std::function<void()> again = [&] {
        if (++rounds < 2) m.PlayReplay(again);
    };
    m.PlayReplay(again);
    // Each round takes about 5 steps, so 50 leave ample room for both and would expose a third.
    for (int i = 0; i < 50; ++i) m.Step(0, 0.02f);
    EXPECT_EQ(rounds, 2);
    EXPECT_FALSE(m.isPlaying);
}

}  // namespace
