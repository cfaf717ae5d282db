/*
 * Checks a timer heap that runs on its own 32-bit clock, and the manager that advances this clock
 * from engine frames. A timer is due at the current clock plus its delay plus one; Tick moves the
 * clock and then fires what is due, smallest due time first, putting repeating timers back into
 * the queue as it goes. Clock, ids and queue are static, so they outlive a scene and must be reset
 * between tests. The heap tests call Tick directly for exact times, while the manager tests mostly
 * run frames or pass delays in seconds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"
#include "timing/FrameTimerHeap.h"
#include "timing/TimerManager.h"

using namespace platform;

namespace {

class FrameTimerHeapTest : public ::testing::Test {
protected:
    // The heap is static, so its clock, id counter and timers would carry over from the test
    // before. Tests that expect the first id to be 1 or the clock to start at 0 rely on this
    // reset.
    void SetUp() override {
        Engine::Reset();
        FrameTimerHeap::Reset();
    }
    void TearDown() override { Engine::Reset(); }

    std::vector<std::string> fired;
    // The returned callback points back to the fixture and owns a copy of the name, so it may be
    // stored in a timer but must not run after the test object is gone.
    std::function<void()> Mark(std::string name) {
        return [this, name] { fired.push_back(name); };
    }
};

TEST_F(FrameTimerHeapTest, FiresInTheFirstTickPastItsDelay) {
    FrameTimerHeap::AddTimer(100, 0, Mark("t"));
    FrameTimerHeap::Tick(100);  // clock 100, due 101
    EXPECT_TRUE(fired.empty());
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"t"}));
    FrameTimerHeap::Tick(1000);
    EXPECT_EQ(fired.size(), 1u) << "a one-shot timer fires once";
    EXPECT_EQ(FrameTimerHeap::Count(), 0);
}

// A start of 0 is due at clock 1, not 0. A tick of zero leaves the clock where it is and so cannot
// fire it.
TEST_F(FrameTimerHeapTest, StartZeroNeedsATickThatAddsTime) {
    FrameTimerHeap::AddTimer(0, 0, Mark("t"));
    FrameTimerHeap::Tick(0);
    EXPECT_TRUE(fired.empty());
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(FrameTimerHeapTest, RepeatingTimerCatchesUpOncePerElapsedInterval) {
    struct Case {
        int interval;
        std::size_t callsInFirstTick;
    };
    // Tick(50) passes the due times 1, 11, 21, 31 and 41, so an interval of 10 gives five calls in
    // one tick. Zero and negative intervals mean one-shot.
    for (const Case& c : {Case{10, 5}, Case{0, 1}, Case{-3, 1}}) {
        FrameTimerHeap::Reset();
        fired.clear();
        FrameTimerHeap::AddTimer(0, c.interval, Mark("r"));  // due 1, 11, 21, 31, 41, 51...
        FrameTimerHeap::Tick(50);
        EXPECT_EQ(fired.size(), c.callsInFirstTick) << "interval " << c.interval;
    }
}

TEST_F(FrameTimerHeapTest, DueTimersFireInDueOrderInterleavedWithRepeats) {
    FrameTimerHeap::AddTimer(0, 10, Mark("r"));     // 1, 11, 21, 31, 41
    FrameTimerHeap::AddTimer(24, 0, Mark("once"));  // 25
    FrameTimerHeap::Tick(50);
    // The single timer at 25 falls between the repeats at 21 and 31. A repeat is put back under
    // its next due time before the next timer is picked, otherwise its five calls would run in one
    // block.
    EXPECT_EQ(fired, (std::vector<std::string>{"r", "r", "r", "once", "r", "r"}));
}

// Pinned here for two timers. It does not promise strict last-in, first-out order for larger
// groups with equal due times.
TEST_F(FrameTimerHeapTest, EqualDueTicksFireLaterAddedFirst) {
    FrameTimerHeap::AddTimer(30, 0, Mark("first"));
    FrameTimerHeap::AddTimer(30, 0, Mark("second"));
    FrameTimerHeap::Tick(31);
    EXPECT_EQ(fired, (std::vector<std::string>{"second", "first"}));
}

TEST_F(FrameTimerHeapTest, IdsCountFromOneAndResetDropsEverything) {
    EXPECT_EQ(FrameTimerHeap::AddTimer(5, 0, Mark("a")), 1u);
    EXPECT_EQ(FrameTimerHeap::AddTimer(5, 7, Mark("b")), 2u);
    FrameTimerHeap::Tick(3);
    FrameTimerHeap::Reset();
    EXPECT_EQ(FrameTimerHeap::UnTick(), 0u);
    // Ids start again at 1 after a reset. An id kept from before can therefore name a different
    // timer, and deleting by it would remove the wrong one.
    EXPECT_EQ(FrameTimerHeap::AddTimer(100, 0, Mark("c")), 1u);
    FrameTimerHeap::Tick(50);
    EXPECT_TRUE(fired.empty()) << "timers from before the reset never fire";
}

TEST_F(FrameTimerHeapTest, DeletingTimers) {
    const uint32_t a = FrameTimerHeap::AddTimer(10, 0, Mark("a"));
    FrameTimerHeap::AddTimer(10, 0, Mark("b"));
    FrameTimerHeap::DelTimer(a);
    FrameTimerHeap::DelTimer(a);     // no longer pending: ignored
    FrameTimerHeap::DelTimer(4242);  // never existed: ignored
    FrameTimerHeap::Tick(20);
    EXPECT_EQ(fired, (std::vector<std::string>{"b"}));
}

TEST_F(FrameTimerHeapTest, ArgumentsAreStoredForTheCall) {
    std::vector<std::string> got;
    // The argument types are spelled out because they cannot be deduced from a lambda through a
    // std::function parameter. Delays 0, 1 and 2 are due at 1, 2 and 3, which fixes the order of
    // the results.
    FrameTimerHeap::AddTimer<int>(
        0, 0, [&](int x) { got.push_back(std::to_string(x)); }, 7);
    FrameTimerHeap::AddTimer<std::string, int>(
        1, 0, [&](std::string s, int n) { got.push_back(s + std::to_string(n)); }, std::string("s"), 2);
    FrameTimerHeap::AddTimer<int, int, int>(
        2, 0, [&](int x, int y, int z) { got.push_back(std::to_string(x + y + z)); }, 1, 2, 3);
    FrameTimerHeap::Tick(10);
    EXPECT_EQ(got, (std::vector<std::string>{"7", "s2", "6"}));
}

TEST_F(FrameTimerHeapTest, ActionSetterKeepsOnlyTheRecordsSignature) {
    TimerData<int> rec;
    rec.SetAction(std::function<void()>([] {}));
    // The cast would throw if the record held another type, so this shows that it holds an empty
    // function of its own signature rather than the void() one it was given.
    EXPECT_FALSE(std::any_cast<std::function<void(int)>>(rec.Action()));
    int seen = 0;
    rec.SetAction(std::function<void(int)>([&](int v) { seen = v; }));
    rec.SetArg1(5);
    rec.DoAction();
    EXPECT_EQ(seen, 5);
    // A value of the wrong type does not leave the earlier callback in place: it is replaced by an
    // empty one, and the failure appears only when the record is run.
    rec.SetAction(std::string("not a callback"));
    EXPECT_THROW(rec.DoAction(), std::bad_function_call) << "a missing callback fails when it fires";
}

TEST_F(FrameTimerHeapTest, MissingCallbackFailsThatTickAndTheRestFireNext) {
    // A null callback is accepted when added. Due times are 2 for "early", 6 for this one and 9
    // for "late", so the exception comes between the two.
    FrameTimerHeap::AddTimer(5, 0, nullptr);
    FrameTimerHeap::AddTimer(1, 0, Mark("early"));
    FrameTimerHeap::AddTimer(8, 0, Mark("late"));
    EXPECT_THROW(FrameTimerHeap::Tick(10), std::bad_function_call);
    EXPECT_EQ(fired, (std::vector<std::string>{"early"}));
    // The clock already stands at 10, so a tick of zero is enough to fire "late", due at 9. It
    // does not throw again, which shows that the failed one-shot timer has left the queue.
    FrameTimerHeap::Tick(0);
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

TEST_F(FrameTimerHeapTest, AFailingRepeatingTimerStaysQueued) {
    int calls = 0;
    FrameTimerHeap::AddTimer(0, 10, [&] {
        ++calls;
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(FrameTimerHeap::Tick(1), std::runtime_error);
    // The exception does not cost a repeating timer its place. It is queued for clock 11, so the
    // next tick of 10 calls it again.
    EXPECT_EQ(FrameTimerHeap::Count(), 1);
    EXPECT_THROW(FrameTimerHeap::Tick(10), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

// --- callbacks that change the heap --------------------------------------------------------------

TEST_F(FrameTimerHeapTest, TimerAddedByACallbackWaitsForALaterTick) {
    // The clock has already moved to 100 when the callback runs, so the child is due at 101 and
    // this tick cannot reach it. That keeps timers that re-add themselves from looping within one
    // tick.
    FrameTimerHeap::AddTimer(0, 0, [this] { FrameTimerHeap::AddTimer(0, 0, Mark("child")); });
    FrameTimerHeap::Tick(100);
    EXPECT_TRUE(fired.empty());
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"child"}));
}

TEST_F(FrameTimerHeapTest, DeletingALaterDueTimerFromACallbackKeepsItFromFiring) {
    uint32_t victim = 0;
    // The victim's id is not known yet, so it is captured by reference and read when the callback
    // fires at clock 2. The victim would be due at 6, within the same tick.
    FrameTimerHeap::AddTimer(1, 0, [&] { FrameTimerHeap::DelTimer(victim); });
    victim = FrameTimerHeap::AddTimer(5, 0, Mark("victim"));
    FrameTimerHeap::AddTimer(6, 0, Mark("other"));
    FrameTimerHeap::Tick(20);
    EXPECT_EQ(fired, (std::vector<std::string>{"other"}));
}

TEST_F(FrameTimerHeapTest, ARepeatingTimerEndsByDeletingItsOwnId) {
    uint32_t self = 0;
    int calls = 0;
    // While its callback runs, a repeating timer is already queued again, so deleting its own id
    // takes effect at once. Due times 1, 6, 11 up to 96 would give 20 calls; the delete in the
    // third stops the catching up within the same tick.
    self = FrameTimerHeap::AddTimer(0, 5, [&] {
        if (++calls == 3) FrameTimerHeap::DelTimer(self);
    });
    FrameTimerHeap::Tick(100);  // would be 20 calls without the delete
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(FrameTimerHeap::Count(), 0);

    // A one-shot timer deleting its own id: already dequeued, nothing to do.
    uint32_t once = 0;
    once = FrameTimerHeap::AddTimer(0, 0, [&] { FrameTimerHeap::DelTimer(once); });
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(FrameTimerHeap::Count(), 0);
}

TEST_F(FrameTimerHeapTest, ACallbackMayResetTheHeap) {
    // The reset happens while Tick is still working. The tick must then stop, since "dropped" is
    // due at 6 and would otherwise fire, and it must not write its own clock value back over the
    // 0.
    FrameTimerHeap::AddTimer(0, 0, [] { FrameTimerHeap::Reset(); });
    FrameTimerHeap::AddTimer(5, 0, Mark("dropped"));
    FrameTimerHeap::Tick(10);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(FrameTimerHeap::UnTick(), 0u);
    EXPECT_EQ(FrameTimerHeap::AddTimer(0, 0, Mark("fresh")), 1u);
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"fresh"}));
}

TEST_F(FrameTimerHeapTest, DeletingAFiringRepeatingTimerKeepsItsRecordAliveForTheCall) {
    // The callback drops its own record while it runs and then still reads its captures (ASan).
    std::string owned = "captured text";
    std::string copy;
    uint32_t id = 0;
    // The text is captured by copy, so it lives inside the stored callback and would go away with
    // it. The id is captured by reference because it is assigned only after AddTimer returns.
    id = FrameTimerHeap::AddTimer(0, 5, [&, owned] {
        FrameTimerHeap::DelTimer(id);
        copy = owned;
    });
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(copy, "captured text");
}

// --- the 32-bit clock around its wrap ------------------------------------------------------------

TEST_F(FrameTimerHeapTest, OneShotTimerSpanningTheWrapFiresAfterItsDelay) {
    FrameTimerHeap::Tick(UINT32_MAX - 50);
    FrameTimerHeap::AddTimer(100, 0, Mark("t"));  // 101 ticks from now, past the wrap
    // The clock goes from 2^32 - 51 to 2^32 + 9, which reads as 9. Comparing 32-bit values alone
    // would misjudge which time is later, so order must hold across the wrap. 60 + 40 ticks make
    // 100, one short of the 101 needed.
    FrameTimerHeap::Tick(60);
    EXPECT_EQ(FrameTimerHeap::UnTick(), 9u) << "the 32-bit clock wrapped";
    EXPECT_TRUE(fired.empty()) << "not early because the clock wrapped";
    FrameTimerHeap::Tick(40);
    EXPECT_TRUE(fired.empty());
    FrameTimerHeap::Tick(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"t"}));
}

TEST_F(FrameTimerHeapTest, RepeatingTimerKeepsItsPeriodAcrossTheWrap) {
    FrameTimerHeap::Tick(UINT32_MAX - 95);
    std::vector<uint32_t> at;
    FrameTimerHeap::AddTimer(0, 40, [&] { at.push_back(FrameTimerHeap::UnTick()); });
    for (int i = 0; i < 30; ++i) FrameTimerHeap::Tick(10);
    // Created at clock 2^32-96: due 2^32-95, then every 40 ticks.
    std::vector<uint32_t> expect;
    // Thirty ticks of 10 cover 300. The calls are due 1, 41, 81 up to 281 ticks after the start,
    // eight in total, and the next at 321 is out of reach.
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t due = static_cast<uint32_t>(UINT32_MAX - 94 + 40 * k);
        // Each tick adds 10, so the call happens at the first multiple-of-10 step at or past its due.
        const uint32_t base = static_cast<uint32_t>(UINT32_MAX - 95);
        // Rounds up to whole ticks: a call due 41 after the start gives (41 + 9) / 10 = 5 steps,
        // so it happens at 50. The unsigned subtraction stays right when due has wrapped and base
        // has not.
        const uint32_t steps = (due - base + 9) / 10;
        expect.push_back(base + steps * 10);
    }
    EXPECT_EQ(at, expect);
}

// --- the frame-driven manager --------------------------------------------------------------------

class TimerManagerTest : public FrameTimerHeapTest {
protected:
    static void Frame60() { Engine::Frame(1.0 / 60.0); }
};

TEST_F(TimerManagerTest, OneSecondAtSixtyFramesFiresInThe63rdFrame) {
    TimerManager::Ins().AddTimer(1.0f, Mark("t"));
    int frames = 0;
    // The limit of 100 frames lets the test fail instead of hanging if the timer never fires.
    while (fired.empty() && frames < 100) {
        Frame60();
        ++frames;
    }
    // One second is due at tick 1001. After 62 frames the clock is at 992, and the 63rd brings it
    // to 1008.
    EXPECT_EQ(frames, 63) << "16 ticks a frame: the fraction of a millisecond is dropped";
    EXPECT_EQ(FrameTimerHeap::UnTick(), 63u * 16u);
}

TEST_F(TimerManagerTest, DelayInSecondsIntervalInMilliseconds) {
    // Half a second becomes 500 ticks, so the first call is due at 501 and the later ones follow
    // every 250, at 751 and 1001.
    TimerManager::Ins().AddTimer(0.5f, 250, Mark("r"));
    FrameTimerHeap::Tick(500);
    EXPECT_EQ(fired.size(), 0u);
    FrameTimerHeap::Tick(1);  // 501
    EXPECT_EQ(fired.size(), 1u);
    FrameTimerHeap::Tick(249);  // 750
    EXPECT_EQ(fired.size(), 1u);
    FrameTimerHeap::Tick(1);  // 751
    EXPECT_EQ(fired.size(), 2u);
    FrameTimerHeap::Tick(250);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerManagerTest, ArgumentFormsAndSecondConversion) {
    std::vector<int> got;
    TimerManager& tm = TimerManager::Ins();
    tm.AddTimer<int>(
        0.01f, [&](int v) { got.push_back(v); }, 1);
    tm.AddTimer<int, int>(
        0.02f, [&](int a, int b) { got.push_back(a * b); }, 2, 3);
    tm.AddTimer<int>(
        0.0f, 100, [&](int v) { got.push_back(v); }, 9);
    FrameTimerHeap::Tick(21);  // due 11, 21 and 1
    EXPECT_EQ(got, (std::vector<int>{9, 1, 6}));

    struct Case {
        float seconds;
        uint32_t ticks;
    };
    // Fractions are cut off, so 16.67 ms becomes 16. Negative times become 0, and a time too large
    // for the clock is held at the largest 32-bit value instead of wrapping to a short delay.
    for (const Case& c :
         {Case{0.5f, 500}, Case{1.0f / 60.0f, 16}, Case{-2.0f, 0}, Case{1e12f, UINT32_MAX}, Case{0.0f, 0}})
        EXPECT_EQ(TimerManager::SecondsToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST_F(TimerManagerTest, ClockStandsStillWhileNoManagerExists) {
    SceneRegistry::Register("Next", [](Scene&) {});
    TimerManager::Ins().AddTimer(0.1f, Mark("t"));  // due at 101
    for (int i = 0; i < 5; ++i) Frame60();          // 80
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Next"));
    // Unlike the coroutine scheduler, the manager does not survive a scene load. The timers stay
    // in the static heap, but nothing advances their clock.
    EXPECT_FALSE(TimerManager::Exists());
    for (int i = 0; i < 20; ++i) Frame60();
    EXPECT_EQ(FrameTimerHeap::UnTick(), 80u);
    EXPECT_TRUE(fired.empty());
    // A new manager takes over the same heap, and the clock goes on from 80, not from 0. The timer
    // due at 101 fires in the second frame, when the clock steps from 96 to 112.
    TimerManager::Ins();
    Frame60();  // 96
    EXPECT_TRUE(fired.empty());
    Frame60();  // 112
    EXPECT_EQ(fired, (std::vector<std::string>{"t"}));
}

TEST_F(TimerManagerTest, QuittingReleasesEveryTimer) {
    TimerManager::Ins().AddTimer(0.05f, Mark("t"));
    Frame60();
    // Quitting clears the heap, clock included, whereas a scene load leaves both alone. The timer
    // was due at 51 and only 16 ticks had passed, so it was still waiting.
    Engine::Quit();
    EXPECT_EQ(FrameTimerHeap::Count(), 0);
    EXPECT_EQ(FrameTimerHeap::UnTick(), 0u);
    for (int i = 0; i < 10; ++i) Frame60();
    EXPECT_TRUE(fired.empty());
}

// The second call must return the component already on the object; adding another would leave two
// stopwatches on it.
TEST_F(TimerManagerTest, GetTimerAddsTheStopwatchOnce) {
    SceneObject* go = SceneObject::Create("holder");
    TimerBehaviour* first = TimerManager::GetTimer(*go);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TimerManager::GetTimer(*go), first);
    EXPECT_EQ(go->GetComponents<TimerBehaviour>().size(), 1u);
}

TEST_F(FrameTimerHeapTest, TimersAddedFromAnotherThreadGetDistinctIdsAndFire) {
    std::atomic<int> calls{0};
    // Sized before the thread starts, and each thread writes its own half, so the vector needs no
    // lock. It is read as a whole only after the join.
    std::vector<uint32_t> ids(2000);
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) ids[i] = FrameTimerHeap::AddTimer(1, 0, [&] { ++calls; });
    });
    for (int i = 1000; i < 2000; ++i) {
        ids[i] = FrameTimerHeap::AddTimer(1, 0, [&] { ++calls; });
        // Ticks ten times while the other thread may still be adding. Ticks come from this thread
        // alone, so the callbacks run here too.
        if (i % 100 == 0) FrameTimerHeap::Tick(1);
    }
    other.join();
    // A timer added with delay 1 is due two ticks later, so five more ticks after the join reach
    // even the last ones added.
    FrameTimerHeap::Tick(5);
    EXPECT_EQ(calls.load(), 2000);
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 2000u);
}

}  // namespace
