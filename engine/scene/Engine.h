#pragma once
// The frame loop and the lifecycle machinery behind scene objects and behaviours.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/SceneObject.h"

namespace platform {

/// Points in the frame where subsystems (physics, input, rendering, tweens) plug in.
enum class FrameStage {
    PhysicsSimulate,  ///< inside each physics step, after FixedUpdate: simulate, then contact events
    Input,            ///< input events from the event system, before Update
    Tweens,           ///< after the frame's routines, before LateUpdate
    Render,           ///< after LateUpdate: rendering, image effects
    Gui,              ///< immediate-mode UI pass, after rendering
    EndOfFrame,       ///< after the end-of-frame routines, before the destroy queue
};

class Engine {
public:
    /// Runs one frame of `unscaledDelta` seconds. `realNow` is the real time since start-up in
    /// seconds; a negative value (fixed-step runs) advances real time by the frame time.
    ///
    /// Order of a frame:
    ///   1. time: unscaled and scaled frame time (clamped to Time::maximumDeltaTime), game time
    ///   2. Start of behaviours not yet started
    ///   3. physics steps of Time::fixedDeltaTime while the step time is at or before game time:
    ///      FixedUpdate, FrameStage::PhysicsSimulate (simulate, contact events), WaitForFixedUpdate
    ///   4. FrameStage::Input (the event system delivers pointer events)
    ///   5. Start of behaviours created since step 2, then Update in execution order
    ///   6. routines waiting for a frame, for seconds or for a condition
    ///   7. FrameStage::Tweens
    ///   8. LateUpdate
    ///   9. FrameStage::Render, then FrameStage::Gui and OnGUI
    ///  10. routines waiting for the end of the frame, then FrameStage::EndOfFrame
    ///  11. the destroy queue (and timed destructions that are due)
    ///  12. a pending scene load
    static void Frame(double unscaledDelta, double realNow = -1);

    /// Adds a hook at a stage; hooks of one stage run by `order`, then in the order added. Returns its id.
    static int AddHook(FrameStage stage, std::function<void()> fn, int order = 0);
    static void RemoveHook(int id);

    /// Sends OnApplicationQuit to every live behaviour, once.
    static void Quit();
    /// Destroys every object and routine, forgets hooks and scenes, resets time and static state
    /// registered with StaticReset: a fresh application.
    static void Reset();

    /// Runs `fn` inside the callback guard: exceptions are logged at error level. True when it returned.
    static bool Guard(const char* what, const Object* where, const std::function<void()>& fn);

    /// Number of behaviours in the per-frame lists (for tests).
    static std::size_t UpdateListSize();

    // -- lifecycle, for the object model --------------------------------------------------------
    /// Gives a freshly attached component its Awake/OnEnable when its object is live.
    static void OnAttached(Component& c);
    /// Re-evaluates active flags below `root` and sends Awake/OnEnable/OnDisable.
    static void RefreshActive(SceneObject& root);
    /// A behaviour's enabled flag changed.
    static void OnEnabledChanged(Behaviour& b);
    static void QueueDestroy(Object& o, float delay);
    static void DestroyNow(Object& o);
    /// Flushes the destroy queue now (also done by the frame).
    static void FlushDestroyQueue();
    /// Destroys a whole object tree without any callback (templates, application reset).
    static void DeleteSilently(SceneObject& root);
    /// Moves a built (template-mode) object tree into `scene` under `parent` and brings it to life.
    static void Adopt(SceneObject& root, Scene& scene, Transform* parent);

private:
    struct Impl;
};

}  // namespace platform
