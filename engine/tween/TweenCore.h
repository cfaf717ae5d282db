#pragma once
// Internals of the tween service, shared by Tween.cpp and TweenSequence.cpp. Not for other code.
#include <functional>
#include <memory>
#include <vector>

#include "tween/Tween.h"

namespace platform::tween_detail {

/// Times closer than this (seconds) count as equal, so that 60 frames of 1/60 s end a 1 s tween.
inline constexpr double kTimeEpsilon = 1e-5;

/// One tween's clock and callbacks; subclasses say what a position in the timeline looks like.
///
/// Timeline: `position` runs from 0 to Total() seconds once the delay has passed; loop k covers
/// [k·D, (k+1)·D] with D = LoopDuration(). A tween at the top level is advanced by the manager
/// (Advance); one inside a sequence is placed by its sequence (DriveLocal).
class Core : public std::enable_shared_from_this<Core> {
public:
    virtual ~Core() = default;

    // -- settings
    float duration = 0;
    float delay = 0;
    int loops = 1;  // -1: endless
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Unset;
    bool unscaled = false;
    RefBase target;  // empty: none
    std::function<void()> onComplete, onUpdate, onKill;

    // -- state
    bool killed = false;
    bool paused = false;
    bool started = false;        // start values read
    bool nested = false;         // driven by a sequence
    bool completeFired = false;  // inside a sequence: OnComplete ran for the current arrival at the end
    double delayElapsed = 0;
    double position = 0;
    int busy = 0;  // nesting depth of calls into this tween; its callables are dropped only at 0
    std::weak_ptr<Core> parent;

    /// Seconds of one loop.
    virtual double LoopDuration() const { return duration; }
    /// Seconds of all loops, without the delay; infinity for endless tweens.
    double Total() const;
    /// Delay plus Total(), as a sequence lays the tween out.
    double Span() const { return delay + Total(); }
    bool TargetGone() const { return !target.IsEmpty() && !bool(target); }

    /// Top level: moves by `dt` seconds, reading start values, completing and ending as due.
    void Advance(double dt);
    /// In a sequence: places the tween at `local` seconds from its slot's start (delay included).
    void DriveLocal(double local);
    /// Jumps to the end, fires OnComplete and ends (see Tween::Complete).
    void Complete();
    /// Ends the tween with OnKill (unless its target is gone); `complete` as Tween::Kill.
    void Kill(bool complete);
    /// Ends the tween without any callback.
    void DieQuietly();

    /// Runs `fn` in the engine's callback guard; false when the tween died during it (or before).
    bool Fire(const std::function<void()>& fn, const char* what);

protected:
    friend class Busy;
    /// Reads the start values; false (after logging) when the getter threw.
    virtual bool Startup() = 0;
    /// Shows the tween at `loopPos` seconds into loop `loopIndex`.
    virtual void Render(double loopPos, int loopIndex) = 0;
    /// Drops every callable (and, for a sequence, its tweens) so that captured handles cannot keep a
    /// cycle alive. Runs once the tween has ended and nothing of it is on the call stack.
    virtual void Release();

    /// Moves to `pos` (0..Total()), reading start values first if needed; false when the tween died.
    bool MoveTo(double pos, bool atLoopEnd);
    /// Progress in [0, 1] of loop `loopIndex` at `loopPos`, yoyo reversal applied, not eased.
    double LoopProgress(double loopPos, int loopIndex) const;
    /// The Object named in error lines, when the target is a live one.
    const Object* Where() const { return target.TryObject(); }
};

/// Keeps a tween's callables alive while any of its code is running; releases them on the way out
/// if the tween ended meanwhile.
class Busy {
public:
    explicit Busy(Core& c) : _keep(c.shared_from_this()) { ++_keep->busy; }
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    std::shared_ptr<Core> _keep;
};

/// One entry of a sequence's timeline.
struct SequenceItem {
    double at = 0;                // seconds from the start of the sequence's timeline
    std::shared_ptr<Core> tween;  // null for a callback
    std::function<void()> callback;
    bool fired = false;  // callback: ran in the current loop
};

class SequenceCore final : public Core {
public:
    SequenceCore();

    double LoopDuration() const override { return _length; }
    /// Adds a tween at `at` seconds; false (after a warning) when it cannot be nested.
    bool Add(double at, const std::shared_ptr<Core>& t, bool prepend = false);
    void AddCallback(double at, std::function<void()> fn);
    void AddInterval(double seconds);
    /// Start time of the tween added last.
    double lastStart = 0;
    /// True while the sequence may still be built (before its first update).
    bool Editable(const char* what) const;

    double Length() const { return _length; }

protected:
    bool Startup() override { return true; }
    void Render(double loopPos, int loopIndex) override;
    void Release() override;

private:
    /// Moves the timeline to `local` seconds, placing tweens in start order going forward and in
    /// reverse going back; callbacks fire when passed going forward. False when the sequence died.
    bool DriveTo(double local);
    bool Contains(const Core* c) const;

    std::vector<SequenceItem> _items;  // sorted by `at`, stable
    double _length = 0;
    double _time = -1;  // current place on the timeline; -1 before the start
    int _loop = 0;      // loop index of `_time`
};

/// Builds handles and reaches into them, for the service's own code.
struct Access {
    static Tween Wrap(std::shared_ptr<Core> c) { return Tween(std::move(c)); }
    static Sequence WrapSequence(std::shared_ptr<Core> c) { return Sequence(std::move(c)); }
    static const std::shared_ptr<Core>& CoreOf(const Tween& t) { return t._core; }
};

/// Registers a new top-level tween with the service (hooking the service into the frame loop on
/// first use) and returns its handle core.
void Register(const std::shared_ptr<Core>& core);
/// Takes a tween out of the top-level list because a sequence now drives it.
void Unregister(const Core* core);

}  // namespace platform::tween_detail
