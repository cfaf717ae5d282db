#pragma once
// The animator component: plays the states of a controller on its object and the children below.
//
// When it runs: every enabled animator on an active object advances by the scaled frame time once
// per frame in FrameStage::Tweens, after the tween manager, so after Update, the routines waiting
// for a frame and the tweens, and before LateUpdate (which may still override a pose). An animator
// joins that pass when it is enabled and leaves it when disabled. An animator in a state without
// curves, with no trigger waiting, sleeps out of that pass until its next event or exit time comes
// near, or until something can change its course (a trigger set, Play, Evaluate, its speed or
// controller set, any clip or controller changed or destroyed); its state time is then caught up
// step by step with the same float sums as the pass, so what it shows, and the frames on which its
// events and transitions come, are those of an animator stepped every frame.
//
// One step (Evaluate): enter the controller's default state if none is playing; fire the first
// transition whose conditions hold; advance the state's time, calling the events passed on the way;
// fire transitions whose exit time was reached, carrying the time beyond it into the next state;
// write the pose of the state at its time. Non-looping clips hold their last pose once over.
//
// Animation events call named entry points: every component on the animator's own object that
// implements AnimationEventTarget is offered the event (enabled or not, in component order), and
// each one that has an entry point of that name runs it. An event nobody takes is logged as an
// error. An entry point that throws is logged and the others still run.
//
// Disabling the animator (or deactivating its object) forgets its state and triggers, as the
// original engine does by default: enabled again, it starts over in the default state. Triggers
// set while it is disabled wait for it.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "animation/AnimatorController.h"
#include "scene/Behaviour.h"

namespace platform {

/// Implemented by components that offer entry points to animation events.
class AnimationEventTarget {
public:
    virtual ~AnimationEventTarget() = default;
    /// Runs the entry point named `e.functionName`; returns false when this component has none of that name.
    virtual bool OnAnimationEvent(const AnimationEvent& e) = 0;
};

/// Dispatch over a table of (name, member function) entry points: calls the one named by the
/// event and returns true, or returns false. For use inside OnAnimationEvent.
template <class T>
bool CallEntryPoint(T& self, const AnimationEvent& e,
                    std::initializer_list<std::pair<std::string_view, void (T::*)()>> table) {
    for (const auto& [name, fn] : table)
        if (name == e.functionName) {
            (self.*fn)();
            return true;
        }
    return false;
}

class Animator : public Behaviour {
public:
    /// The controller played (a shared asset).
    AnimatorController* controller() const { return _controller.TryGet(); }
    /// Replaces the controller; the animator starts over in its default state.
    void SetController(AnimatorController* controller);
    /// Playback rate, 1 = normal; negative counts as 0.
    float speed() const { return _speed; }
    void SetSpeed(float s);

    /// Sets a trigger; it stays set until a transition consumes it or ResetTrigger. A name that
    /// no transition of the controller uses is logged as a warning.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    /// True while the trigger is set.
    bool IsTriggerSet(std::string_view name) const;

    /// Jumps to the named state at `normalizedTime` (0 = its start); an unknown name is logged as a
    /// warning and changes nothing.
    void Play(std::string_view stateName, float normalizedTime = 0);
    /// Name of the state playing, "" before the first step.
    const std::string& currentStateName() const;
    bool IsInState(std::string_view name) const { return !_stateName.empty() && _stateName == name; }
    /// Seconds into the current state (not wrapped for a looping clip).
    float stateTime() const {
        CatchUp();
        return _time;
    }
    /// stateTime over the clip's length: 1 at the end of the first pass (1 when the state has no length).
    float normalizedTime() const;

    /// Advances by `seconds` of animation time now, as the frame pass does (see the file comment).
    void Evaluate(float seconds);
    /// Looks up the animated children again (after renaming or reparenting them).
    void Rebind() { _boundClip.Reset(); }

    void OnEnable() override;
    void OnDisable() override;
    /// controller, speed.
    void Fields(FieldVisitor& v) override;

    /// Advances every enabled animator by the scaled frame time (the frame pass).
    static void UpdateAll();

private:
    void Enter(const AnimatorController& ctl, int state, float time);
    bool TryTransition(const AnimatorController& ctl, bool carry);
    float ClipLength() const;
    /// Calls the events with times in (from, to] ((from, to] widened to [from, to] on entry);
    /// false when the animator died or was disabled by one of them.
    bool FireEvents(float from, float to);
    void Dispatch(const AnimationEvent& e, const AnimationClip& clip);
    void ApplyPose();
    void ResetState(bool triggers);
    /// The step of the current state for `seconds` of animator time (its rates applied; 0 for
    /// negative or NaN seconds).
    float StepOf(const AnimatorController& ctl, float seconds) const;
    /// The rate of the current state: the animator's speed times the state's (neither below 0).
    float RateOf(const AnimatorController& ctl) const;
    /// Leaves the frame pass while nothing can fall due for a while (see _asleep); stays when
    /// something is due soon or the state is not quiet.
    void Sleep();
    /// Back in the frame pass (this frame still, when the pass has not reached it yet), its time caught up.
    void Wake();
    /// Adds the steps of the passes slept through to the state time (still asleep after).
    void CatchUp() const;
    /// Advances by `step` without the full pass when that pass could do nothing but move the
    /// time on: no trigger set, no curves, no event or exit time reached. False when it cannot.
    bool Idle(const AnimatorController& ctl, float step);
    /// The frame pass's way in: Idle on what was learnt about the playing state, without looking
    /// anything up again; false when that is out of date or something is due (the full pass runs).
    bool StepQuiet(float seconds);
    /// Whether _quiet still describes the state playing (its controller and clip unchanged).
    bool QuietCurrent(const AnimatorController& ctl, const AnimationClip* clip) const;
    /// Moves the time on by `step` when nothing falls due on the way (see _quiet).
    bool AdvanceQuiet(float step);

    Ref<AnimatorController> _controller;
    float _speed = 1;

    RefBase _playing;  // controller the state indices refer to
    int _state = -1;
    std::string _stateName;
    mutable float _time = 0;  // behind while asleep (see CatchUp)
    bool _entered = false;  // the state began in this step: events at its start time are due
    std::vector<std::string> _triggers;
    RefBase _boundClip;
    std::vector<Ref<Transform>> _targets;  // per binding of the bound clip
    // What falls due next in a state without curves, found once when the state goes quiet: the
    // frame pass then only adds the step and compares. Kept while the controller's and clip's
    // revisions stay those it was learnt from (and the state, triggers and entry are as they were).
    struct Quiet {
        const AnimatorController* controller = nullptr;
        std::uint64_t controllerRevision = 0;
        const AnimationClip* clip = nullptr;
        std::uint64_t clipRevision = 0;
        float length = 0;
        double nextEvent = 0;  // state time of the next event after the time it was found at
        float exitNorm = 0;    // the lowest exit time of the state's trigger-less transitions
    };
    Quiet _quiet;
    std::uint64_t _joinedAs = 0;  // the number of its entry in the frame pass, 0 while none
    // The object's components as last seen by Dispatch, each with its event side (or null).
    std::vector<std::pair<Ref<Component>, AnimationEventTarget*>> _eventComponents;
    bool _quietKnown = false;
    // Asleep: out of the frame pass's walk until the shared clock reaches the time found by Sleep
    // (early enough that rounding cannot hide a due event or exit time) or something wakes it.
    // Its state time is then behind: CatchUp adds each pass's step since _sleepFrame, in order,
    // with the same arithmetic as the pass, so the floats are those the pass would have given.
    bool _asleep = false;
    float _sleepRate = 0;
    std::uint64_t _sleepTicket = 0;
    mutable std::uint64_t _sleepFrame = 0;  // the first pass not yet added to _time
};

}  // namespace platform
