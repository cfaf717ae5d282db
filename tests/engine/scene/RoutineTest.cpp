/*
 * Checks in which frame and at which point of it the engine's routines start, resume and end, and
 * that none resumes once its host object is gone. Coroutines and frame hooks append marks to one
 * global log, and the tests compare the order and number of those marks; a second global counts
 * resumes of the looping routines. The fixture resets the engine, clears both globals and installs
 * the marking hooks before each test, and the tests with a table of cases repeat that for each
 * case. Frame numbers depend on where a routine starts: between frames, or from an input-stage
 * hook that runs after the physics steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Routine.h"
#include "scene/Scene.h"
#include "scene/Time.h"

using namespace platform;

namespace {

// Every mark carries the frame it was made in, so a routine's marks show where in the frame it ran.
std::vector<std::string> g_log;
int g_resumes = 0;  // resumes of the looping routines, kept outside the host so it survives the host

// Between frames the count already names the coming frame: after one call of Frame(), a mark made
// outside a frame starts with "1:".
void Mark(const std::string& what) { g_log.push_back(std::to_string(Time::frameCount()) + ":" + what); }

// Position of the first exact match, or -1. Callers that index the neighbours of a mark must first
// assert that it exists, because -1 cast to size_t is a huge index.
std::ptrdiff_t IndexOf(const std::string& mark) {
    auto it = std::find(g_log.begin(), g_log.end(), mark);
    return it == g_log.end() ? -1 : it - g_log.begin();
}

// Matches the whole mark, frame prefix included, so CountOf("2:two") ignores a "two" made in frame
// 3.
std::size_t CountOf(const std::string& mark) {
    return static_cast<std::size_t>(std::count(g_log.begin(), g_log.end(), mark));
}

/// Marks named `what` in any frame.
std::size_t Ran(const std::string& what) {
    // The colon anchors the match at the start of the name: ":after-ends" matches "2:after-ends"
    // but neither "2:after-ends-2" nor a longer name that merely ends the same way.
    const std::string tail = ":" + what;
    return static_cast<std::size_t>(
        std::count_if(g_log.begin(), g_log.end(), [&](const std::string& m) { return m.ends_with(tail); }));
}

/// Marks the per-frame callbacks around the routine stages.
struct Probe : Behaviour {
    void FixedUpdate() override { Mark("FixedUpdate"); }
    void Update() override { Mark("Update"); }
    void LateUpdate() override { Mark("LateUpdate"); }
};

// Calling this only creates the routine; the first mark appears when StartRoutine or a parent's
// co_await runs the body. Both parameters are taken by value so that they live in the coroutine
// frame across the suspension, since callers pass temporaries.
template <class W>
Routine WaitOnce(std::string name, W wait) {
    Mark(name + ".begin");
    co_await std::move(wait);
    Mark(name + ".end");
}

// Has no end of its own, so it goes away only by being stopped or with its host.
template <class W>
Routine Forever(std::string name, W wait) {
    for (;;) {
        // A fresh copy is awaited on each pass, so every wait begins from the unused original.
        co_await W(wait);
        Mark(name);
    }
}

/// Hosts routines that touch the host on every resume: a resume after the host is freed is a
/// use-after-free that AddressSanitizer reports.
struct Host : Behaviour {
    // Lives in the host's own memory, unlike g_resumes; incrementing it is what makes a resume on
    // a freed host visible to the sanitizer.
    int own = 0;
    bool updated = false;
    void Update() override { updated = true; }

    // A member coroutine keeps only the `this` pointer in its frame, which does not keep the host
    // alive. The engine has to drop the routine before the host goes.
    template <class W>
    Routine Loop(W wait) {
        for (;;) {
            co_await W(wait);
            ++own;
            ++g_resumes;
        }
    }
    Routine EndlessChild() {
        for (;;) {
            co_await WaitForNextFrame{};
            ++own;
            ++g_resumes;
        }
    }
    Routine ParentOfEndless() {
        co_await EndlessChild();
        ++own;
        ++g_resumes;  // the child never ends, so only a wrongful resume gets here
    }
    // Resumes when the awaited routine ends or is stopped. If both share a host that dies, the
    // waiter must die too instead of being released by the other one's end.
    Routine WaitsOnHandle(RoutineHandle h) {
        co_await h;
        ++own;
        ++g_resumes;
    }

    /// One routine per kind of wait, all pending at once.
    std::vector<RoutineHandle> StartEveryKind() {
        // Returns nine handles for ten routines, because ParentOfEndless also starts EndlessChild,
        // which has no handle here. The first entry must stay a routine that never ends by itself:
        // the last one waits on hs[0] and has to remain pending.
        std::vector<RoutineHandle> hs;
        hs.push_back(StartRoutine(Loop(WaitForEndOfFrame{})));
        hs.push_back(StartRoutine(Loop(WaitForNextFrame{})));
        hs.push_back(StartRoutine(Loop(WaitForFixedUpdate{})));
        hs.push_back(StartRoutine(Loop(WaitForSeconds{0.01f})));
        hs.push_back(StartRoutine(Loop(WaitForSecondsRealtime{0.01f})));
        hs.push_back(StartRoutine(Loop(WaitUntil{[] { return true; }})));
        hs.push_back(StartRoutine(Loop(WaitWhile{[] { return false; }})));
        hs.push_back(StartRoutine(ParentOfEndless()));
        hs.push_back(StartRoutine(WaitsOnHandle(hs[0])));
        return hs;
    }
};

// Stands in for an asynchronous operation: an object with isDone() can be awaited directly.
struct FakeOp {
    bool done = false;
    bool isDone() const { return done; }
};

// Awaits through a pointer, so the caller can flip `done` later and must keep the operation alive
// until the routine ends.
Routine WaitForOp(FakeOp* op) {
    Mark("op.begin");
    co_await *op;
    Mark("op.end");
}

class Routines : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Engine::Reset(); }

    /// A fresh application with marks at the frame stages that are hooks.
    static void Fresh() {
        // The reset comes first, so whatever tearing down the old routines might still mark or
        // count is wiped by the two lines after it. It also puts the frame count back to 0, which
        // the expected marks of every case rely on.
        Engine::Reset();
        g_log.clear();
        g_resumes = 0;
        Engine::AddHook(FrameStage::PhysicsSimulate, [] { Mark("Physics"); });
        Engine::AddHook(FrameStage::Tweens, [] { Mark("Tweens"); });
        Engine::AddHook(FrameStage::Render, [] { Mark("Render"); });
        Engine::AddHook(FrameStage::EndOfFrame, [] { Mark("EndOfFrame"); });
    }
    /// One frame of 0.02 s: exactly one physics step at the default fixed step.
    static void Frame(double dt = 0.02) { Engine::Frame(dt); }
    // Passes the same dt to each frame. With the default, n frames advance the clock by n * 0.02 s
    // and give n physics steps.
    static void Frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    /// Starts a routine inside the next frame, after the physics steps and before Update.
    static void StartDuringNextFrame(Behaviour& host, std::function<Routine()> make) {
        // Uses a hook that removes itself on its first run. The id sits behind a shared_ptr
        // because the closure is built before AddHook returns the id, and because this function
        // has returned by the time the hook runs. `make` is a factory, so the routine is created
        // inside the frame as well.
        auto id = std::make_shared<int>(0);
        Ref<Behaviour> ref(&host);
        *id = Engine::AddHook(FrameStage::Input, [ref, make, id] {
            // Without this the hook would start another routine in every later frame.
            Engine::RemoveHook(*id);
            ref->StartRoutine(make());
        });
    }
    // The reference belongs to the scene object and is valid only until that object or the
    // behaviour is destroyed.
    static Host& NewHost(const std::string& name = "host", Transform* parent = nullptr) {
        SceneObject* go = SceneObject::Create(name);
        if (parent) go->transform().SetParent(parent);
        return *go->AddComponent<Host>();
    }
};

Routine NoWait() {
    Mark("now");
    // Makes the function a coroutine even though it never waits.
    co_return;
}

TEST_F(Routines, RunsAtOnceUpToTheFirstWait) {
    Host& host = NewHost();
    RoutineHandle h = host.StartRoutine(WaitOnce("r", WaitForEndOfFrame{}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"0:r.begin"}))
        << "the body ran inside StartRoutine, up to its wait";
    EXPECT_TRUE(h);
    EXPECT_EQ(RoutineScheduler::Count(), 1u);
    Frame();
    // Started before frame 0, so the end-of-frame stage of frame 0 already completes it.
    EXPECT_EQ(CountOf("0:r.end"), 1u);
    EXPECT_FALSE(h) << "the handle reads false once the routine ended";
    EXPECT_EQ(RoutineScheduler::Count(), 0u);

    // A routine without a wait finishes inside StartRoutine.
    g_log.clear();
    RoutineHandle done = host.StartRoutine(NoWait());
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:now"}));
    EXPECT_FALSE(done);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

// One row of the stage table. The two expected marks pin the resume from both sides, so a resume
// in the right frame but at the wrong point still fails.
struct StageCase {
    const char* name;
    std::function<Routine()> make;
    const char* before;  // the mark right before the routine's resume
    const char* after;   // and right after it
};

TEST_F(Routines, EachWaitResumesAtItsStage) {
    // Started in frame 0 between the physics step and Update.
    const StageCase cases[] = {
        {"end of frame: same frame, after rendering, before the end-of-frame hooks",
         [] { return WaitOnce("r", WaitForEndOfFrame{}); }, "0:Render", "0:EndOfFrame"},
        {"next frame: after Update, before tweens", [] { return WaitOnce("r", WaitForNextFrame{}); },
         "1:Update", "1:Tweens"},
        {"zero seconds is the next frame", [] { return WaitOnce("r", WaitForSeconds{0}); }, "1:Update",
         "1:Tweens"},
        {"zero realtime seconds is the next frame", [] { return WaitOnce("r", WaitForSecondsRealtime{0}); },
         "1:Update", "1:Tweens"},
        {"fixed update: after the next physics step", [] { return WaitOnce("r", WaitForFixedUpdate{}); },
         "1:Physics", "1:Update"},
        {"a true condition is first checked in the next frame",
         [] { return WaitOnce("r", WaitUntil{[] { return true; }}); }, "1:Update", "1:Tweens"},
        {"a false WaitWhile likewise", [] { return WaitOnce("r", WaitWhile{[] { return false; }}); },
         "1:Update", "1:Tweens"},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Supplies the Update marks that several rows name as a neighbour; the hooks alone do not
        // mark Update.
        SceneObject::Create("probe")->AddComponent<Probe>();
        Host& host = NewHost();
        StartDuringNextFrame(host, c.make);
        // The latest expected resume is in frame 1, so the third frame is there to expose a second
        // one.
        Frames(3);
        ASSERT_EQ(CountOf("0:r.begin"), 1u);
        // Confirms the starting point that the table assumes: physics of frame 0 is over and
        // Update has not run. That is why a fixed-update wait resumes only in frame 1.
        EXPECT_EQ(g_log[static_cast<std::size_t>(IndexOf("0:r.begin")) + 1], "0:Update");
        std::ptrdiff_t end = -1;
        for (std::size_t i = 0; i < g_log.size(); ++i)
            if (g_log[i].ends_with(":r.end")) {
                EXPECT_EQ(end, -1) << "resumed twice";
                end = static_cast<std::ptrdiff_t>(i);
            }
        // Guards the lookups at end - 1 and end + 1. For the zero-seconds row the log reads
        // "1:Update", "1:r.end", "1:Tweens".
        ASSERT_GT(end, 0);
        EXPECT_EQ(g_log[static_cast<std::size_t>(end) - 1], c.before);
        EXPECT_EQ(g_log[static_cast<std::size_t>(end) + 1], c.after);
    }
}

TEST_F(Routines, EndOfFrameWaitStartedBetweenFramesResumesAtTheNextFramesEnd) {
    Host& host = NewHost();
    host.StartRoutine(WaitOnce("r", WaitForEndOfFrame{}));
    Frame();
    ASSERT_EQ(CountOf("0:r.end"), 1u);
    EXPECT_EQ(g_log[static_cast<std::size_t>(IndexOf("0:r.end")) - 1], "0:Render");
}

TEST_F(Routines, RepeatedWaitsResumeOncePerFrameOrPhysicsStep) {
    Host& host = NewHost();
    StartDuringNextFrame(host, [] { return Forever("eof", WaitForEndOfFrame{}); });
    StartDuringNextFrame(host, [] { return Forever("next", WaitForNextFrame{}); });
    StartDuringNextFrame(host, [] { return Forever("fixed", WaitForFixedUpdate{}); });
    Frames(3);
    // This is frame 3, and 0.06 / 0.02 gives its three steps.
    Frame(0.06);  // three physics steps in one frame
    for (int f = 0; f < 4; ++f) {
        const std::string p = std::to_string(f) + ":";
        EXPECT_EQ(CountOf(p + "eof"), 1u) << "frame " << f;
        EXPECT_EQ(CountOf(p + "next"), f == 0 ? 0u : 1u) << "frame " << f;
        // In frame 0 the routines start after the physics step and before the end of the frame, so
        // only "eof" resumes there. "fixed" then follows the number of steps: one in frames 1 and
        // 2, three in frame 3, while "next" stays at one however many steps run.
        EXPECT_EQ(CountOf(p + "fixed"), f == 0 ? 0u : f == 3 ? 3u : 1u) << "frame " << f;
    }
    // Each fixed resume follows its own step.
    for (std::size_t i = 0; i < g_log.size(); ++i) {
        if (g_log[i].ends_with(":fixed")) {
            // Index i - 1 is valid because the physics mark of frame 0 comes before any resume.
            EXPECT_TRUE(g_log[i - 1].ends_with(":Physics")) << i;
        }
    }
}

// In frame n the scaled clock has reached (n + 1) * 0.1 * scale. At scale 1 the 0.35 s wait is
// over at 0.4, in frame 3; at 0.5 each frame adds 0.05, so seven frames are needed and it ends in
// frame 6; at 2 it ends at 0.4, in frame 1. At 0 the clock stands still and the wait never ends.
// The realtime wait ends in frame 3 whatever the scale.
TEST_F(Routines, SecondsCountScaledGameTimeAndRealtimeIgnoresTheScale) {
    struct Case {
        float scale;
        int scaledFrame;    // frame the scaled wait resumes in, -1 for never
        int realtimeFrame;  // frame the realtime wait resumes in
    };
    // 0.1 s frames, waits of 0.35 s started before frame 0.
    const Case cases[] = {{1.0f, 3, 3}, {0.5f, 6, 3}, {2.0f, 1, 3}, {0.0f, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("time scale " + std::to_string(c.scale));
        Fresh();
        Time::SetTimeScale(c.scale);
        Host& host = NewHost();
        host.StartRoutine(WaitOnce("scaled", WaitForSeconds{0.35f}));
        host.StartRoutine(WaitOnce("real", WaitForSecondsRealtime{0.35f}));
        // Twelve frames go well past frame 6, the latest expected resume, so the zero-scale case
        // shows a wait that really stays pending.
        Frames(12, 0.1);
        if (c.scaledFrame < 0)
            EXPECT_EQ(Ran("scaled.end"), 0u);
        else
            EXPECT_EQ(CountOf(std::to_string(c.scaledFrame) + ":scaled.end"), 1u);
        EXPECT_EQ(CountOf(std::to_string(c.realtimeFrame) + ":real.end"), 1u);
    }
}

Routine TwoWaits() {
    co_await WaitForSeconds{0.25f};
    Mark("first");
    co_await WaitForSeconds{0.25f};  // counted from the first wait's resume, not from the start
    Mark("second");
}

TEST_F(Routines, EachSecondsWaitCountsFromWhenItBegins) {
    Host& host = NewHost();
    host.StartRoutine(TwoWaits());
    Frames(8, 0.1);
    EXPECT_EQ(CountOf("2:first"), 1u);   // t = 0.3
    EXPECT_EQ(CountOf("5:second"), 1u);  // 0.3 + 0.25 = 0.55, reached at t = 0.6
}

Routine Inner(std::string name) {
    Mark(name + ".begin");
    co_await WaitForEndOfFrame{};
    Mark(name + ".end");
}

Routine Middle() {
    co_await Inner("inner1");
    Mark("middle.after1");
    // Begins inside the end-of-frame stage of frame 0, when inner1 has just ended. Its wait is not
    // served by the stage already running, so it resumes at the end of frame 1.
    co_await Inner("inner2");
    Mark("middle.end");
}

Routine Outer() {
    Mark("outer.begin");
    co_await Middle();
    Mark("outer.end");
}

// Covers three levels. Awaiting a child runs it at once up to its first wait, so inner1 begins
// before any frame has run. When a child ends, the parent goes on within the same stage: in frame
// 1 the ends of inner2, middle and outer follow each other with no other mark between them.
TEST_F(Routines, NestedRoutinesResumeTheParentWhenTheChildEndsInTheSameStage) {
    Host& host = NewHost();
    RoutineHandle h = host.StartRoutine(Outer());
    EXPECT_EQ(g_log, (std::vector<std::string>{"0:outer.begin", "0:inner1.begin"}));
    Frame();
    Frame();
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"0:outer.begin", "0:inner1.begin", "0:Physics", "0:Tweens",
                                        "0:Render", "0:inner1.end", "0:middle.after1", "0:inner2.begin",
                                        "0:EndOfFrame", "1:Physics", "1:Tweens", "1:Render", "1:inner2.end",
                                        "1:middle.end", "1:outer.end", "1:EndOfFrame"}));
    EXPECT_FALSE(h);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

Routine ChildThatEndsAtOnce() {
    Mark("child");
    co_return;
}

Routine ParentOfInstantChild() {
    co_await ChildThatEndsAtOnce();
    Mark("parent.after");
    co_await WaitForEndOfFrame{};
    Mark("parent.end");
}

// Both marks must be in the log before any frame runs, which shows that the parent went straight
// on inside StartRoutine.
TEST_F(Routines, AChildThatEndsAtOnceDoesNotSuspendTheParent) {
    Host& host = NewHost();
    host.StartRoutine(ParentOfInstantChild());
    EXPECT_EQ(g_log, (std::vector<std::string>{"0:child", "0:parent.after"}));
    Frame();
    EXPECT_EQ(CountOf("0:parent.end"), 1u);
}

// Takes the handle by value, so it works with a handle that is running, ended or empty.
Routine Waiter(std::string name, RoutineHandle on) {
    co_await on;
    Mark(name);
}

TEST_F(Routines, WaitingOnAHandleResumesWhenThatRoutineEndsOrIsStopped) {
    Host& a = NewHost("a");
    Host& b = NewHost("b");
    RoutineHandle ends = a.StartRoutine(WaitOnce("target", WaitForSeconds{0.05f}));
    RoutineHandle stopped = a.StartRoutine(Forever("endless", WaitForNextFrame{}));
    b.StartRoutine(Waiter("after-ends", ends));
    b.StartRoutine(Waiter("after-ends-2", ends));
    b.StartRoutine(Waiter("after-stopped", stopped));
    // Frames 0 and 1 bring the clock to 0.04 s, still short of the target's 0.05 s.
    Frames(2);
    EXPECT_EQ(Ran("after-ends"), 0u);
    Frames(2);
    // t = 0.06 in frame 2: the target ends, both of its waiters carry on right after it.
    std::ptrdiff_t end = IndexOf("2:target.end");
    ASSERT_GE(end, 0);
    EXPECT_EQ(g_log[static_cast<std::size_t>(end) + 1], "2:after-ends");
    // Waiters on one routine carry on in the order in which they began to wait.
    EXPECT_EQ(g_log[static_cast<std::size_t>(end) + 2], "2:after-ends-2");
    EXPECT_EQ(Ran("after-stopped"), 0u);
    a.StopRoutine(stopped);
    // No frame runs between the stop and this check, so the waiter was resumed inside StopRoutine
    // itself. The prefix is 4 because four frames are complete.
    EXPECT_EQ(CountOf("4:after-stopped"), 1u) << "a stopped routine lets its waiters carry on";

    // A handle that already ended, and an empty one, do not suspend.
    g_log.clear();
    b.StartRoutine(Waiter("ended", ends));
    b.StartRoutine(Waiter("empty", RoutineHandle{}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"4:ended", "4:empty"}));
}

TEST_F(Routines, StopRoutineAndStopAllRoutines) {
    Host& host = NewHost("host");
    Host& other = NewHost("other");
    RoutineHandle one = host.StartRoutine(Forever("one", WaitForNextFrame{}));
    RoutineHandle two = host.StartRoutine(Forever("two", WaitForEndOfFrame{}));
    RoutineHandle three = host.StartRoutine(Forever("three", WaitForFixedUpdate{}));
    RoutineHandle elsewhere = other.StartRoutine(Forever("elsewhere", WaitForEndOfFrame{}));
    Frames(2);
    // Stopped after frames 0 and 1, so the next frame is number 2 and must hold no mark of "one"
    // while its siblings go on.
    host.StopRoutine(one);
    EXPECT_FALSE(one);
    EXPECT_TRUE(two);
    Frame();
    EXPECT_EQ(CountOf("2:one"), 0u);
    EXPECT_EQ(CountOf("2:two"), 1u);
    EXPECT_EQ(CountOf("2:three"), 1u);

    // A stale handle whose slot went to a new routine stops nothing.
    RoutineHandle fresh = host.StartRoutine(Forever("fresh", WaitForEndOfFrame{}));
    // The handle refers to a routine that is already over, so this must leave "fresh" alone even
    // if it reuses the same storage.
    host.StopRoutine(one);
    host.StopRoutine(RoutineHandle{});
    EXPECT_TRUE(fresh);

    host.StopAllRoutines();
    EXPECT_FALSE(two);
    EXPECT_FALSE(three);
    EXPECT_FALSE(fresh);
    EXPECT_TRUE(elsewhere) << "StopAllRoutines stops only the host's own routines";
    EXPECT_EQ(RoutineScheduler::Count(), 1u);
    // Runs frames 3 and 4, the two that the loop below checks for marks of stopped routines.
    Frames(2);
    for (const char* name : {"one", "two", "three", "fresh"}) {
        EXPECT_EQ(CountOf(std::string("3:") + name), 0u) << name;
        EXPECT_EQ(CountOf(std::string("4:") + name), 0u) << name;
    }
    EXPECT_EQ(CountOf("4:elsewhere"), 1u);
}

// One way for a host to go away. `kill` receives the parent, the object and the behaviour so that
// each row can strike at a different level.
struct KillCase {
    const char* name;
    std::function<void(SceneObject& parent, SceneObject& object, Host& host)> kill;
    bool queued;      // takes effect when the destroy queue is flushed
    bool reactivate;  // switched back on afterwards: the routines must stay dead
};

// Runs each way of losing the host twice, once between frames and once from inside a frame, with
// every kind of wait pending. The resume count taken at the moment of death must not change
// afterwards.
TEST_F(Routines, RoutinesDieWithTheirHostAndAreNeverResumedAfterwards) {
    const KillCase cases[] = {
        {"DestroyImmediate of the object", [](SceneObject&, SceneObject& o, Host&) { DestroyImmediate(&o); },
         false, false},
        {"DestroyImmediate of the behaviour",
         [](SceneObject&, SceneObject&, Host& h) { DestroyImmediate(&h); }, false, false},
        {"DestroyImmediate of the parent", [](SceneObject& p, SceneObject&, Host&) { DestroyImmediate(&p); },
         false, false},
        {"Destroy of the object", [](SceneObject&, SceneObject& o, Host&) { Destroy(&o); }, true, false},
        {"Destroy of the parent", [](SceneObject& p, SceneObject&, Host&) { Destroy(&p); }, true, false},
        {"Destroy of the behaviour", [](SceneObject&, SceneObject&, Host& h) { Destroy(&h); }, true, false},
        {"deactivating the object", [](SceneObject&, SceneObject& o, Host&) { o.SetActive(false); }, false,
         true},
        {"deactivating the parent", [](SceneObject& p, SceneObject&, Host&) { p.SetActive(false); }, false,
         true},
        {"loading another scene",
         [](SceneObject&, SceneObject&, Host&) {
             // Registers a scene that builds nothing, so loading it only replaces the scene that
             // holds the host.
             SceneRegistry::Register("Other", [](Scene&) {});
             SceneRegistry::LoadSceneNow("Other");
         },
         false, false},
    };
    for (const KillCase& c : cases) {
        for (bool midFrame : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (midFrame ? ", during a frame" : ", between frames"));
            Fresh();
            SceneObject* parent = SceneObject::Create("parent");
            SceneObject* object = SceneObject::Create("object");
            object->transform().SetParent(&parent->transform());
            Host* host = object->AddComponent<Host>();
            // Some rows destroy these objects, which leaves the raw pointers dangling. The refs
            // tell afterwards whether the objects may still be touched.
            Ref<SceneObject> parentRef(parent), objectRef(object);
            std::vector<RoutineHandle> hs = host->StartEveryKind();
            Frames(3);
            ASSERT_GT(g_resumes, 0);
            ASSERT_EQ(RoutineScheduler::Count(), hs.size() + 1)
                << "one per kind, and the child of the parent";
            // -1 means that no count was taken. The assertion further down uses it to make sure
            // the hook that records the count really ran.
            int before = -1;
            if (midFrame) {
                // From the input stage of the frame, before its routine stages; a queued destroy still
                // lets this frame's routines run, up to the destroy queue.
                int killHook = 0;
                // The hook reads its own id through the reference, and the id is assigned by the
                // time Frame() runs the hook.
                killHook = Engine::AddHook(FrameStage::Input, [&] {
                    Engine::RemoveHook(killHook);
                    // Taken here and not before Frame(), because the fixed-update routine has
                    // already resumed in this frame by the time of the input stage.
                    if (!c.queued) before = g_resumes;
                    c.kill(*parent, *object, *host);
                });
                if (c.queued)
                    Engine::AddHook(
                        FrameStage::EndOfFrame,
                        [&] {
                            // Records only the first time. This hook is never removed, so it runs
                            // again in the later frames and would otherwise overwrite the count
                            // with a newer one and hide a wrongful resume.
                            if (before < 0) before = g_resumes;
                        },
                        static_cast<HookOrder>(1000));  // after every hook of the stage
                Frame();
            } else {
                before = g_resumes;
                c.kill(*parent, *object, *host);
                // Between frames nothing reaches the destroy queue by itself, so it is flushed by
                // hand before the checks.
                if (c.queued) Engine::FlushDestroyQueue();
            }
            ASSERT_GE(before, 0);
            for (auto& h : hs) EXPECT_FALSE(h);
            EXPECT_EQ(RoutineScheduler::Count(), 0u);
            // Also covers the routine waiting on hs[0]: stopping that one as the host dies must
            // not release the waiter.
            EXPECT_EQ(g_resumes, before) << "a routine ran while its host was going";
            if (c.reactivate && parentRef && objectRef) {
                // Switches on both levels, since a row deactivates either the parent or the object
                // and the host is active only if both are.
                parent->SetActive(true);
                object->SetActive(true);
                ASSERT_TRUE(host->isActiveAndEnabled());
            }
            Frames(4);
            EXPECT_EQ(g_resumes, before) << "a routine ran after its host died";
        }
    }
}

TEST_F(Routines, DisablingTheBehaviourDoesNotStopItsRoutines) {
    Host& host = NewHost();
    RoutineHandle h = host.StartRoutine(host.Loop(WaitForNextFrame{}));
    Frame();
    host.SetEnabled(false);
    const int before = host.own;
    // Update already set this in frame 0, so it is cleared to show whether the disabled frames set
    // it again.
    host.updated = false;
    Frames(3);
    EXPECT_TRUE(h);
    // One next-frame resume for each of the three frames, just as if the behaviour were enabled.
    EXPECT_EQ(host.own, before + 3);
    EXPECT_FALSE(host.updated) << "no Update while disabled";

    // A disabled behaviour on an active object may also start one.
    RoutineHandle started = host.StartRoutine(WaitOnce("disabled", WaitForEndOfFrame{}));
    EXPECT_TRUE(started);
    Frame();
    // Four frames ran before this start, which makes the extra one frame 4.
    EXPECT_EQ(CountOf("4:disabled.end"), 1u);
}

TEST_F(Routines, StartOnAnInactiveObjectIsLoggedAndReturnsAnEmptyHandle) {
    Host& host = NewHost("Sleeper");
    SceneObject* parent = SceneObject::Create("parent");
    Host& child = NewHost("Child", &parent->transform());
    // Two ways of being inactive: the first host's own object is switched off, while the child is
    // inactive only through its parent. Both must refuse the start.
    host.gameObject().SetActive(false);
    parent->SetActive(false);
    LogCapture cap;
    RoutineHandle h = host.StartRoutine(WaitOnce("never", WaitForEndOfFrame{}));
    RoutineHandle hc = child.StartRoutine(WaitOnce("never", WaitForEndOfFrame{}));
    EXPECT_FALSE(h);
    EXPECT_EQ(h.Id(), 0u);
    EXPECT_FALSE(hc);
    EXPECT_TRUE(cap.Has(LogLevel::Error,
                        "Coroutine couldn't be started because the the game object 'Sleeper' is inactive!"));
    EXPECT_TRUE(cap.Has(LogLevel::Error,
                        "Coroutine couldn't be started because the the game object 'Child' is inactive!"));
    EXPECT_TRUE(g_log.empty()) << "the body never ran";
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
    Frame();
    EXPECT_EQ(Ran("never.end"), 0u);
}

// With frames = 0 the loop is skipped and the throw happens inside StartRoutine. With 2 it happens
// on the second resume.
Routine ThrowsAfter(std::string name, int frames) {
    for (int i = 0; i < frames; ++i) co_await WaitForNextFrame{};
    Mark(name + ".throws");
    throw std::runtime_error(name + " failed");
}

Routine ParentOfThrower() {
    co_await ThrowsAfter("child", 1);
    Mark("parent.after");
}

// The exception never leaves the engine: the caller of StartRoutine gets an ended handle and an
// error in the log.
TEST_F(Routines, AnExceptionIsLoggedAndEndsOnlyThatRoutine) {
    Host& host = NewHost();
    LogCapture cap;
    RoutineHandle atOnce = host.StartRoutine(ThrowsAfter("atonce", 0));  // throws inside StartRoutine
    EXPECT_FALSE(atOnce);
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "atonce failed"));
    RoutineHandle later = host.StartRoutine(ThrowsAfter("later", 2));
    RoutineHandle sibling = host.StartRoutine(Forever("sibling", WaitForNextFrame{}));
    host.StartRoutine(ParentOfThrower());
    Frames(4);
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "later failed"));
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "child failed"));
    // One error each for "atonce", "later" and "child". The failed child is not rethrown into its
    // parent, which would have added a fourth and skipped "parent.after".
    EXPECT_EQ(cap.Count(LogLevel::Error), 3u);
    EXPECT_FALSE(later);
    EXPECT_TRUE(sibling);
    EXPECT_EQ(CountOf("3:sibling"), 1u) << "the other routines of the host carry on";
    EXPECT_EQ(Ran("parent.after"), 1u) << "the parent of a failed child carries on";
    EXPECT_TRUE(host.updated) << "the host's callbacks carry on";
}

struct SelfDestroyer : Behaviour {
    // Points to a counter owned by the test, so the result can still be read after the behaviour
    // is destroyed.
    int* after = nullptr;
    // After DestroyImmediate the body still runs to its next co_await, but the host is gone by
    // then. Until that wait it may use only its own parameters and globals, which is why Mark is
    // fine there and `after` is not.
    Routine Run(bool immediate) {
        co_await WaitForNextFrame{};
        if (immediate)
            DestroyImmediate(&gameObject());
        else
            Destroy(&gameObject());
        Mark("destroyed");
        co_await WaitForEndOfFrame{};
        Mark(immediate ? "after-immediate" : "after-queued");
        ++*after;
    }
    // The parent is suspended on the child while the child destroys the host they share, so
    // neither may go on once the child reaches its wait.
    Routine RunThroughChild() {
        co_await WaitForNextFrame{};
        co_await DestroyFromChild();
        Mark("parent-after-child");
        ++*after;
    }
    Routine DestroyFromChild() {
        DestroyImmediate(&gameObject());
        Mark("child-destroyed");
        co_await WaitForEndOfFrame{};
        Mark("child-after");
    }
};

TEST_F(Routines, ARoutineThatDestroysItsOwnHostIsSafe) {
    int after = 0;
    for (bool immediate : {true, false}) {
        SceneObject* go = SceneObject::Create(immediate ? "immediate" : "queued");
        auto* b = go->AddComponent<SelfDestroyer>();
        b->after = &after;
        b->StartRoutine(b->Run(immediate));
    }
    Frames(3);
    EXPECT_EQ(Ran("destroyed"), 2u) << "the routine runs on to its next wait";
    EXPECT_EQ(Ran("after-immediate"), 0u) << "never resumed after DestroyImmediate";
    EXPECT_EQ(Ran("after-queued"), 1u) << "a queued destroy lands after the end-of-frame routines";
    // Only the queued run reaches the increment, so the shared counter ends at 1 and must still be
    // 1 after the nested case.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
    EXPECT_EQ(SceneRegistry::ActiveScene().rootCount(), 0);

    // Destroyed from inside a child routine: neither the child nor the parent go on past a wait.
    SceneObject* go = SceneObject::Create("nested");
    auto* b = go->AddComponent<SelfDestroyer>();
    b->after = &after;
    b->StartRoutine(b->RunThroughChild());
    Frames(3);
    EXPECT_EQ(Ran("child-destroyed"), 1u);
    EXPECT_EQ(Ran("child-after"), 0u);
    EXPECT_EQ(Ran("parent-after-child"), 0u) << "the parent must not pass its wait on a dead host";
    EXPECT_EQ(after, 1);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

// Stops its own routines from inside them. A stopped routine still runs to its next co_await and
// is not resumed after that.
struct SelfStopper : Behaviour {
    RoutineHandle self;
    Routine StopsItself() {
        // This wait is needed: the body starts inside StartRoutine, before the returned handle has
        // been stored in `self`. Without it the routine would stop an empty handle.
        co_await WaitForNextFrame{};
        StopRoutine(self);
        Mark("stopped-self");
        co_await WaitForEndOfFrame{};
        Mark("after-self-stop");
    }
    Routine StopsAll() {
        co_await WaitForEndOfFrame{};
        StopAllRoutines();
        Mark("stopped-all");
        co_await WaitForEndOfFrame{};
        Mark("after-stop-all");
    }
};

TEST_F(Routines, ARoutineThatStopsItselfIsSafe) {
    auto* b = SceneObject::Create("s")->AddComponent<SelfStopper>();
    b->self = b->StartRoutine(b->StopsItself());
    Frames(3);
    EXPECT_EQ(Ran("stopped-self"), 1u);
    EXPECT_EQ(Ran("after-self-stop"), 0u);
    EXPECT_FALSE(b->self);

    // StopAllRoutines from a routine also stops one due later in the same stage.
    b->StartRoutine(b->StopsAll());
    b->StartRoutine(Forever("same-stage", WaitForEndOfFrame{}));
    b->StartRoutine(Forever("other-stage", WaitForNextFrame{}));
    Frames(3);
    EXPECT_EQ(CountOf("3:stopped-all"), 1u);
    for (const char* m : {"after-stop-all", "same-stage"}) EXPECT_EQ(Ran(m), 0u) << m;
    // Started between frames, it is over in the next frame's stage, before that frame's end.
    EXPECT_EQ(Ran("other-stage"), 1u);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

// Two waits with opposite predicates watch the same flag, so both must end in the same frame once
// it flips, while a third throws on its first check.
TEST_F(Routines, ConditionsArePolledOncePerFrameAndAThrowingOneEndsOnlyItsRoutine) {
    Host& host = NewHost();
    int polls = 0;
    bool open = false;
    int throwingPolls = 0;
    RoutineHandle bad;
    // Started in frame 0, so frame 1 holds the first check.
    StartDuringNextFrame(host, [&] {
        return WaitOnce("until", WaitUntil{[&] {
                            ++polls;
                            return open;
                        }});
    });
    StartDuringNextFrame(host, [&] { return WaitOnce("while", WaitWhile{[&] { return !open; }}); });
    int id = 0;
    // Written out instead of using StartDuringNextFrame because the test needs the handle that
    // StartRoutine returns.
    id = Engine::AddHook(FrameStage::Input, [&] {
        Engine::RemoveHook(id);
        bad = host.StartRoutine(WaitOnce("bad", WaitUntil{[&]() -> bool {
                                             ++throwingPolls;
                                             throw std::runtime_error("predicate broke");
                                         }}));
    });
    LogCapture cap;
    // Frames 0 to 2: nothing is polled in the starting frame, so frames 1 and 2 account for the
    // two polls. Frame 3 makes the third, which finds the flag open.
    Frames(3);
    EXPECT_EQ(polls, 2) << "first checked in the next frame, then once a frame";
    open = true;
    Frame();
    EXPECT_EQ(CountOf("3:until.end"), 1u);
    EXPECT_EQ(CountOf("3:while.end"), 1u);
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(bad);
    EXPECT_EQ(throwingPolls, 1);
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "predicate broke"));
    EXPECT_EQ(cap.Count(LogLevel::Error), 1u);
    EXPECT_EQ(Ran("bad.end"), 0u);
}

TEST_F(Routines, AsynchronousOperationsArePolledOnceAFrame) {
    Host& host = NewHost();
    FakeOp op;
    host.StartRoutine(WaitForOp(&op));
    Frames(2);
    EXPECT_EQ(IndexOf("1:op.end"), -1);
    // Set between frames 1 and 2, so the poll in frame 2 is the first to see it.
    op.done = true;
    Frame();
    EXPECT_EQ(CountOf("2:op.end"), 1u);
}

TEST_F(Routines, ResetDestroysEveryRoutineFrame) {
    Host& host = NewHost();
    host.StartEveryKind();
    Frame();
    EXPECT_GT(RoutineScheduler::Count(), 0u);
    Engine::Reset();
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
    // Read after the reset, which has also destroyed the host. Only the global counter may be used
    // from here on, not the `host` reference.
    const int before = g_resumes;
    Frames(2);
    EXPECT_EQ(g_resumes, before);
}

}  // namespace
