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

/// Where each subsystem's hook runs inside its stage: lower first, equal places in the order added.
/// The whole order of a frame is here and in Engine::Frame below; a new hook takes a place here.
enum class HookOrder : int {
    Default = 0,  ///< any stage: hooks with no reason to run before or after the others

    // FrameStage::PhysicsSimulate
    PhysicsStep = 0,  ///< simulate, then contact events

    // FrameStage::Input
    WebRequests = -1000,      ///< finished transfers are seen by this frame's Update
    LayoutAndPointer = 1000,  ///< UI layout when pointer events are queued, then their delivery

    // FrameStage::Tweens
    Tweens = 0,        ///< every running tween advances
    Animators = 1000,  ///< after the tweens, so an animator's pose wins over a tween of the same frame

    // FrameStage::Render
    ScreenBegin = -1000000,  ///< the front-end clears the screen
    UILayout = -1000,        ///< UI layout and dirty graphic meshes, before anything draws
    Cameras = 0,             ///< each enabled camera renders, then its image effects
    Canvases = 1000000,      ///< the front-end draws the UI canvases over the cameras

    // FrameStage::Gui
    GuiLabelsReset = -1000000,  ///< last frame's immediate-mode labels are forgotten before OnGUI

    // FrameStage::EndOfFrame
    GuiLabelsDraw = -1000000,  ///< the front-end draws the labels OnGUI recorded
    ResourceRequests = -100,   ///< asynchronous resource loads complete
    BundleRequests = -90,      ///< asynchronous asset-bundle loads complete, after resources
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
    static int AddHook(FrameStage stage, std::function<void()> fn, HookOrder order = HookOrder::Default);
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
