/*
 * Runs tweens from creation to release. A factory builds a core around a getter and a setter, puts
 * it in a shared list and returns a handle; adding to the list hooks Tweens::Update into the frame
 * loop if it is not there yet. Update passes frame time to Advance, which uses up the delay and
 * calls MoveTo; that reads the start value once, turns the position into a loop and an offset, and
 * renders it through the setter. Cores in a sequence enter through DriveLocal instead. Ending a
 * tween just marks it killed: its callables go when the outermost Busy leaves, its list entry at
 * the next Sweep.
 */
#include "tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "scene/Engine.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "tween/TweenCore.h"

namespace platform {
namespace tween_detail {

// ---- the service's list --------------------------------------------------------------------------

namespace {

struct Service {
    std::vector<std::shared_ptr<Core>> tweens;   // top level, in creation order; ended ones until swept
    std::vector<std::shared_ptr<Core>> scratch;  // reused snapshot for Update
    int hook = 0;                                // FrameStage::Tweens hook id; 0 while none is registered
};

// The service is built on first use and registers its own reset then. `s` is declared before the
// hook because the reset lambda works on it directly.
Service& S() {
    static Service s;
    static ResetHook reset([] {
        // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
        if (s.hook != 0) Engine::RemoveHook(s.hook);
        s.hook = 0;
        // The list is moved out first, so code that reaches the service while the tweens are being
        // dropped meets an empty list and not the one being walked.
        auto all = std::move(s.tweens);
        s.tweens.clear();
        for (auto& c : all) c->DieQuietly();
    });
    return s;
}

// Erases from the live list, so callers that loop over tweens walk a copy and sweep after the
// loop.
void Sweep(Service& s) {
    std::erase_if(s.tweens, [](const std::shared_ptr<Core>& c) { return c->killed || c->nested; });
}

}  // namespace

void Register(const std::shared_ptr<Core>& core) {
    Service& s = S();
    s.tweens.push_back(core);
    if (s.hook == 0) {
        s.hook = Engine::AddHook(
            FrameStage::Tweens, [] { Tweens::Update(Time::deltaTime(), Time::unscaledDeltaTime()); },
            HookOrder::Tweens);
    }
}

// Compares addresses and drops the list's reference; the caller needs its own shared_ptr if the
// core is to live on.
void Unregister(const Core* core) {
    auto& v = S().tweens;
    std::erase_if(v, [core](const std::shared_ptr<Core>& c) { return c.get() == core; });
}

// ---- the clock of one tween ----------------------------------------------------------------------

Busy::~Busy() {
    // A tween killed from its own callback has an outer Busy on the stack, so the count stays
    // above 0 here and the release waits for that outer one.
    if (--_keep->busy == 0 && _keep->killed) _keep->Release();
}

double Core::Total() const {
    if (loops < 0) return std::numeric_limits<double>::infinity();
    return LoopDuration() * loops;
}

// A loop without length counts as finished, progress 1. Reversal for odd yoyo loops comes last:
// 0.5 s into loop 1 of a 2 s tween gives 0.25, then 0.75.
double Core::LoopProgress(double loopPos, int loopIndex) const {
    double d = LoopDuration();
    double u = d > 0 ? std::clamp(loopPos / d, 0.0, 1.0) : 1.0;
    if (loopType == LoopType::Yoyo && loopIndex % 2 == 1) u = 1 - u;
    return u;
}

// A missing callback counts as success, so callers can read the result as "still alive". The
// target is checked again here because an earlier callback may have destroyed it. An exception is
// left to the guard and does not end the tween.
bool Core::Fire(const std::function<void()>& fn, const char* what) {
    if (killed) return false;
    if (TargetGone()) {
        DieQuietly();
        return false;
    }
    if (!fn) return true;
    Busy keep(*this);
    // A copy: the callback may replace or drop the very callable it runs from.
    std::function<void()> call = fn;
    Engine::Guard(what, Where(), call);
    return !killed;
}

bool Core::MoveTo(double pos, bool atLoopEnd) {
    Busy keep(*this);
    if (!started) {
        // Set before the getter runs, so a getter that calls back into this tween does not start
        // it a second time.
        started = true;
        if (!Startup() || killed) return false;
    }
    position = pos;
    double d = LoopDuration();
    int index = 0;
    double loopPos = 0;
    if (d <= 0) {
        // With no length the last loop is shown, which matters for yoyo: two loops give index 1,
        // so the value ends at its start.
        index = loops > 0 ? loops - 1 : 0;
    } else {
        // With D = 1 and three loops, position 3 at the end gives k = 3, stepped back to 2 with
        // loopPos 1, the end of the last loop. Position 2 in mid-play stays at k = 2 with loopPos
        // 0, the start of the third.
        double k = std::floor(pos / d);
        // Exactly on a boundary: the end of the loop before, not the start of the next one.
        if (atLoopEnd && k > 0 && pos - k * d < kTimeEpsilon) k -= 1;
        if (loops > 0) k = std::min(k, double(loops - 1));
        loopPos = std::clamp(pos - k * d, 0.0, d);
        // Endless tweens keep the parity (yoyo direction) once the count no longer fits an int.
        index = k < 2e9 ? int(k) : 2000000000 + int(std::fmod(k, 2.0));
    }
    Render(loopPos, index);
    // A setter that threw has killed the tween inside Render, so OnUpdate must not follow.
    if (killed) return false;
    return Fire(onUpdate, "tween OnUpdate");
}

void Core::Advance(double dt) {
    if (killed || paused) return;
    if (TargetGone()) {
        DieQuietly();
        return;
    }
    Busy keep(*this);
    // Negative and NaN steps fail the comparison and count as no time.
    double step = dt > 0 ? dt : 0;
    if (delayElapsed < delay) {
        delayElapsed += step;
        if (delayElapsed < delay - kTimeEpsilon) return;
        // The rest of this frame's time already counts for the tween.
        step = std::max(0.0, delayElapsed - delay);
        delayElapsed = delay;
    }
    double total = Total();
    double next = position + step;
    // Landing within the epsilon of the end counts as arrival and snaps to the exact total. An
    // endless tween has an infinite total, so this stays false for it.
    bool done = next >= total - kTimeEpsilon;
    if (done) next = total;
    // The first update goes on even with a zero step, so that the start value is read and shown.
    if (started && !done && next == position) return;  // no time passed (paused game time)
    if (!MoveTo(next, done)) return;
    if (!done) return;
    // Kill gets false because the end has been reached; true would enter Complete again. The order
    // is OnUpdate, OnComplete, OnKill, and a tween killed in one of the first two goes no further.
    if (Fire(onComplete, "tween OnComplete")) Kill(false);
}

// Unlike Advance, reaching the end does not kill the tween, so the sequence can place it again
// when it loops or runs backwards.
void Core::DriveLocal(double local) {
    if (killed) return;
    if (TargetGone()) {
        DieQuietly();
        return;
    }
    double p = local - delay;
    // A tween that has started passes this test, so going back before its slot puts it at its
    // start value.
    if (!started && p < -kTimeEpsilon) return;  // the timeline has not reached it yet
    double total = Total();
    p = std::clamp(p, 0.0, total);
    // Placing a finished (or unstarted) tween again would overwrite a later tween of the same property.
    if (started && p == position) return;
    Busy keep(*this);
    bool atEnd = p >= total;
    if (!MoveTo(p, atEnd)) return;
    if (!atEnd) {
        // Leaving the end rearms OnComplete for the next arrival.
        completeFired = false;
    } else if (!completeFired) {
        completeFired = true;
        Fire(onComplete, "tween OnComplete");
    }
}

void Core::Complete() {
    if (killed || nested) return;
    if (TargetGone()) {
        DieQuietly();
        return;
    }
    Busy keep(*this);
    // Completing skips whatever is left of the delay.
    delayElapsed = delay;
    double end = Total();
    if (!std::isfinite(end)) {
        double d = LoopDuration();
        // An endless tween goes to the end of its current loop: with D = 2 and position 5,
        // floor(2.5) + 1 = 3 loops, so 6. From exactly 4 it also goes to 6.
        end = d > 0 ? (std::floor(position / d) + 1) * d : position;
    }
    if (!MoveTo(end, true)) return;
    if (Fire(onComplete, "tween OnComplete")) Kill(false);
}

void Core::Kill(bool complete) {
    if (killed) return;
    // For a nested tween `complete` has no effect and the plain kill below runs.
    if (complete && !nested) {
        Complete();
        return;
    }
    Busy keep(*this);
    // Marked before OnKill runs, so a callback that kills this tween again returns at once and its
    // handles already report it as ended.
    killed = true;
    if (onKill && !TargetGone()) {
        std::function<void()> call = onKill;
        Engine::Guard("tween OnKill", Where(), call);
    }
}

void Core::DieQuietly() {
    if (killed) return;
    // This guard is what gets Release called: when no outer call holds the tween, the callables
    // are dropped as this scope ends.
    Busy keep(*this);
    killed = true;
}

void Core::Release() {
    onComplete = nullptr;
    onUpdate = nullptr;
    onKill = nullptr;
}

// ---- value tweens --------------------------------------------------------------------------------

namespace {

// Unclamped, because Elastic and Back easing give t outside [0, 1] and the overshoot has to reach
// the value.
template <class V>
V Interpolate(const V& a, const V& b, float t) {
    return V::LerpUnclamped(a, b, t);
}
template <>
float Interpolate(const float& a, const float& b, float t) {
    return a + (b - a) * t;
}
template <>
Quaternion Interpolate(const Quaternion& a, const Quaternion& b, float t) {
    return Quaternion::SlerpUnclamped(a, b, t);
}

/// `base` moved by k times the change from `from` to `to` (incremental loops).
template <class V>
V Shift(const V& base, const V& from, const V& to, int k) {
    return base + (to - from) * float(k);
}
template <>
Quaternion Shift(const Quaternion& base, const Quaternion& from, const Quaternion& to, int k) {
    // The rotation that leads from `from` to `to`, applied on the left; the result below
    // multiplies on the same side.
    Quaternion d = (to * Quaternion::Inverse(from)).normalized();
    // q and -q are the same rotation; the one with w >= 0 turns by at most 180 degrees.
    if (d.w < 0) d = {-d.x, -d.y, -d.z, -d.w};
    float half = std::acos(std::clamp(d.w, -1.0f, 1.0f));
    float s = std::sin(half);
    // With almost no turn the axis cannot be computed without dividing by nearly zero, and there
    // is nothing to repeat.
    if (s < 1e-6f) return base;
    Vector3 axis{d.x / s, d.y / s, d.z / s};
    // The angle is multiplied, not the quaternion: a change of 90 degrees with k = 2 adds 180
    // degrees to `base`.
    return Quaternion::AngleAxis(2 * half * Mathf::Rad2Deg * float(k), axis) * base;
}

// Animates one value: `end` is fixed at creation, `start` is filled by the getter when the tween
// starts running.
template <class V>
class ValueTween final : public Core {
public:
    std::function<V()> get;
    std::function<void(V)> set;
    V start{};
    V end{};

protected:
    bool Startup() override {
        if (!Engine::Guard("tween getter", Where(), [this] { start = get(); })) {
            DieQuietly();
            return false;
        }
        return true;
    }

    void Render(double loopPos, int loopIndex) override {
        // Yoyo reversal is already in the progress, so a backward loop retraces the same eased
        // curve.
        float e = Evaluate(ease, float(LoopProgress(loopPos, loopIndex)));
        V from = start, to = end;
        // Both ends move by whole changes: from 2 to 5, loop 2 runs from 8 to 11.
        if (loopType == LoopType::Incremental && loopIndex > 0) {
            from = Shift(start, start, end, loopIndex);
            to = Shift(end, start, end, loopIndex);
        }
        // The ends exactly, whatever the rounding of the interpolation.
        V v = e == 1 ? to : (e == 0 ? from : Interpolate(from, to, e));
        if (!Engine::Guard("tween setter", Where(), [this, &v] { set(v); })) DieQuietly();
    }

    void Release() override {
        get = nullptr;
        set = nullptr;
        Core::Release();
    }
};

template <class V>
Tween Make(std::function<V()> get, std::function<void(V)> set, V end, float duration, const RefBase& target) {
    auto core = std::make_shared<ValueTween<V>>();
    core->get = std::move(get);
    core->set = std::move(set);
    core->end = end;
    // Negative, infinite and NaN durations become 0, so the tween reaches its end at its first
    // update after the delay.
    core->duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    core->target = target;
    Register(core);
    return Access::Wrap(core);
}

}  // namespace
}  // namespace tween_detail

// ---- handles -------------------------------------------------------------------------------------

using tween_detail::Core;

Tween& Tween::SetEase(Ease ease) {
    if (_core) _core->ease = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (!_core || _core->killed) return *this;
    if (_core->nested) {
        Log::Warning("Tween.SetLoops: the tween is inside a sequence; the call is ignored");
        return *this;
    }
    // Negative counts are stored as -1. Total() is computed afresh at each step, so a change takes
    // effect on a running tween too.
    _core->loops = loops == 0 ? 1 : (loops < 0 ? -1 : loops);
    _core->loopType = type;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Once started, the delay is spent and `position` counts without it, so a new one is ignored.
    if (!_core || _core->killed || _core->started) return *this;
    if (_core->nested) {
        Log::Warning("Tween.SetDelay: the tween is inside a sequence; the call is ignored");
        return *this;
    }
    _core->delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetUpdate(bool unscaled) {
    if (_core) _core->unscaled = unscaled;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    // An ended tween has dropped its callables; a new one could only leak.
    if (_core && !_core->killed) _core->onComplete = std::move(fn);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (_core && !_core->killed) _core->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnKill(std::function<void()> fn) {
    if (_core && !_core->killed) _core->onKill = std::move(fn);
    return *this;
}

Tween& Tween::SetTarget(const RefBase& target) {
    if (_core && !_core->killed) _core->target = target;
    return *this;
}

void Tween::Kill(bool complete) {
    // A local owner: a callback may reassign this very handle.
    if (auto c = _core) c->Kill(complete);
}

void Tween::Complete() {
    // Holds its own reference for the same reason as Kill.
    if (auto c = _core) c->Complete();
}

void Tween::Pause() {
    if (_core && !_core->nested) _core->paused = true;
}

void Tween::Play() {
    if (_core && !_core->nested) _core->paused = false;
}

bool Tween::IsActive() const { return _core && !_core->killed; }

// A tween still waiting out its delay counts as playing.
bool Tween::IsPlaying() const { return IsActive() && !_core->paused; }

float Tween::Duration(bool includeLoops) const {
    if (!_core) return 0;
    return float(includeLoops ? _core->Total() : _core->LoopDuration());
}

float Tween::Elapsed() const { return _core ? float(_core->position) : 0; }

// ---- factories -----------------------------------------------------------------------------------

Tween Tweens::Move(Ref<Transform> t, Vector3 to, float duration) {
    // The lambdas dereference `t` directly; passing it as the target makes the clock check that it
    // is alive before moving the tween.
    return tween_detail::Make<Vector3>([t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); },
                                       to, duration, t);
}

namespace {
// The setter reads the whole position afresh and replaces one component, so MoveX and MoveY can
// run on the same transform together. Keeping the other axes from the start would undo the other
// tween's steps.
Tween MoveAxis(Ref<Transform> t, int axis, float to, float duration) {
    return Tweens::To([t, axis] { return t->position()[axis]; },
                      [t, axis](float v) {
                          Vector3 p = t->position();
                          p[axis] = v;
                          t->SetPosition(p);
                      },
                      to, duration, t);
}
}  // namespace

Tween Tweens::MoveX(Ref<Transform> t, float to, float duration) { return MoveAxis(t, 0, to, duration); }
Tween Tweens::MoveY(Ref<Transform> t, float to, float duration) { return MoveAxis(t, 1, to, duration); }
Tween Tweens::MoveZ(Ref<Transform> t, float to, float duration) { return MoveAxis(t, 2, to, duration); }

Tween Tweens::LocalMove(Ref<Transform> t, Vector3 to, float duration) {
    return tween_detail::Make<Vector3>([t] { return t->localPosition(); },
                                       [t](Vector3 v) { t->SetLocalPosition(v); }, to, duration, t);
}

Tween Tweens::Rotate(Ref<Transform> t, Quaternion to, float duration) {
    // Normalized because the interpolation and Shift work on unit quaternions.
    return tween_detail::Make<Quaternion>([t] { return t->rotation(); },
                                          [t](Quaternion q) { t->SetRotation(q); }, to.normalized(), duration,
                                          t);
}

// A quaternion keeps the orientation and not the number of turns: 360 degrees about an axis is the
// same goal as 0, so it gives no full spin.
Tween Tweens::Rotate(Ref<Transform> t, Vector3 euler, float duration) {
    return Rotate(t, Quaternion::Euler(euler), duration);
}

Tween Tweens::LocalRotate(Ref<Transform> t, Quaternion to, float duration) {
    return tween_detail::Make<Quaternion>([t] { return t->localRotation(); },
                                          [t](Quaternion q) { t->SetLocalRotation(q); }, to.normalized(),
                                          duration, t);
}

Tween Tweens::LocalRotate(Ref<Transform> t, Vector3 euler, float duration) {
    return LocalRotate(t, Quaternion::Euler(euler), duration);
}

Tween Tweens::Scale(Ref<Transform> t, Vector3 to, float duration) {
    return tween_detail::Make<Vector3>([t] { return t->localScale(); },
                                       [t](Vector3 v) { t->SetLocalScale(v); }, to, duration, t);
}

Tween Tweens::Scale(Ref<Transform> t, float to, float duration) {
    return Scale(t, Vector3{to, to, to}, duration);
}

Tween Tweens::AnchorPos(Ref<RectTransform> t, Vector2 to, float duration) {
    return tween_detail::Make<Vector2>([t] { return t->anchoredPosition(); },
                                       [t](Vector2 v) { t->SetAnchoredPosition(v); }, to, duration, t);
}

// Without a target nothing ends the tween early except a kill or a throwing getter or setter, so
// what the callables capture must live as long as it does.
Tween Tweens::To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
                 RefBase target) {
    return tween_detail::Make<float>(std::move(get), std::move(set), end, duration, target);
}

Tween Tweens::To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end, float duration,
                 RefBase target) {
    return tween_detail::Make<Vector2>(std::move(get), std::move(set), end, duration, target);
}

Tween Tweens::To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end, float duration,
                 RefBase target) {
    return tween_detail::Make<Vector3>(std::move(get), std::move(set), end, duration, target);
}

Tween Tweens::To(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration,
                 RefBase target) {
    return tween_detail::Make<Color>(std::move(get), std::move(set), end, duration, target);
}

Sequence Tweens::NewSequence() {
    auto core = std::make_shared<tween_detail::SequenceCore>();
    tween_detail::Register(core);
    return tween_detail::Access::WrapSequence(core);
}

// ---- management ----------------------------------------------------------------------------------

int Tweens::Kill(const RefBase& target, bool complete) {
    // An empty target would otherwise match the tweens that have none.
    if (target.IsEmpty()) return 0;
    auto& s = tween_detail::S();
    // A copy: kill callbacks may create or kill tweens.
    auto list = s.tweens;
    int n = 0;
    for (auto& c : list) {
        // Checked at each tween's turn, because a callback of an earlier one may have ended it or
        // put it into a sequence.
        if (c->killed || c->nested || !c->target.SameAs(target)) continue;
        c->Kill(complete);
        ++n;
    }
    tween_detail::Sweep(s);
    return n;
}

void Tweens::KillAll(bool complete) {
    auto& s = tween_detail::S();
    auto list = s.tweens;
    for (auto& c : list)
        if (!c->nested) c->Kill(complete);
    tween_detail::Sweep(s);
}

int Tweens::ActiveCount() {
    const auto& v = tween_detail::S().tweens;
    // Ended tweens stay listed until the next sweep, so the size of the list would count too many.
    return int(std::count_if(v.begin(), v.end(),
                             [](const std::shared_ptr<Core>& c) { return !c->killed && !c->nested; }));
}

void Tweens::Update(float scaledDt, float unscaledDt) {
    auto& s = tween_detail::S();
    // Walk a snapshot: callbacks may create tweens (they first move next frame) or kill any tween.
    std::vector<std::shared_ptr<Core>> list;
    // The buffer is taken out of the service while in use, so an Update called from a callback
    // fills another one and leaves this walk intact.
    list.swap(s.scratch);
    list.assign(s.tweens.begin(), s.tweens.end());
    // Tweens run in creation order, so of two that set the same property the later one has the
    // last word.
    for (auto& c : list) {
        if (c->killed || c->nested) continue;
        c->Advance(c->unscaled ? unscaledDt : scaledDt);
    }
    tween_detail::Sweep(s);
    // Cleared before it is handed back, so the stored buffer keeps its capacity but holds no ended
    // tween alive. The larger buffer is kept if a nested Update has left one as well.
    list.clear();
    if (s.scratch.capacity() < list.capacity()) s.scratch.swap(list);
}

}  // namespace platform
