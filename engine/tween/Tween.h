#pragma once
// Tweens: values animated over time by the tween service, on the main thread, once per frame at
// FrameStage::Tweens.
//
// Lifetime. A tween belongs to the service from its creation until it completes or is killed;
// the Tween handle only names it, so a handle may be dropped at once ("fire and forget"). Every
// tween plays from creation; its first update is the next Tweens stage of the frame loop (a
// tween created by a tween callback during that stage first moves in the next frame).
//
// Start values. A tween reads its start value when it starts running: at its first update after
// its delay, not when it is created. A tween created when another one on the same property ends
// therefore continues from where that one left off. Tweens inside a sequence read theirs when the
// sequence's timeline first reaches them.
//
// Targets. Transform tweens target their transform; any tween may be tied to an object with
// SetTarget. Once the target is destroyed the tween dies quietly at its next update: no callback,
// no log line. A sequence without a target of its own takes the target of the first tween put
// into it that has one.
//
// Callbacks and errors. Callbacks run inside the engine's callback guard: an exception is logged
// at error level and the service carries on. A getter or setter that throws is logged the same
// way and its tween is killed without further callbacks. Tweens may be created, killed or
// completed from any callback.
#include <functional>
#include <memory>

#include "math/Math.h"
#include "scene/Object.h"

namespace platform {

class Transform;
class RectTransform;
class CanvasGroup;

/// Easing curves (the usual Penner set). Unset means the default: OutQuad for tweens, Linear for
/// the timeline of a sequence.
enum class Ease {
    Unset,
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce
};

/// The eased progress for `t` in [0, 1] (clamped); 0 at 0 and 1 at 1, Elastic and Back overshoot
/// in between. Unset evaluates as OutQuad.
float Evaluate(Ease e, float t);

/// How a tween plays its second and later loops.
enum class LoopType {
    Restart,     ///< each loop starts again from the start value
    Yoyo,        ///< every other loop plays backwards, from the end value to the start value
    Incremental  ///< each loop continues from where the previous one ended, by the same change
};

namespace tween_detail {
class Core;
class SequenceCore;
struct Access;
}  // namespace tween_detail

/// A cheap copyable handle to a tween (or a sequence). An empty handle, or one whose tween has
/// ended, is valid: every operation on it does nothing.
class Tween {
public:
    Tween() = default;

    /// Easing of the tween's progress (Unset: the default).
    Tween& SetEase(Ease ease);
    /// Number of plays in all (-1: endless; 0 counts as 1) and how loops after the first play.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    /// Seconds to wait before the first update that moves the value (and reads the start value).
    Tween& SetDelay(float seconds);
    /// true: advance by the unscaled frame time (runs while Time::timeScale is 0); false: game time.
    Tween& SetUpdate(bool unscaled);
    /// The same as SetUpdate.
    Tween& SetUnscaled(bool unscaled) { return SetUpdate(unscaled); }
    /// Called once when the tween reaches its end (inside a sequence: each time it is driven to its end).
    Tween& OnComplete(std::function<void()> fn);
    /// Called after every update that moved the tween.
    Tween& OnUpdate(std::function<void()> fn);
    /// Called once when the tween ends, by completion or by a kill (not when its target died).
    Tween& OnKill(std::function<void()> fn);
    /// Ties the tween to `target`: it dies quietly once the target is destroyed; Tweens::Kill finds it.
    Tween& SetTarget(const RefBase& target);

    /// Ends the tween. false: where it is, without OnComplete; true: as Complete. OnKill runs either way.
    /// Inside a sequence it only stops being played there (kill the sequence to stop the whole).
    void Kill(bool complete = false);
    /// Jumps to the end (the end of the current loop for endless tweens), runs OnUpdate and
    /// OnComplete, then ends the tween. A sequence passes every callback on the way. No effect on a
    /// tween inside a sequence.
    void Complete();
    /// Stops advancing until Play. No effect on a tween inside a sequence.
    void Pause();
    void Play();

    /// True until the tween completes or is killed (or its target dies).
    bool IsActive() const;
    /// Active and not paused.
    bool IsPlaying() const;
    /// Seconds of one loop, or of all loops (infinity for endless ones); the delay not counted.
    float Duration(bool includeLoops = true) const;
    /// Seconds played since the delay ended, all loops counted.
    float Elapsed() const;
    /// True while the handle names an active tween.
    explicit operator bool() const { return IsActive(); }

    /// True when both handles name the same tween (or both are empty).
    friend bool operator==(const Tween& a, const Tween& b) { return a._core == b._core; }

protected:
    friend class Sequence;
    friend struct tween_detail::Access;
    explicit Tween(std::shared_ptr<tween_detail::Core> core) : _core(std::move(core)) {}
    std::shared_ptr<tween_detail::Core> _core;
};

/// A timeline of tweens, intervals and callbacks, itself a tween (it loops, eases its timeline,
/// nests). It drives its tweens itself: they are no longer updated on their own, and their own
/// pause and time settings are ignored. Build it before its first update; later additions are
/// refused with a warning. An endless tween put into a sequence plays once.
class Sequence : public Tween {
public:
    Sequence() = default;

    /// Adds `t` at the current end of the timeline.
    Sequence& Append(Tween t);
    /// Adds `t` at the start time of the tween added last (0 when none), so both play together.
    Sequence& Join(Tween t);
    /// Adds `t` at `atSeconds` from the start of the timeline.
    Sequence& Insert(float atSeconds, Tween t);
    /// Adds `t` at the start, moving everything already in the timeline later by its length.
    Sequence& Prepend(Tween t);
    /// Lengthens the timeline by `seconds` of nothing.
    Sequence& AppendInterval(float seconds);
    /// Runs `fn` when the timeline reaches its current end (callbacks fire when passed going forward).
    Sequence& AppendCallback(std::function<void()> fn);
    /// Runs `fn` when the timeline reaches `atSeconds`.
    Sequence& InsertCallback(float atSeconds, std::function<void()> fn);

    Sequence& SetEase(Ease ease) { return Self(Tween::SetEase(ease)); }
    Sequence& SetLoops(int loops, LoopType type = LoopType::Restart) {
        return Self(Tween::SetLoops(loops, type));
    }
    Sequence& SetDelay(float seconds) { return Self(Tween::SetDelay(seconds)); }
    Sequence& SetUpdate(bool unscaled) { return Self(Tween::SetUpdate(unscaled)); }
    Sequence& SetUnscaled(bool unscaled) { return Self(Tween::SetUpdate(unscaled)); }
    Sequence& OnComplete(std::function<void()> fn) { return Self(Tween::OnComplete(std::move(fn))); }
    Sequence& OnUpdate(std::function<void()> fn) { return Self(Tween::OnUpdate(std::move(fn))); }
    Sequence& OnKill(std::function<void()> fn) { return Self(Tween::OnKill(std::move(fn))); }
    Sequence& SetTarget(const RefBase& target) { return Self(Tween::SetTarget(target)); }

private:
    friend struct tween_detail::Access;
    explicit Sequence(std::shared_ptr<tween_detail::Core> core) : Tween(std::move(core)) {}
    Sequence& Self(Tween&) { return *this; }
    tween_detail::SequenceCore* Seq() const;
};

/// The tween service: factories and management of all tweens.
class Tweens {
public:
    /// World position of `t` to `to` over `duration` seconds.
    static Tween Move(Ref<Transform> t, Vector3 to, float duration);
    /// One world axis of `t` to `to`; the other axes are left to whatever else moves them.
    static Tween MoveX(Ref<Transform> t, float to, float duration);
    static Tween MoveY(Ref<Transform> t, float to, float duration);
    static Tween MoveZ(Ref<Transform> t, float to, float duration);
    /// Local position of `t` to `to`.
    static Tween LocalMove(Ref<Transform> t, Vector3 to, float duration);
    /// World rotation of `t` to `to` by the shortest way (spherical interpolation).
    static Tween Rotate(Ref<Transform> t, Quaternion to, float duration);
    /// The same to Euler angles in degrees.
    static Tween Rotate(Ref<Transform> t, Vector3 euler, float duration);
    /// Local rotation of `t` to `to` by the shortest way.
    static Tween LocalRotate(Ref<Transform> t, Quaternion to, float duration);
    static Tween LocalRotate(Ref<Transform> t, Vector3 euler, float duration);
    /// Local scale of `t` to `to`.
    static Tween Scale(Ref<Transform> t, Vector3 to, float duration);
    /// Local scale of `t` to `to` on all three axes.
    static Tween Scale(Ref<Transform> t, float to, float duration);
    /// Anchored position of `t` to `to`.
    static Tween AnchorPos(Ref<RectTransform> t, Vector2 to, float duration);
    /// Alpha of the canvas group `g` to `to` (defined with the UI layer, platform/ui/CanvasGroup.cpp).
    static Tween Fade(Ref<CanvasGroup> g, float to, float duration);

    /// Any value through a getter and a setter; `target` (optional) ties its lifetime to an object.
    static Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
                    RefBase target = {});
    static Tween To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end,
                    float duration, RefBase target = {});
    static Tween To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end,
                    float duration, RefBase target = {});
    static Tween To(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration,
                    RefBase target = {});

    /// A new, empty sequence.
    static Sequence NewSequence();

    /// Kills every tween (outside sequences) whose target is `target`; returns how many. A sequence's
    /// target is its own or the one it took from its first tween.
    static int Kill(const RefBase& target, bool complete = false);
    /// Kills every tween that exists now (tweens created by their callbacks meanwhile live on).
    static void KillAll(bool complete = false);
    /// Number of active tweens outside sequences (a sequence counts as one).
    static int ActiveCount();

    /// Advances every tween by the scaled or unscaled seconds, as each asks; the frame hook calls it.
    static void Update(float scaledDt, float unscaledDt);
};

}  // namespace platform
