#pragma once
// A component with lifecycle callbacks and routines.
//
// Callbacks, all guarded by the loop (an exception is logged at error level, the loop carries on):
//   Awake         once, when the scene object is first active in the hierarchy (even if disabled)
//   OnEnable      each time the behaviour becomes enabled and active
//   Start         once, before the behaviour's first Update
//   FixedUpdate   every physics step        Update / LateUpdate  every frame
//   OnGUI         every immediate-mode UI pass
//   OnDisable     each time it stops being enabled and active (also before OnDestroy)
//   OnDestroy     when destroyed, if Awake ran
//   OnApplicationQuit  once when the application quits
// Override them as public members. Within one kind of callback, behaviours run by their class's
// `kExecutionOrder` (lower first), then in the order they were created.
#include "scene/Component.h"
#include "scene/Routine.h"

namespace platform {

class Collider;
struct Collision;
struct RoutineHostAccess;

class Behaviour : public Component {
public:
    /// Execution order of the class; shadow it in a subclass to run earlier (negative) or later.
    static constexpr int kExecutionOrder = 0;

    bool enabled() const { return _enabled; }
    /// Enables or disables the callbacks (routines keep running, as on the original engine).
    void SetEnabled(bool on);
    /// Enabled, and its scene object active in the hierarchy.
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    /// Contact callbacks, delivered after the physics step while both objects live.
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(Collision&) {}
    virtual void OnCollisionExit(Collision&) {}

    /// Starts a routine hosted by this behaviour; it runs at once up to its first wait.
    RoutineHandle StartRoutine(Routine r) { return RoutineScheduler::Start(*this, std::move(r)); }
    void StopRoutine(RoutineHandle h) { RoutineScheduler::Stop(h); }
    void StopAllRoutines() { RoutineScheduler::StopAll(*this); }

private:
    friend class Engine;
    friend class SceneObject;
    friend class TemplateBuilder;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enableSent = false;  // OnEnable delivered and no OnDisable since
    bool _startQueued = false;
    friend struct RoutineHostAccess;
    uint32_t _routineCount = 0;  // routines hosted, kept by the scheduler
};

}  // namespace platform
