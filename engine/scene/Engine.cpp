/*
 * Drives the frame and the lifecycle of scene objects: it advances time, runs Start, physics
 * steps, updates, routines, hooks and UI in a fixed order, then destroys what was queued and
 * applies a scene load. Sync is the central step for Awake, OnEnable and OnDisable; attaching,
 * activation and enabling lead to it, and a first activation also enters the behaviour in the
 * callback lists. User callbacks run through Call, which logs exceptions. Because a callback may
 * destroy nearly anything, the code holds Refs or slot generations across calls, and ordinary
 * destruction parks memory in graveyards until the end of the frame.
 */
#include "scene/Engine.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "base/TypeName.h"
#include "scene/Scene.h"
#include "scene/Time.h"

namespace platform {

struct Engine::Impl {
    // A behaviour with the slot index and generation it had when registered. The pointer may
    // outlive its object, so Alive must be asked before `b` is dereferenced.
    struct Entry {
        Behaviour* b;
        uint32_t index, generation;
        int order;
        uint64_t seq;
        bool Alive() const { return ObjectTable::Find(index, generation) != nullptr; }
    };

    /// Behaviours with one kind of callback, sorted by (execution order, creation). Additions wait
    /// in `pending` until the next run, so a run never sees its list change; dead entries are
    /// dropped after a run.
    struct CallbackList {
        std::vector<Entry> items, pending;

        void Merge() {
            if (pending.empty()) return;
            for (const Entry& e : pending) {
                // Inserting at the upper bound keeps the list sorted: with orders -5, 0, 0, 10 a
                // new entry of order 0 goes before the 10, after the two older zeros.
                auto at = std::upper_bound(items.begin(), items.end(), e, [](const Entry& a, const Entry& b) {
                    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
                });
                items.insert(at, e);
            }
            pending.clear();
        }

        template <class F>
        void Run(F&& call) {
            Merge();
            bool dead = false;
            const std::size_t n = items.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Entry& e = items[i];
                if (!e.Alive()) {
                    dead = true;
                    continue;
                }
                Behaviour* b = e.b;
                // Entries that have not had Start, are disabled or sit on an inactive object are
                // skipped but stay listed, so they resume in their old place without registering
                // again.
                if (!b->_started || !b->_enabled || !b->_owner->_activeInHierarchy) continue;
                call(b);
            }
            if (dead)
                items.erase(
                    std::remove_if(items.begin(), items.end(), [](const Entry& e) { return !e.Alive(); }),
                    items.end());
        }
        void Clear() { items.clear(), pending.clear(); }
    };

    struct Hook {
        int id;
        FrameStage stage;
        int order;
        uint64_t seq;
        std::function<void()> fn;
    };

    // A delayed destruction; `at` is measured on the scaled game clock, so a time scale of 0 holds
    // it back.
    struct Timed {
        double at;
        RefBase ref;
    };

    CallbackList update, late, fixed, gui;
    std::vector<Entry> startPending;
    std::vector<RefBase> destroyQueue;
    std::vector<Timed> timedDestroy;
    // Destroyed objects and components wait here with their handles already released. Code further
    // up the call stack may still hold raw pointers to them, so the memory goes only in
    // FreeGraveyard.
    std::vector<SceneObject*> graveyard;
    std::vector<std::unique_ptr<Component>> componentGraveyard;
    std::vector<Hook> hooks;
    int nextHookId = 1;
    uint64_t seq = 0;
    bool quitSent = false;

    static Impl& S() {
        static Impl s;
        return s;
    }

    // Runs f and turns an exception into a logged error, returning false. MissingReferenceError is
    // caught ahead of std::exception so that it is logged under its own fixed name rather than the
    // demangled type name.
    template <class F>
    static bool Call(const char* what, const Object* where, F&& f) {
        try {
            f();
            return true;
        } catch (const MissingReferenceError& e) {
            Report("MissingReferenceException", e.what(), what, where);
        } catch (const std::exception& e) {
            Report(DemangledTypeName(typeid(e)).c_str(), e.what(), what, where);
        } catch (...) {
            Report("Exception", "unknown exception", what, where);
        }
        return false;
    }

    static void Report(const char* kind, const char* message, const char* what, const Object* where) {
        std::string text = std::string(kind) + ": " + message;
        if (what) {
            text += " (in ";
            text += what;
            if (auto* c = dynamic_cast<const Component*>(where)) {
                text += " of " + c->Type().name + " on '" + c->name() + "'";
            }
            text += ")";
        }
        Log::Error(text);
    }

    void Register(Behaviour& b) {
        const ComponentType& t = b.Type();
        // The sequence number is taken here, when the behaviour first goes live, so among equal
        // execution orders the one activated first runs first.
        Entry e{&b, b.SlotIndex(), b.SlotGeneration(), t.executionOrder, seq++};
        if (t.callbacks & kCbUpdate) update.pending.push_back(e);
        if (t.callbacks & kCbLateUpdate) late.pending.push_back(e);
        if (t.callbacks & kCbFixedUpdate) fixed.pending.push_back(e);
        if (t.callbacks & kCbOnGUI) gui.pending.push_back(e);
        // Queued even when the class has no Start, because CallbackList::Run skips a behaviour
        // until RunStarts has set `_started`.
        startPending.push_back(e);
    }

    /// Brings a behaviour's callbacks in line with its flags: Awake once when its object is first
    /// live, then OnEnable or OnDisable when "enabled and active" changed.
    void Sync(Behaviour& b) {
        // Awake, OnEnable or OnDisable may destroy the behaviour; the handle turns null then, and
        // is tested before `b` is used again.
        Ref<Behaviour> keep(&b);
        bool live = !b._destroyed && b._owner->_activeInHierarchy;
        if (live && !b._awoken) {
            // Set before the call, so a nested Sync from inside Awake does not wake the behaviour
            // a second time.
            b._awoken = true;
            Register(b);
            if (b.Type().callbacks & kCbAwake) Call("Awake", &b, [&] { b.Awake(); });
            if (!keep) return;
            // Awake may have deactivated the object, so the state is read again before OnEnable is
            // decided.
            live = !b._destroyed && b._owner->_activeInHierarchy;
        }
        bool want = live && b._enabled;
        if (want && !b._enableSent) {
            // Recorded before the callback: if OnEnable leads to a nested Sync that finds the
            // behaviour disabled, that call sees the flag and delivers the matching OnDisable.
            b._enableSent = true;
            if (b.Type().callbacks & kCbOnEnable) Call("OnEnable", &b, [&] { b.OnEnable(); });
        } else if (!want && b._enableSent) {
            b._enableSent = false;
            if (b.Type().callbacks & kCbOnDisable) Call("OnDisable", &b, [&] { b.OnDisable(); });
        }
        // Routines end when the object is inactive or destroyed; disabling just the behaviour
        // leaves `live` true and the routines running.
        if (keep && !live && b._routineCount > 0) RoutineScheduler::StopAll(b);
    }

    // Lists a parent before its children, an order RefreshActive depends on.
    static void Collect(SceneObject& root, std::vector<SceneObject*>& out) {
        out.push_back(&root);
        for (Transform* c : root._transform->_children) Collect(c->gameObject(), out);
    }

    void RunStarts() {
        if (startPending.empty()) return;
        std::vector<Entry> list;
        // The queue is swapped out so that a Start which activates new behaviours can append to it
        // without disturbing this loop; those wait for the next RunStarts.
        list.swap(startPending);
        std::vector<Entry> kept;
        for (const Entry& e : list) {
            if (!e.Alive()) continue;
            Behaviour* b = e.b;
            if (b->_started) continue;
            if (!b->_enabled || !b->_owner->_activeInHierarchy) {
                kept.push_back(e);
                continue;
            }
            b->_started = true;
            if (b->Type().callbacks & kCbStart) Call("Start", b, [&] { b->Start(); });
        }
        // Behaviours that could not start yet go back to the front, keeping their order. If A is
        // disabled and B's Start activates C, the queue becomes A, C.
        startPending.insert(startPending.begin(), kept.begin(), kept.end());
    }

    void RunHooks(FrameStage stage) {
        // Copy: a hook may add or remove hooks.
        std::vector<std::function<void()>> fns;
        // Since the functions are copied up front, a hook removed during the stage still gets this
        // call, and one added to the stage waits for its next run.
        for (const Hook& h : hooks)
            if (h.stage == stage) fns.push_back(h.fn);
        for (auto& fn : fns) Call("frame hook", nullptr, fn);
    }

    void DetachFromParent(SceneObject& o) {
        auto& sib = o.SiblingList();
        sib.erase(std::remove(sib.begin(), sib.end(), o._transform), sib.end());
        o._transform->_parent = nullptr;
        o._transform->Note();
    }

    void DestroyObjectTree(SceneObject& root) {
        if (root._destroyed) return;
        std::vector<SceneObject*> all;
        Collect(root, all);
        // Callbacks below can destroy parts of the tree, so the passes go through handles and skip
        // whatever has gone.
        std::vector<Ref<SceneObject>> refs(all.begin(), all.end());
        // A dying object can't become active again: RefreshActive tests this flag, even if a
        // callback calls for activation.
        for (SceneObject* o : all) o->_dying = true;
        // OnDisable for everything that was enabled, then OnDestroy for everything that woke.
        for (auto& r : refs) {
            SceneObject* o = r.TryGet();
            if (!o) continue;
            // The whole tree is marked inactive before the first callback, so Sync sees every
            // behaviour as not live and an OnDisable finds no part of the tree still active.
            o->_activeInHierarchy = false;
        }
        for (auto& r : refs) {
            SceneObject* o = r.TryGet();
            if (!o) continue;
            // Handles are copied out of the component list first, because a callback may add or
            // remove components while the loop runs.
            std::vector<Ref<Behaviour>> bs;
            for (auto& c : o->_components)
                if (auto* b = dynamic_cast<Behaviour*>(c)) bs.emplace_back(b);
            for (auto& br : bs)
                if (Behaviour* b = br.TryGet()) Sync(*b);
        }
        for (auto& r : refs) {
            SceneObject* o = r.TryGet();
            if (!o) continue;
            std::vector<Ref<Behaviour>> bs;
            for (auto& c : o->_components)
                if (auto* b = dynamic_cast<Behaviour*>(c)) bs.emplace_back(b);
            for (auto& br : bs) {
                Behaviour* b = br.TryGet();
                if (!b) continue;
                // Sync has already stopped routines, but an OnDisable or OnDestroy elsewhere in
                // the tree may have started new ones.
                if (b->_routineCount > 0) RoutineScheduler::StopAll(*b);
                if (b->_awoken && (b->Type().callbacks & kCbOnDestroy))
                    Call("OnDestroy", b, [&] { b->OnDestroy(); });
            }
        }
        // Callbacks may have reparented things; take the tree as it is now.
        if (!Ref<SceneObject>(&root)) return;
        all.clear();
        Collect(root, all);
        DetachFromParent(root);
        ReleaseTree(all);
        // The handles are released by now, so references read null while the memory stays until
        // FreeGraveyard.
        graveyard.insert(graveyard.end(), all.begin(), all.end());
    }

    /// Ends the routines and handles of every object and component of a detached tree.
    static void ReleaseTree(const std::vector<SceneObject*>& all) {
        for (SceneObject* o : all) {
            for (auto& c : o->_components) {
                // Catches routines started during the last callbacks, before the host's handle is
                // released.
                if (auto* b = dynamic_cast<Behaviour*>(c); b && b->_routineCount > 0)
                    RoutineScheduler::StopAll(*b);
                c->_destroyed = true;
                c->ReleaseHandle();
            }
            o->_destroyed = true;
            o->ReleaseHandle();
        }
    }

    void DestroyComponent(Component& c) {
        if (c._destroyed) return;
        if (dynamic_cast<Transform*>(&c)) {
            Log::Error(
                "Destroying the transform component is not permitted. Destroy the GameObject instead.");
            return;
        }
        Ref<Component> keep(&c);
        if (auto* b = dynamic_cast<Behaviour*>(&c)) {
            bool wasAwake = b->_awoken;
            // Sync would not send OnDisable here, since the behaviour can still be enabled on an
            // active object; the flag is therefore cleared and the callback sent directly.
            if (b->_enableSent) {
                b->_enableSent = false;
                if (b->Type().callbacks & kCbOnDisable) Call("OnDisable", b, [&] { b->OnDisable(); });
            }
            // OnDisable may itself have destroyed this component, in which case the nested call
            // has finished the work.
            if (!keep) return;
            if (b->_routineCount > 0) RoutineScheduler::StopAll(*b);
            if (wasAwake && (b->Type().callbacks & kCbOnDestroy))
                Call("OnDestroy", b, [&] { b->OnDestroy(); });
            if (!keep) return;
            if (b->_routineCount > 0) RoutineScheduler::StopAll(*b);
        }
        c._destroyed = true;
        c.ReleaseHandle();
        auto& comps = c._owner->_components;
        for (auto it = comps.begin(); it != comps.end(); ++it) {
            if (*it == &c) {
                // The graveyard takes ownership before the raw pointer leaves the owner's list;
                // the iterator is invalid after the erase, hence the break.
                componentGraveyard.emplace_back(*it);
                comps.erase(it);
                break;
            }
        }
    }

    void FreeGraveyard() {
        for (SceneObject* o : graveyard) delete o;
        graveyard.clear();
        componentGraveyard.clear();
    }
};

// ---- the frame ---------------------------------------------------------------------------------

void Engine::Frame(double unscaledDelta, double realNow) {
    Impl& s = Impl::S();
    // 1. time
    ++Time::_framesBegun;
    // A negative or NaN delta counts as 0, so the clocks never run backwards.
    double ud = unscaledDelta > 0 ? unscaledDelta : 0;
    Time::_unscaledDelta = ud;
    // The cap applies before the time scale: with a maximum of 0.1 and a scale of 2, a 0.5 s hitch
    // advances game time by 0.2, while unscaled time advances by the full 0.5.
    Time::_delta = std::min(ud, double(Time::_maxDelta)) * Time::_timeScale;
    Time::_time += Time::_delta;
    Time::_unscaledTime += ud;
    // A negative `realNow` means no clock reading was given; real time then advances by the
    // frame's own delta.
    Time::_realtime = realNow >= 0 ? realNow : Time::_realtime + ud;

    // 2. Start
    s.RunStarts();

    // 3. physics steps
    const double step = Time::_fixedDelta;
    // A step of zero or less would keep the loop below from ever ending.
    if (step > 0) {
        // Runs as many steps as game time has covered and carries the rest over: with a step of
        // 0.02 and game time at 0.05, steps run to 0.02 and 0.04, and 0.01 is left for later. The
        // small tolerance keeps rounding from delaying a step that is due.
        while (Time::_fixedTime + step <= Time::_time + 1e-6) {
            Time::_fixedTime += step;
            Time::_inFixed = true;
            s.fixed.Run([](Behaviour* b) { Impl::Call("FixedUpdate", b, [b] { b->FixedUpdate(); }); });
            s.RunHooks(FrameStage::PhysicsSimulate);
            RoutineScheduler::RunFixedStage();
            Time::_inFixed = false;
        }
    }

    // 4. input
    s.RunHooks(FrameStage::Input);

    // 5. Update
    s.RunStarts();
    // RunStarts was called again just before this, so behaviours activated by the physics steps or
    // input hooks get their Start ahead of their first Update.
    s.update.Run([](Behaviour* b) { Impl::Call("Update", b, [b] { b->Update(); }); });

    // 6. routines waiting for a frame, seconds or a condition
    RoutineScheduler::RunFrameStage();

    // 7. tweens
    s.RunHooks(FrameStage::Tweens);

    // 8. LateUpdate
    s.late.Run([](Behaviour* b) { Impl::Call("LateUpdate", b, [b] { b->LateUpdate(); }); });

    // 9. rendering and the immediate-mode UI pass
    s.RunHooks(FrameStage::Render);
    s.RunHooks(FrameStage::Gui);
    s.gui.Run([](Behaviour* b) { Impl::Call("OnGUI", b, [b] { b->OnGUI(); }); });

    // 10. end of frame
    RoutineScheduler::RunEndOfFrameStage();
    s.RunHooks(FrameStage::EndOfFrame);

    // 11. destruction
    if (!s.timedDestroy.empty()) {
        // Entries whose time has come join the ordinary queue and are destroyed in the flush
        // below; the others are kept in order.
        std::vector<Impl::Timed> keep;
        for (auto& t : s.timedDestroy) {
            if (t.at <= Time::_time + 1e-9)
                s.destroyQueue.push_back(t.ref);
            else
                keep.push_back(t);
        }
        s.timedDestroy.swap(keep);
    }
    FlushDestroyQueue();

    // 12. scene load
    SceneRegistry::ApplyPendingLoad();

    // Freed after the frame's callbacks and the scene load, when the frame itself no longer uses
    // pointers to destroyed objects.
    s.FreeGraveyard();
    ++Time::_frameCount;
}

int Engine::AddHook(FrameStage stage, std::function<void()> fn, HookOrder order) {
    Impl& s = Impl::S();
    Impl::Hook h{s.nextHookId++, stage, static_cast<int>(order), s.seq++, std::move(fn)};
    // Keeps hooks sorted by order, then by age, so RunHooks can simply walk the list and pick out
    // its stage.
    auto at =
        std::upper_bound(s.hooks.begin(), s.hooks.end(), h, [](const Impl::Hook& a, const Impl::Hook& b) {
            return a.order != b.order ? a.order < b.order : a.seq < b.seq;
        });
    int id = h.id;
    s.hooks.insert(at, std::move(h));
    return id;
}

void Engine::RemoveHook(int id) {
    auto& v = Impl::S().hooks;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Impl::Hook& h) { return h.id == id; }), v.end());
}

bool Engine::Guard(const char* what, const Object* where, const std::function<void()>& fn) {
    return Impl::Call(what, where, fn);
}

std::size_t Engine::UpdateListSize() {
    auto& u = Impl::S().update;
    // Includes behaviours not yet merged, and destroyed ones until the next run drops them.
    return u.items.size() + u.pending.size();
}

// ---- lifecycle ---------------------------------------------------------------------------------

void Engine::OnAttached(Component& c) {
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        // A component added to an inactive object is left alone; RefreshActive wakes it when the
        // object becomes active.
        if (c._owner->_activeInHierarchy) Impl::S().Sync(*b);
    }
}

void Engine::RefreshActive(SceneObject& root) {
    Impl& s = Impl::S();
    std::vector<SceneObject*> all;
    Impl::Collect(root, all);
    for (SceneObject* o : all) {
        Transform* p = o->_transform->_parent;
        bool parentActive = p ? p->_owner->_activeInHierarchy : true;
        // The parent's flag has already been updated because Collect lists parents first. An
        // object outside any scene, such as a detached tree, is inactive whatever its own flag
        // says.
        o->_activeInHierarchy = o->_scene != nullptr && !o->_dying && parentActive && o->_activeSelf;
    }
    // Callbacks start only after the flags of the whole tree are settled, so an Awake or OnEnable
    // never sees a half-updated tree.
    std::vector<Ref<Behaviour>> bs;
    for (SceneObject* o : all)
        for (auto& c : o->_components)
            if (auto* b = dynamic_cast<Behaviour*>(c)) bs.emplace_back(b);
    for (auto& r : bs)
        if (Behaviour* b = r.TryGet()) s.Sync(*b);
}

void Engine::OnEnabledChanged(Behaviour& b) { Impl::S().Sync(b); }

void Engine::QueueDestroy(Object& o, float delay) {
    Impl& s = Impl::S();
    if (delay > 0) {
        // The delay counts in scaled game time. The handle reads null if the object dies earlier,
        // and the flush then skips it.
        s.timedDestroy.push_back({Time::_time + delay, RefBase(&o)});
        return;
    }
    s.destroyQueue.emplace_back(&o);
}

void Engine::DestroyNow(Object& o) {
    Impl& s = Impl::S();
    if (auto* go = dynamic_cast<SceneObject*>(&o)) {
        // Templates are deleted without callbacks.
        if (go->IsTemplate()) {
            DeleteSilently(*go);
            return;
        }
        s.DestroyObjectTree(*go);
    } else if (auto* c = dynamic_cast<Component*>(&o)) {
        s.DestroyComponent(*c);
    } else {
        Log::Error("Destroy: this kind of object is released by its owner");
    }
}

void Engine::FlushDestroyQueue() {
    Impl& s = Impl::S();
    // OnDestroy may queue more; bounded so a callback that keeps queueing cannot hang the frame.
    for (int round = 0; round < 64 && !s.destroyQueue.empty(); ++round) {
        // Objects queued by callbacks land in the emptied queue and are handled in the next round;
        // what remains after 64 rounds waits for the next flush.
        std::vector<RefBase> q;
        q.swap(s.destroyQueue);
        for (const RefBase& r : q)
            if (Object* o = r.TryObject()) DestroyNow(*o);
    }
}

void Engine::DeleteSilently(SceneObject& root) {
    // No OnDisable or OnDestroy is sent and the memory is freed at once, bypassing the graveyard,
    // so the caller must not use pointers into the tree afterwards.
    Impl& s = Impl::S();
    std::vector<SceneObject*> all;
    Impl::Collect(root, all);
    s.DetachFromParent(root);
    Impl::ReleaseTree(all);
    for (SceneObject* o : all) delete o;
}

void Engine::Adopt(SceneObject& root, Scene& scene, Transform* parent) {
    std::vector<SceneObject*> all;
    Impl::Collect(root, all);
    for (SceneObject* o : all) o->_scene = &scene;
    // Only the root's own parent link is cleared; a former parent's child list is not touched, so
    // the root must arrive already detached.
    root._transform->_parent = nullptr;
    root._transform->Note();
    if (parent) {
        root._transform->_parent = parent;
        parent->_children.push_back(root._transform);
        // The parent's scene takes precedence over the `scene` argument, so a tree does not span
        // two scenes.
        for (SceneObject* o : all) o->_scene = parent->_owner->_scene;
    } else {
        scene._roots.push_back(root._transform);
    }
    RefreshActive(root);
}

void Engine::Quit() {
    Impl& s = Impl::S();
    if (s.quitSent) return;
    // Set before the callbacks, so a Quit called from OnApplicationQuit returns at once; Reset
    // clears it.
    s.quitSent = true;
    std::vector<Ref<Behaviour>> bs;
    for (Scene* sc : {&SceneRegistry::ActiveScene(), &SceneRegistry::DontDestroyScene()}) {
        for (SceneObject* root : sc->GetRootGameObjects()) {
            std::vector<SceneObject*> all;
            Impl::Collect(*root, all);
            for (SceneObject* o : all)
                for (auto& c : o->_components)
                    if (auto* b = dynamic_cast<Behaviour*>(c); b && b->_awoken) bs.emplace_back(b);
        }
    }
    for (auto& r : bs) {
        Behaviour* b = r.TryGet();
        if (b && (b->Type().callbacks & kCbOnApplicationQuit))
            Impl::Call("OnApplicationQuit", b, [b] { b->OnApplicationQuit(); });
    }
}

void Engine::Reset() {
    Impl& s = Impl::S();
    SceneRegistry::Reset();
    s.FreeGraveyard();
    RoutineScheduler::Clear();
    s.update.Clear(), s.late.Clear(), s.fixed.Clear(), s.gui.Clear();
    s.startPending.clear();
    s.destroyQueue.clear();
    s.timedDestroy.clear();
    // The id counter is not restarted, so an id kept from before the reset can't remove a hook
    // added later.
    s.hooks.clear();
    s.quitSent = false;
    Time::Reset();
    Random::InitState(1);
    StaticReset::ResetAll();
}

// ---- free functions ----------------------------------------------------------------------------

void Destroy(Object* o, float delay) {
    // Null and already destroyed objects are ignored, so destroying something twice is harmless.
    if (!o || o->IsDestroyed()) return;
    Engine::QueueDestroy(*o, delay);
}

void Destroy(const RefBase& r, float delay) { Destroy(r.TryObject(), delay); }

void DestroyImmediate(Object* o) {
    if (!o || o->IsDestroyed()) return;
    Engine::DestroyNow(*o);
}

void DontDestroyOnLoad(Object* o) {
    if (!o) return;
    SceneObject* go = dynamic_cast<SceneObject*>(o);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(o)) go = &c->gameObject();
    if (!go || go->IsTemplate()) return;
    if (go->transform().parent()) {
        Log::Warning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
        return;
    }
    Scene& keep = SceneRegistry::DontDestroyScene();
    // Already in the persistent scene, so a repeated call changes nothing.
    if (go->scene() == &keep) return;
    go->ReparentToScene(keep);
}

}  // namespace platform
