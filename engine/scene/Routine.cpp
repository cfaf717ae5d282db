#include "scene/Routine.h"

#include <exception>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Time.h"

namespace platform {
namespace {

using Handle = std::coroutine_handle<Routine::promise_type>;

struct State {
    Handle h;
    RefBase host;
    Behaviour* hostPtr = nullptr;
    uint32_t generation = 1;
    bool used = false;
    bool running = false;
    bool stopRequested = false;
    WaitKind wait = WaitKind::None;
    double wakeAt = 0;
    int registeredFrame = 0;
    std::function<bool()> poll;
    std::vector<std::pair<uint32_t, uint32_t>> waiters;  // routines waiting for this one
};

struct Ticket {
    uint32_t id, generation;
};

struct Scheduler {
    std::vector<State> states{State{}};  // slot 0 unused
    std::vector<uint32_t> freeIds;
    std::vector<Ticket> frameWaits, endOfFrame, fixedWaits;
    std::size_t alive = 0;

    State* Get(uint32_t id, uint32_t gen) {
        if (id == 0 || id >= states.size()) return nullptr;
        State& s = states[id];
        return s.used && s.generation == gen ? &s : nullptr;
    }

    uint32_t Allocate() {
        uint32_t id;
        if (!freeIds.empty()) {
            id = freeIds.back();
            freeIds.pop_back();
        } else {
            id = static_cast<uint32_t>(states.size());
            states.emplace_back();
        }
        states[id].used = true;
        ++alive;
        return id;
    }

    /// Ends a routine: frees its frame and slot, then lets its waiters carry on.
    void Finish(uint32_t id) {
        State& s = states[id];
        if (!s.used) return;
        Handle h = s.h;
        auto waiters = std::move(s.waiters);
        if (Behaviour* b = static_cast<Behaviour*>(s.host.TryObject())) DecrementHost(*b);
        const uint32_t gen = s.generation;
        s = State{};
        s.generation = NextGen(gen);
        freeIds.push_back(id);
        --alive;
        if (h) h.destroy();
        for (auto [wid, wgen] : waiters) {
            State* w = Get(wid, wgen);
            if (w && w->wait == WaitKind::Routine) Resume(wid);
        }
    }

    static uint32_t NextGen(uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

    static void DecrementHost(Behaviour& b);

    void Resume(uint32_t id) {
        State* s = &states[id];
        if (s->running) return;
        // The host must still be alive and active, and the routine not stopped; otherwise it dies
        // unresumed. Stopping one routine resumes its waiters, which may belong to a host that is
        // being destroyed or deactivated right now.
        auto* host = static_cast<Behaviour*>(s->host.TryObject());
        if (!host || s->stopRequested || !host->gameObject().activeInHierarchy()) {
            Finish(id);
            return;
        }
        s->wait = WaitKind::None;
        s->poll = nullptr;
        s->running = true;
        Handle h = s->h;
        h.resume();       // exceptions are caught by the promise
        s = &states[id];  // the vector may have grown while the routine ran
        s->running = false;
        if (s->stopRequested || h.done() || !s->host) Finish(id);
    }

    void Wait(uint32_t id, WaitKind kind, double value, std::function<bool()> poll) {
        State& s = states[id];
        s.wait = kind;
        s.registeredFrame = Time::framesBegun();
        Ticket t{id, s.generation};
        switch (kind) {
            case WaitKind::Seconds:
                s.wakeAt = Time::timeAsDouble() + value;
                frameWaits.push_back(t);
                break;
            case WaitKind::SecondsRealtime:
                s.wakeAt = Time::realtimeAsDouble() + value;
                frameWaits.push_back(t);
                break;
            case WaitKind::NextFrame:
                frameWaits.push_back(t);
                break;
            case WaitKind::Poll:
                s.poll = std::move(poll);
                frameWaits.push_back(t);
                break;
            case WaitKind::EndOfFrame:
                endOfFrame.push_back(t);
                break;
            case WaitKind::FixedUpdate:
                fixedWaits.push_back(t);
                break;
            case WaitKind::Routine:
            case WaitKind::None:
                break;
        }
    }

    static Scheduler& I() {
        static Scheduler s;
        return s;
    }
};

}  // namespace

// Host counters live on the behaviour so deactivation only scans when it has routines.
struct RoutineHostAccess {
    static uint32_t Count(const Behaviour& b) { return b._routineCount; }
    static void Inc(Behaviour& b) { ++b._routineCount; }
    static void Dec(Behaviour& b) {
        if (b._routineCount) --b._routineCount;
    }
};

void Scheduler::DecrementHost(Behaviour& b) { RoutineHostAccess::Dec(b); }

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown exception");
    }
}

void Routine::promise_type::Awaiter::await_suspend(std::coroutine_handle<promise_type> h) {
    Scheduler& s = Scheduler::I();
    uint32_t id = h.promise().id;
    if (kind == WaitKind::Routine) {
        State* target = s.Get(waitOn, waitOnGeneration);
        s.states[id].wait = WaitKind::Routine;
        if (target) target->waiters.emplace_back(id, s.states[id].generation);
        return;
    }
    s.Wait(id, kind, value, std::move(poll));
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(RoutineHandle other) {
    // A routine stopped while running (its host destroyed under it, say) must not pass a wait.
    const bool stopping = Scheduler::I().states[id].stopRequested;
    if (!other) return {WaitKind::Routine, 0, {}, 0, 0, !stopping};
    return {WaitKind::Routine, 0, {}, other.Id(), other.Generation()};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(Routine&& child) {
    Scheduler& s = Scheduler::I();
    State& me = s.states[id];
    Behaviour* host = static_cast<Behaviour*>(me.host.TryObject());
    if (!host) return {WaitKind::Routine, 0, {}, 0, 0, false};  // suspends, then ends
    RoutineHandle h = RoutineScheduler::Start(*host, std::move(child));
    return await_transform(h);
}

RoutineHandle::operator bool() const { return Scheduler::I().Get(_id, _generation) != nullptr; }

RoutineHandle RoutineScheduler::Start(Behaviour& host, Routine r) {
    if (!r.Valid()) return {};
    if (!host.gameObject().activeInHierarchy() || host.IsDestroyed()) {
        Log::Error("Coroutine couldn't be started because the the game object '" + host.name() +
                   "' is inactive!");
        return {};
    }
    Scheduler& s = Scheduler::I();
    uint32_t id = s.Allocate();
    Handle h = r.Release();
    h.promise().id = id;
    State& st = s.states[id];
    st.h = h;
    st.host = RefBase(&host);
    RoutineHostAccess::Inc(host);
    RoutineHandle handle(id, st.generation);
    s.Resume(id);
    return handle;
}

void RoutineScheduler::Stop(RoutineHandle h) {
    Scheduler& s = Scheduler::I();
    State* st = s.Get(h.Id(), h.Generation());
    if (!st) return;
    if (st->running) {
        st->stopRequested = true;  // finished when it next suspends
        return;
    }
    s.Finish(h.Id());
}

void RoutineScheduler::StopAll(const Behaviour& host) {
    Scheduler& s = Scheduler::I();
    // Mark them all first: ending one resumes its waiters, and a waiter of this host must not run.
    std::vector<std::pair<uint32_t, uint32_t>> mine;
    for (uint32_t id = 1; id < s.states.size(); ++id) {
        State& st = s.states[id];
        if (!st.used || st.host.Index() != host.SlotIndex() || st.host.Generation() != host.SlotGeneration())
            continue;
        st.stopRequested = true;
        mine.emplace_back(id, st.generation);
    }
    for (auto [id, gen] : mine) {
        State* st = s.Get(id, gen);
        if (st && !st->running) s.Finish(id);  // a running one ends when it next suspends
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle h) { return bool(h); }

void RoutineScheduler::RunFrameStage() {
    Scheduler& s = Scheduler::I();
    if (s.frameWaits.empty()) return;
    std::vector<Ticket> list;
    list.swap(s.frameWaits);
    std::vector<Ticket> kept;
    // A wait is never over in the frame stage of the frame it began in; one begun between
    // frames (start-up, a scene load) is over in the next frame.
    const int frame = Time::framesBegun();
    for (const Ticket& t : list) {
        State* st = s.Get(t.id, t.generation);
        if (!st) continue;
        bool due = false;
        if (st->registeredFrame >= frame) {
            kept.push_back(t);  // never resumed in the frame stage of the frame it started waiting
            continue;
        }
        switch (st->wait) {
            case WaitKind::NextFrame:
                due = true;
                break;
            case WaitKind::Seconds:
                due = Time::timeAsDouble() >= st->wakeAt - 1e-9;
                break;
            case WaitKind::SecondsRealtime:
                due = Time::realtimeAsDouble() >= st->wakeAt - 1e-9;
                break;
            case WaitKind::Poll: {
                auto poll = st->poll;  // the predicate may start routines and move the slots
                if (!poll || !Engine::Guard("WaitUntil", nullptr, [&] { due = poll(); })) {
                    s.Finish(t.id);  // a predicate that throws ends its routine
                    continue;
                }
                break;
            }
            default:
                continue;  // waiting on something else now
        }
        if (due)
            s.Resume(t.id);
        else
            kept.push_back(t);
    }
    s.frameWaits.insert(s.frameWaits.begin(), kept.begin(), kept.end());
}

static void RunSimple(std::vector<Ticket>& queue, WaitKind kind) {
    Scheduler& s = Scheduler::I();
    if (queue.empty()) return;
    std::vector<Ticket> list;
    list.swap(queue);
    for (const Ticket& t : list) {
        State* st = s.Get(t.id, t.generation);
        if (st && st->wait == kind) s.Resume(t.id);
    }
}

void RoutineScheduler::RunFixedStage() { RunSimple(Scheduler::I().fixedWaits, WaitKind::FixedUpdate); }

void RoutineScheduler::RunEndOfFrameStage() { RunSimple(Scheduler::I().endOfFrame, WaitKind::EndOfFrame); }

std::size_t RoutineScheduler::Count() { return Scheduler::I().alive; }

void RoutineScheduler::Clear() {
    Scheduler& s = Scheduler::I();
    for (uint32_t id = 1; id < s.states.size(); ++id) {
        State& st = s.states[id];
        if (!st.used) continue;
        if (Behaviour* b = static_cast<Behaviour*>(st.host.TryObject())) RoutineHostAccess::Dec(*b);
        if (st.h) st.h.destroy();
        uint32_t g = st.generation;
        st = State{};
        st.generation = Scheduler::NextGen(g);
        s.freeIds.push_back(id);
    }
    s.alive = 0;
    s.frameWaits.clear(), s.endOfFrame.clear(), s.fixedWaits.clear();
}

}  // namespace platform
