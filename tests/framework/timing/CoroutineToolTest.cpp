/*
 * Drives the scheduler through simulated engine frames and checks in which frame, in what order
 * and how often its callbacks run. New waits are held as pending and merged into the active ones
 * by a later frame, where one pass per frame tests them and ends those that are due. Resource
 * requests take another path: they sit in a list and are delivered from a physics step once their
 * load is done. Engine, clock and scheduler are shared by the whole process, so the fixtures reset
 * the engine around each test, and a test that loops over cases resets it again for each case.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/Resources.h"
#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "timing/CoroutineTool.h"

using namespace platform;

namespace {

class CoroutineToolTest : public ::testing::Test {
protected:
    // Resetting on both sides means a test neither inherits frame counts, time scale or waits from
    // an earlier one nor leaves its own behind.
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
    static CoroutineTool& Tool() { return CoroutineTool::Ins(); }
    /// Frames of exactly representable length, so sums of frame times are exact.
    static void Frame(double dt = 0.25) { Engine::Frame(dt); }
};

// ---- singleton and lifetime ----------------------------------------------------------------------

TEST_F(CoroutineToolTest, LivesOnOneKeptObjectAcrossSceneLoadsAndHostsRoutines) {
    SceneRegistry::Register("Other", [](Scene&) {});
    CoroutineTool& tool = Tool();
    EXPECT_EQ(tool.gameObject().name(), "[CoroutineTool]");
    EXPECT_EQ(&CoroutineTool::Ins(), &tool);

    // The counter is passed to the coroutine by reference, because the routine keeps running after
    // the call that made it has returned. A capture would live in the lambda object instead of the
    // coroutine frame.
    int steps = 0;
    auto routine = [](int& n) -> Routine {
        for (;;) {
            ++n;
            co_await WaitForNextFrame{};
        }
    };
    tool.StartRoutine(routine(steps));
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Other"));
    Ref<CoroutineTool> ref(&tool);
    ASSERT_TRUE(ref) << "the scheduler must survive a scene load";
    EXPECT_EQ(&CoroutineTool::Ins(), &tool);
    // Read after the load, so steps taken during the load itself do not count. Three frames must
    // give at least two steps, which leaves one frame of slack for when the routine resumes.
    const int before = steps;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_GE(steps, before + 2) << "a routine hosted on the scheduler keeps running after the load";
}

// ---- timed waits ---------------------------------------------------------------------------------

TEST_F(CoroutineToolTest, TimedWaitEndsInFirstFrameWhoseDeltasReachItsLength) {
    struct Case {
        float seconds;
        int frame;  // 1-based frame of 0.25 s in which the wait must end
    };
    // A wait ends once the summed frame times reach its length: 0.26 s is not met by 0.25 but is
    // by 0.50, so it ends in frame 2, and 1.01 s needs a fifth frame because four give exactly
    // 1.0. Zero and negative lengths end in the first pass.
    for (Case c :
         {Case{0.0f, 1}, Case{0.25f, 1}, Case{0.26f, 2}, Case{1.0f, 4}, Case{1.01f, 5}, Case{-3.0f, 1}}) {
        // Restarts the frame count at 0 for each case. The tool is fetched again afterwards rather
        // than kept from the previous round.
        Engine::Reset();
        std::vector<int> calls;
        // The frame count is still 0 while the first frame runs its callbacks, so one is added to
        // match the 1-based numbers in the table.
        Tool().AddWait([&] { calls.push_back(Time::frameCount() + 1); }, c.seconds);
        // Eight frames go past the latest expected end, frame 5, so a callback that fired a second
        // time would add an entry and fail the comparison.
        for (int i = 0; i < 8; ++i) Frame();
        EXPECT_EQ(calls, std::vector<int>{c.frame}) << c.seconds << " s";
    }
}

TEST_F(CoroutineToolTest, LongFrameFiresOnceAndTheWaitIsGone) {
    int calls = 0;
    Tool().AddWait([&] { ++calls; }, 0.05f);
    // One frame of 0.3 s covers the 0.05 s wait six times over, yet the callback runs once. Waits
    // do not catch up the way the repeating timers of the timer heap do.
    Frame(0.3);
    Frame(0.3);
    Frame(0.3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Tool().WaitCount(), 0u);
}

// Timed waits are not matched by their callback, so adding the same one again makes a separate
// wait. AddOnlyWait is the call that keeps them unique.
TEST_F(CoroutineToolTest, SameCallbackTwiceMakesTwoWaitsEndingTogether) {
    std::vector<int> frames;
    std::function<void()> cb = [&] { frames.push_back(Time::frameCount()); };
    Tool().AddWait(cb, 1.0f);
    Tool().AddWait(cb, 1.0f);
    // No frame has run yet, so the count includes waits that are still pending.
    EXPECT_EQ(Tool().WaitCount(), 2u);
    for (int i = 0; i < 6; ++i) Frame();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], frames[1]);
}

TEST_F(CoroutineToolTest, ZeroWaitFromACallbackEndsInTheNextFrame) {
    std::vector<std::string> log;
    Tool().AddWait(
        [&] {
            log.push_back("outer@" + std::to_string(Time::frameCount()));
            // Added while the pass is running, so it is not looked at in that pass even though its
            // length is already used up. Without this rule, a callback that re-adds a zero wait
            // would keep one frame going forever.
            Tool().AddWait([&] { log.push_back("inner@" + std::to_string(Time::frameCount())); }, 0.0f);
        },
        0.0f);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"outer@0", "inner@1"}));
}

TEST_F(CoroutineToolTest, TimeScaleZeroEndsOnlyWaitsWithNothingLeft) {
    // With scale 0 each frame adds nothing to the waited time. The zero wait has nothing left and
    // still ends, while 0.001 s is never reached however many frames pass.
    Time::SetTimeScale(0);
    int zero = 0, positive = 0;
    Tool().AddWait([&] { ++zero; }, 0.0f);
    Tool().AddWait([&] { ++positive; }, 0.001f);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(positive, 0);
    Time::SetTimeScale(1);
    // Back at scale 1, a single 0.25 s frame is far more than the remaining 0.001 s.
    Frame();
    EXPECT_EQ(positive, 1);
}

// A timed wait has nothing to do but call back, so an empty callback is refused with an exception
// before anything is stored. Conditional waits, in contrast, accept empty callbacks.
TEST_F(CoroutineToolTest, TimedWaitWithoutCallbackIsRefused) {
    EXPECT_THROW(Tool().AddWait(std::function<void()>{}, 1.0f), std::invalid_argument);
    EXPECT_THROW(Tool().AddOnlyWait(std::function<void()>{}, 1.0f, false), std::invalid_argument);
    EXPECT_EQ(Tool().WaitCount(), 0u);
}

// ---- conditional waits ---------------------------------------------------------------------------

TEST_F(CoroutineToolTest, ConditionalWaitOutcomes) {
    struct Case {
        const char* name;
        bool hasCondition;
        int trueFromFrame;  // condition holds from this 1-based frame on (0: never)
        float maxTime;
        std::string expected;  // "ok@N" or "fail@N"
    };
    // The condition is tested before the time limit, so when both are met in frame 4 (4 x 0.25 =
    // 1.0 s) the wait succeeds. A missing condition counts as one that never holds: with 0.5 s it
    // fails in frame 2.
    const Case cases[] = {
        {"true at once", true, 1, 5.0f, "ok@1"},     {"true later", true, 3, 5.0f, "ok@3"},
        {"never", true, 0, 1.0f, "fail@4"},          {"zero time", true, 0, 0.0f, "fail@1"},
        {"negative time", true, 0, -1.0f, "fail@1"}, {"holds as time runs out", true, 4, 1.0f, "ok@4"},
        {"no condition", false, 0, 0.5f, "fail@2"},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        std::vector<std::string> calls;
        // Shared by reference with the condition and both callbacks, and used as the loop counter
        // below, so they see the 1-based number of the frame that is running.
        int frame = 0;
        std::function<bool()> cond;
        // Left empty when the case has no condition, which is what passes a null condition to the
        // tool.
        if (c.hasCondition) cond = [&] { return c.trueFromFrame > 0 && frame >= c.trueFromFrame; };
        Tool().AddWait(
            7, [&] { calls.push_back("ok@" + std::to_string(frame)); },
            [&] { calls.push_back("fail@" + std::to_string(frame)); }, cond, c.maxTime);
        for (frame = 1; frame <= 8; ++frame) Frame();
        EXPECT_EQ(calls, std::vector<std::string>{c.expected}) << c.name;
    }
}

// Covers both ways out with null callbacks: uuid 3 ends by its condition, uuid 4 by its zero time
// limit. Each must be removed without an attempt to call the empty function.
TEST_F(CoroutineToolTest, ConditionalWaitWithoutCallbacksEndsQuietly) {
    Tool().AddWait(
        3, nullptr, nullptr, [] { return true; }, 1.0f);
    Tool().AddWait(4, nullptr, nullptr, nullptr, 0.0f);
    Frame();
    EXPECT_EQ(Tool().WaitCount(), 0u);
}

// Both waits are added before a frame has run, so the uuid clash is found among the pending ones
// and the earlier wait is kept.
TEST_F(CoroutineToolTest, SecondPendingWaitWithSameUuidIsIgnored) {
    std::vector<std::string> calls;
    Tool().AddWait(
        5, [&] { calls.push_back("first"); }, nullptr, [] { return true; }, 1.0f);
    Tool().AddWait(
        5, [&] { calls.push_back("second"); }, nullptr, [] { return true; }, 1.0f);
    Frame();
    Frame();
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(CoroutineToolTest, TwinOfAnActiveUuidIsDroppedAtTheMerge) {
    std::vector<std::string> calls;
    bool firstDone = false;
    // The 100 s limit keeps this wait active until firstDone is set, so time cannot end it during
    // the test.
    Tool().AddWait(
        9, [&] { calls.push_back("first"); }, nullptr, [&] { return firstDone; }, 100.0f);
    Frame();  // uuid 9 is active now
    // The twin is built to end at once, since its condition holds and its time is zero. If it ever
    // became active, one of its callbacks would leave an entry in calls.
    Tool().AddWait(
        9, [&] { calls.push_back("twin"); }, [&] { calls.push_back("twin failed"); }, [] { return true; },
        0.0f);
    Frame();  // the merge meets the active twin
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Tool().WaitCount(), 1u);
    firstDone = true;
    // The first frame ends the original wait. The second shows that the dropped twin does not come
    // back once its uuid is free.
    Frame();
    Frame();
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(CoroutineToolTest, CallbackMayReArmItsOwnUuid) {
    int rounds = 0;
    // The callback calls arm again through a reference, so arm must outlive the waits it creates.
    // Each re-added wait is handled in a later frame, and six frames leave room for the three
    // rounds.
    std::function<void()> arm = [&] {
        Tool().AddWait(
            11,
            [&] {
                if (++rounds < 3) arm();
            },
            nullptr, [] { return true; }, 1.0f);
    };
    arm();
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(rounds, 3) << "the uuid leaves at the end of its pass, so the re-added wait is not a twin";
}

// ---- order ---------------------------------------------------------------------------------------

TEST_F(CoroutineToolTest, WaitsRunInMapOrderWithFreedSlotsReusedLastFreedFirst) {
    std::vector<std::string> calls;
    bool a = false, bc = false, d = false;
    // A null flag means the condition holds at once. The name is captured as a pointer, which is
    // fine because string literals live as long as the program.
    auto add = [&](int uuid, const char* name, bool* flag) {
        Tool().AddWait(
            uuid, [&calls, name] { calls.push_back(name); }, nullptr,
            [flag] { return flag == nullptr || *flag; }, 100.0f);
    };
    add(1, "A", &a);
    add(2, "B", &bc);
    add(3, "C", &bc);
    add(4, "D", &d);
    Frame();
    bc = true;
    Frame();  // B and C end, in that order; C's slot is the last freed
    ASSERT_EQ(calls, (std::vector<std::string>{"B", "C"}));
    calls.clear();
    // Freed slots are reused like a stack. B left slot 1 and then C left slot 2, so E gets slot 2
    // and F gets slot 1. The pass walks the slots in order, giving A, F, E, D instead of the order
    // in which they were added.
    add(5, "E", nullptr);  // takes C's slot
    add(6, "F", nullptr);  // takes B's slot
    a = d = true;
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "F", "E", "D"}));
}

TEST_F(CoroutineToolTest, OnUpdateRunsBeforeTheWaitPassAndHandlersCanBeRemoved) {
    std::vector<std::string> calls;
    // The id returned by Add is what Remove needs later, so a handler meant to be removed has to
    // keep it.
    const int id = Tool().onUpdate.Add([&] { calls.push_back("update"); });
    Tool().AddWait([&] { calls.push_back("wait"); }, 0.0f);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "wait"}));
    Tool().onUpdate.Remove(id);
    calls.clear();
    Frame();
    EXPECT_TRUE(calls.empty());
}

// ---- failing callbacks -----------------------------------------------------------------------------

TEST_F(CoroutineToolTest, FailingCallbackEndsThePassWithoutCallingAnyWaitTwice) {
    LogCapture log;
    std::vector<std::string> calls;
    Tool().AddWait(
        1, [&] { calls.push_back("A"); }, nullptr, [] { return true; }, 5.0f);
    Tool().AddWait(
        2,
        [&] {
            calls.push_back("B");
            throw std::runtime_error("boom");
        },
        nullptr, [] { return true; }, 5.0f);
    Tool().AddWait(
        3, [&] { calls.push_back("C"); }, nullptr, [] { return true; }, 5.0f);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    // The exception does not leave Engine::Frame. It is caught on the way and shows up as an error
    // entry holding its text.
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "boom"));
    Frame();
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Tool().WaitCount(), 0u);
}

TEST_F(CoroutineToolTest, FailingTimedCallbackIsNotRepeated) {
    LogCapture log;
    int calls = 0;
    Tool().AddWait(
        [&] {
            ++calls;
            throw std::runtime_error("timed boom");
        },
        0.0f);
    // Four frames give a failed wait that stayed in place three more chances to run. One call and
    // one error entry show that it was removed despite the exception.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

// ---- AddOnlyWait ---------------------------------------------------------------------------------

void CountOnly();
// Counted in a global because a plain function cannot capture, and passing the same function
// pointer each time is what lets the tool see the calls as one callback.
int g_only = 0;
void CountOnly() { ++g_only; }

TEST_F(CoroutineToolTest, AddOnlyWaitKeepsOneWaitPerCallback) {
    // The global outlives a test, so it has to be cleared by hand; the engine reset does not touch
    // it.
    g_only = 0;
    Tool().AddOnlyWait(&CountOnly, 1.0f, false);
    // If this call replaced the pending wait, the callback would run in the first frame. It must
    // instead run in the fourth, when 4 x 0.25 s reach the original 1.0 s.
    Tool().AddOnlyWait(&CountOnly, 0.0f, false);  // pending twin: unchanged
    EXPECT_EQ(Tool().WaitCount(), 1u);
    Frame();
    Frame();
    EXPECT_EQ(g_only, 0) << "the second call must not shorten the first wait";
    Frame();
    Frame();
    EXPECT_EQ(g_only, 1);

    Tool().AddOnlyWait(&CountOnly, 100.0f, false);
    Frame();
    // With true, a wait that is already active is brought to its end: it fires in the next frame
    // although nearly all of its 100 s are left. No second wait is added, so the count stays at 1.
    Tool().AddOnlyWait(&CountOnly, 100.0f, true);  // active: ends in the next pass
    EXPECT_EQ(Tool().WaitCount(), 1u);
    Frame();
    EXPECT_EQ(g_only, 2);
    Frame();
    EXPECT_EQ(g_only, 2);
}

// ---- resource requests ---------------------------------------------------------------------------

struct StepProbe : Behaviour {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class CoroutineToolRequests : public CoroutineToolTest {
protected:
    void SetUp() override {
        CoroutineToolTest::SetUp();
        // A folder of its own: test cases may run in parallel processes.
        const char* tmp = std::getenv("FISTWAVE_TEST_TMP");
        // An unset variable and an empty one both fall back to the system's temporary folder.
        const auto root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        // mkdtemp needs the name to end in six X characters and overwrites them in place, hence a
        // string of its own with a writable buffer.
        std::string pattern = (root / "coroutine-tool-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        _dir = pattern;
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before a load can read them.
        for (const char* n : {"a", "b", "c"}) std::ofstream(_dir / (std::string(n) + ".txt")) << "text " << n;
        _oldRoot = Resources::Root();
        Resources::SetRoot(_dir.string());
        // Physics steps of 0.03 s under frames of 0.02 s: steps in frames 2 and 3, none in frame 4.
        Time::SetFixedDeltaTime(0.03f);
        probe = SceneObject::Create("probe")->AddComponent<StepProbe>();
        // Called for its effect alone, so the tool is in place before the first frame runs.
        Tool();
    }
    // The engine is reset first and the folder goes last, after the old root is back, so the
    // resource root never names a folder that has been deleted.
    void TearDown() override {
        CoroutineToolTest::TearDown();
        Resources::SetRoot(_oldRoot);
        std::filesystem::remove_all(_dir);
    }
    // The callback keeps a reference to got, so the vector must outlive the delivery. A failed
    // load arrives as a null object, the cast then gives null, and the text "null" is recorded.
    std::shared_ptr<PLResourceRequest> Request(const std::string& path, std::vector<std::string>& got) {
        auto r = std::make_shared<PLResourceRequest>();
        r->request = Resources::LoadAsync<TextAsset>(path);
        r->onComplete = [&got](Object* o) {
            auto* t = dynamic_cast<TextAsset*>(o);
            got.push_back(t ? t->text : "null");
        };
        return r;
    }
    StepProbe* probe = nullptr;
    std::filesystem::path _dir;
    std::string _oldRoot;
};

TEST_F(CoroutineToolRequests, DeliveredAtFirstPhysicsStepAfterDoneInOrderAdded) {
    Engine::Frame(0.02);  // frame 1: no step yet
    std::vector<std::string> got;
    // The request for "missing" has no file behind it. It must still be delivered, with a null
    // object, and keep its place between "a" and "b".
    for (const char* p : {"c", "a", "missing", "b"}) Tool().AddPLResourceRequest(Request(p, got));
    ASSERT_EQ(probe->steps, 0);
    Engine::Frame(0.02);  // frame 2: its step ran before the loads completed at its end
    ASSERT_EQ(probe->steps, 1);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(Tool().reList.size(), 4u);
    Engine::Frame(0.02);  // frame 3: a step, after the loads are done
    EXPECT_EQ(got, (std::vector<std::string>{"text c", "text a", "null", "text b"}));
    EXPECT_TRUE(Tool().reList.empty());
}

TEST_F(CoroutineToolRequests, FrameWithoutPhysicsStepDelaysDelivery) {
    Engine::Frame(0.02);
    Engine::Frame(0.02);
    Engine::Frame(0.02);  // steps so far: frames 2 and 3
    std::vector<std::string> got;
    Tool().AddPLResourceRequest(Request("a", got));
    const int steps = probe->steps;
    Engine::Frame(0.02);  // done at its end, but this frame has no step
    ASSERT_EQ(probe->steps, steps);
    EXPECT_TRUE(got.empty());
    // Frame 5 brings the total to 0.10 s and so passes the third step at 0.09 s. Frame 4 ended at
    // 0.08 s, which is why it had none.
    Engine::Frame(0.02);
    ASSERT_EQ(probe->steps, steps + 1);
    EXPECT_EQ(got, std::vector<std::string>{"text a"});
}

TEST_F(CoroutineToolRequests, FailingDeliveryNeverDeliversARequestTwice) {
    LogCapture log;
    std::vector<std::string> got;
    Tool().AddPLResourceRequest(Request("a", got));
    auto bad = Request("b", got);
    // Replaces the callback set by Request, so this entry loads normally and fails only when it is
    // delivered.
    bad->onComplete = [&got](Object*) {
        got.push_back("bad");
        throw std::runtime_error("delivery boom");
    };
    Tool().AddPLResourceRequest(bad);
    Tool().AddPLResourceRequest(Request("c", got));
    // Six frames of 0.02 s make 0.12 s and so four physics steps, enough for "c" to arrive in a
    // step after the one that "bad" cut short.
    for (int i = 0; i < 6; ++i) Engine::Frame(0.02);
    EXPECT_EQ(got, (std::vector<std::string>{"text a", "bad", "text c"}));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "delivery boom"));
    EXPECT_TRUE(Tool().reList.empty());
}

// Unlike AddWait without a callback, a null request or one without a load is logged as an error
// and not thrown. Neither enters the list, so the physics step in the second frame has nothing to
// stumble over.
TEST_F(CoroutineToolRequests, RequestWithoutLoadIsRefused) {
    LogCapture log;
    Tool().AddPLResourceRequest(nullptr);
    Tool().AddPLResourceRequest(std::make_shared<PLResourceRequest>());
    EXPECT_TRUE(Tool().reList.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    Engine::Frame(0.02);
    Engine::Frame(0.02);
}

}  // namespace
