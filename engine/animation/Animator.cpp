#include "animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

namespace platform {
namespace {

/// Frame pass over the enabled animators. The hook is added on first use and again after an
/// application reset dropped it.
/// An enabled animator and the number it joined the pass under; the entry goes stale when the
/// animator is disabled (its number changes), so that disabling never searches the list.
struct Joined {
    Ref<Animator> ref;
    std::uint64_t number;
};

/// An animator asleep until the shared clock reaches `wakeAt`; stale once its ticket is not the
/// animator's (woken, disabled or asleep again since).
struct Sleeper {
    double wakeAt;
    std::uint64_t ticket;
    Ref<Animator> ref;
};

bool WakesLater(const Sleeper& a, const Sleeper& b) { return a.wakeAt > b.wakeAt; }

/// Passes kept for catching up sleepers; at this many they are all caught up and the log starts again.
constexpr std::size_t kMaxLoggedPasses = 4096;

struct AnimatorPass {
    std::vector<Joined> animators;  // awake, in the order they were enabled (ascending numbers)
    std::vector<Joined> scratch;    // the pass's copy of `animators`, kept for its storage
    std::vector<Joined> woken;      // woken since the last pass, joining `animators` at its start or end
    std::vector<Sleeper> sleepers;  // a heap, soonest wakeAt on top
    std::vector<float> steps;       // the frame time of each pass since pass number `firstStep`
    std::uint64_t firstStep = 0;
    double clock = 0;                // the sum of the passes' positive frame times
    std::uint64_t revision = 0;      // LastAnimationRevision at the last pass
    std::uint64_t lastNumber = 0;
    std::uint64_t lastTicket = 0;
    std::vector<Joined>* walk = nullptr;  // the pass walking now, if any
    std::size_t cursor = 0;               // its entry being run
    int hook = 0;

    std::uint64_t StepsEnd() const { return firstStep + steps.size(); }
    /// The number of the animator the walk is at; 0 outside the walk.
    std::uint64_t WalkNumber() const { return walk && cursor < walk->size() ? (*walk)[cursor].number : 0; }
};

AnimatorPass& Pass() {
    static AnimatorPass s;
    static ResetHook reset([] {
        // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
        if (s.hook != 0) Engine::RemoveHook(s.hook);
        s = AnimatorPass{};
    });
    return s;
}

/// Joins the woken animators to the awake list, keeping it in enabling order.
void MergeWoken(AnimatorPass& p) {
    if (p.woken.empty()) return;
    auto byNumber = [](const Joined& a, const Joined& b) { return a.number < b.number; };
    std::sort(p.woken.begin(), p.woken.end(), byNumber);
    const auto mid = static_cast<std::ptrdiff_t>(p.animators.size());
    p.animators.insert(p.animators.end(), p.woken.begin(), p.woken.end());
    std::inplace_merge(p.animators.begin(), p.animators.begin() + mid, p.animators.end(), byNumber);
    // Woken twice, or woken while still listed (asleep and awake again in one pass): once each.
    const auto dup = std::unique(p.animators.begin(), p.animators.end(),
                                 [](const Joined& a, const Joined& b) { return a.number == b.number; });
    p.animators.erase(dup, p.animators.end());
    p.woken.clear();
}

/// Cycles of a looping clip walked in one step at most; a longer step skips the oldest.
constexpr double kMaxCyclesPerStep = 64;

}  // namespace

void Animator::UpdateAll() {
    AnimatorPass& p = Pass();
    const float dt = Time::deltaTime();
    auto sleeperCurrent = [](const Sleeper& s) {
        const Animator* a = s.ref.TryGet();
        return a && a->_asleep && a->_sleepTicket == s.ticket;
    };
    // A clip or controller made, changed or destroyed: every sleeper looks again in this pass.
    if (p.revision != LastAnimationRevision()) {
        p.revision = LastAnimationRevision();
        std::vector<Sleeper> all = std::move(p.sleepers);
        p.sleepers.clear();
        for (const Sleeper& s : all)
            if (sleeperCurrent(s)) s.ref.TryGet()->Wake();
    }
    // A full log: catch every sleeper up and find its waking time again from there.
    if (p.steps.size() >= kMaxLoggedPasses) {
        std::vector<Sleeper> all = std::move(p.sleepers);
        p.sleepers.clear();
        std::vector<Animator*> again;
        for (const Sleeper& s : all)
            if (sleeperCurrent(s)) {
                Animator* a = s.ref.TryGet();
                a->CatchUp();
                a->_asleep = false;
                again.push_back(a);
            }
        p.firstStep = p.StepsEnd();
        p.steps.clear();
        for (Animator* a : again) {
            a->Sleep();
            if (!a->_asleep) p.woken.push_back({Ref<Animator>(a), a->_joinedAs});
        }
    }
    // Sleepers that this pass's step may bring to something due run in it (caught up to it).
    const double clock = dt > 0 ? p.clock + double(dt) : p.clock;
    while (!p.sleepers.empty() && p.sleepers.front().wakeAt <= clock) {
        std::pop_heap(p.sleepers.begin(), p.sleepers.end(), WakesLater);
        const Sleeper s = p.sleepers.back();
        p.sleepers.pop_back();
        if (sleeperCurrent(s)) s.ref.TryGet()->Wake();
    }
    p.steps.push_back(dt);
    p.clock = clock;
    MergeWoken(p);
    std::erase_if(p.animators, [](const Joined& e) {
        const Animator* a = e.ref.TryGet();
        return !a || a->_joinedAs != e.number || a->_asleep;
    });
    // Events may enable, disable or wake animators: walk a copy, in a buffer kept from the last
    // frame (taken out, so that a pass started from inside an event gets its own).
    std::vector<Joined> list = std::move(p.scratch);
    list.assign(p.animators.begin(), p.animators.end());
    std::vector<Joined>* const outerWalk = p.walk;
    const std::size_t outerCursor = p.cursor;
    p.walk = &list;
    for (p.cursor = 0; p.cursor < list.size(); ++p.cursor) {
        const Joined e = list[p.cursor];
        Animator* a = e.ref.TryGet();
        if (!a || !a->isActiveAndEnabled()) continue;
        if (!a->StepQuiet(dt)) {  // nothing due: no guard, no look-ups
            Engine::Guard("Animator", a, [a, dt] { a->Evaluate(dt); });
            if (!e.ref) continue;
        }
        if (a->_joinedAs == e.number && !a->_asleep && a->isActiveAndEnabled()) a->Sleep();
    }
    p.walk = outerWalk;
    p.cursor = outerCursor;
    std::erase_if(p.animators, [](const Joined& e) {
        const Animator* a = e.ref.TryGet();
        return !a || a->_joinedAs != e.number || a->_asleep;
    });
    if (!p.walk) MergeWoken(p);
    list.clear();
    if (p.scratch.capacity() < list.capacity()) p.scratch = std::move(list);
}

void Animator::Sleep() {
    const AnimatorController* ctl = _controller.TryGet();
    if (!_quietKnown || _entered || !_triggers.empty() || !ctl) return;
    // The state time at which the quiet playback ends: its next event or its first exit time.
    double end = _quiet.nextEvent;
    if (_quiet.length > 0)
        end = std::min(end, double(_quiet.exitNorm) * double(_quiet.length));
    else if (!(1.0f < _quiet.exitNorm))
        return;
    if (std::isnan(end)) return;
    AnimatorPass& p = Pass();
    const float rate = RateOf(*ctl);
    double wakeAt = INFINITY;
    if (!std::isinf(end) && rate > 0) {
        // Each pass rounds the time it adds; this margin is far above what the passes of one
        // log can gather, so the pass in which something falls due always runs it.
        const double left = end - double(_time);
        const double margin = 1e-4 + 1e-3 * (std::abs(left) + std::abs(end));
        if (!(left - margin > 0)) return;
        wakeAt = p.clock + (left - margin) / double(rate);
    } else if (std::isinf(end) && end < 0) {
        return;
    }
    _asleep = true;
    _sleepRate = rate;
    _sleepFrame = p.StepsEnd();
    _sleepTicket = ++p.lastTicket;
    p.sleepers.push_back({wakeAt, _sleepTicket, Ref<Animator>(this)});
    std::push_heap(p.sleepers.begin(), p.sleepers.end(), WakesLater);
}

void Animator::CatchUp() const {
    if (!_asleep) return;
    const AnimatorPass& p = Pass();
    std::uint64_t end = p.StepsEnd();
    // The pass walking now has not reached this animator yet: its step is not due.
    if (p.walk && _joinedAs > p.WalkNumber() && end > _sleepFrame) --end;
    for (std::uint64_t f = _sleepFrame; f < end; ++f) {
        const float seconds = p.steps[static_cast<std::size_t>(f - p.firstStep)];
        const float step = seconds > 0 ? seconds * _sleepRate : 0.0f;  // as StepOf
        _time = _time + step;
    }
    _sleepFrame = end;
}

void Animator::Wake() {
    if (!_asleep) return;
    CatchUp();
    _asleep = false;
    AnimatorPass& p = Pass();
    const Joined j{Ref<Animator>(this), _joinedAs};
    p.woken.push_back(j);
    // Not reached yet by the pass walking now: it runs in this pass, in its place.
    if (p.walk && _joinedAs > p.WalkNumber()) {
        auto at = std::lower_bound(p.walk->begin() + std::ptrdiff_t(p.cursor) + 1, p.walk->end(), j,
                                   [](const Joined& a, const Joined& b) { return a.number < b.number; });
        p.walk->insert(at, j);
    }
}

void Animator::SetSpeed(float s) {
    Wake();
    _speed = s;
}

void Animator::OnEnable() {
    AnimatorPass& p = Pass();
    if (_joinedAs == 0) {
        _joinedAs = ++p.lastNumber;
        p.animators.push_back({Ref<Animator>(this), _joinedAs});
    }
    if (p.hook == 0)
        p.hook = Engine::AddHook(
            FrameStage::Tweens, [] { UpdateAll(); }, HookOrder::Animators);
}

void Animator::OnDisable() {
    CatchUp();
    _joinedAs = 0;  // its entry in the pass goes stale
    ResetState(true);
}

void Animator::Fields(FieldVisitor& v) {
    Wake();
    Behaviour::Fields(v);
    v("controller", _controller);
    v("speed", _speed);
}

void Animator::SetController(AnimatorController* controller) {
    Wake();
    _controller = Ref<AnimatorController>(controller);
    ResetState(false);
}

void Animator::SetTrigger(std::string_view name) {
    if (const AnimatorController* ctl = _controller.TryGet(); ctl && !ctl->UsesTrigger(name)) {
        Log::Warning("Parameter '" + std::string(name) + "' does not exist.");
        return;
    }
    if (IsTriggerSet(name)) return;
    Wake();
    _triggers.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) {
    std::erase_if(_triggers, [&](const std::string& t) { return t == name; });
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return std::find(_triggers.begin(), _triggers.end(), name) != _triggers.end();
}

void Animator::Play(std::string_view stateName, float normalizedTime) {
    const AnimatorController* ctl = _controller.TryGet();
    const int index = ctl ? ctl->FindState(stateName) : -1;
    if (index < 0) {
        Log::Warning("Animator.Play: state '" + std::string(stateName) + "' could not be found");
        return;
    }
    Wake();
    Enter(*ctl, index, 0);
    const float len = ClipLength();
    if (std::isfinite(normalizedTime) && normalizedTime > 0) _time = normalizedTime * len;
}

const std::string& Animator::currentStateName() const { return _stateName; }

float Animator::ClipLength() const {
    const AnimatorController* ctl = _controller.TryGet();
    if (!ctl || _state < 0 || _state >= static_cast<int>(ctl->states().size())) return 0;
    const AnimationClip* clip = ctl->states()[static_cast<std::size_t>(_state)].clip.TryGet();
    return clip ? clip->length() : 0;
}

float Animator::normalizedTime() const {
    CatchUp();
    const float len = ClipLength();
    return len > 0 ? _time / len : 1.0f;
}

void Animator::ResetState(bool triggers) {
    _asleep = false;
    _quietKnown = false;
    _playing.Reset();
    _state = -1;
    _stateName.clear();
    _time = 0;
    _entered = false;
    _boundClip.Reset();
    _targets.clear();
    if (triggers) _triggers.clear();
}

void Animator::Enter(const AnimatorController& ctl, int state, float time) {
    _playing = RefBase(&ctl);
    _state = state;
    _stateName = ctl.states()[static_cast<std::size_t>(state)].name;
    _time = time;
    _entered = true;
    _quietKnown = false;
}

bool Animator::TryTransition(const AnimatorController& ctl, bool carry) {
    const float len = ClipLength();
    const float norm = len > 0 ? _time / len : 1.0f;
    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? AnimatorTransition::kAnyState : _state;
        for (const AnimatorTransition& t : ctl.transitions()) {
            if (t.from != from) continue;
            if (!t.trigger.empty() && !IsTriggerSet(t.trigger)) continue;
            if (t.exitTime >= 0 && !(norm >= t.exitTime)) continue;
            const float over = carry && t.exitTime >= 0 ? std::max(0.0f, _time - t.exitTime * len) : 0.0f;
            if (!t.trigger.empty()) ResetTrigger(t.trigger);
            Enter(ctl, t.to, over);
            return true;
        }
    }
    return false;
}

void Animator::Evaluate(float seconds) {
    Wake();
    const AnimatorController* ctl = _controller.TryGet();
    if (!ctl || ctl->states().empty()) return;
    const int count = static_cast<int>(ctl->states().size());
    if (!_playing.SameAs(RefBase(ctl)) || _state < 0 || _state >= count) {
        const int d = ctl->defaultState();
        Enter(*ctl, d >= 0 && d < count ? d : 0, 0);
    }
    if (Idle(*ctl, StepOf(*ctl, seconds))) return;
    _quietKnown = false;

    const RefBase playing = _playing;
    // Events may destroy or disable this animator, or give it another controller.
    Ref<Animator> self(this);
    auto stillPlaying = [&] { return self && _state >= 0 && _playing.SameAs(playing); };

    TryTransition(*ctl, false);
    const float step = StepOf(*ctl, seconds);  // at the rate of the state it may have entered
    const float from = _time;
    _time += step;
    if (!FireEvents(from, _time) || !stillPlaying()) return;
    for (int hop = 0; hop < 8 && TryTransition(*ctl, true); ++hop)
        if (!FireEvents(0, _time) || !stillPlaying()) return;
    ApplyPose();
}

float Animator::RateOf(const AnimatorController& ctl) const {
    return std::max(0.0f, _speed) * std::max(0.0f, ctl.states()[static_cast<std::size_t>(_state)].speed);
}

float Animator::StepOf(const AnimatorController& ctl, float seconds) const {
    const float rate = RateOf(ctl);
    return seconds > 0 ? seconds * rate : 0.0f;  // NaN gives 0 too
}

bool Animator::QuietCurrent(const AnimatorController& ctl, const AnimationClip* clip) const {
    return _quietKnown && _quiet.controller == &ctl && _quiet.controllerRevision == ctl.revision() &&
           _quiet.clip == clip && (!clip || _quiet.clipRevision == clip->revision());
}

bool Animator::StepQuiet(float seconds) {
    if (!_quietKnown || _entered || !_triggers.empty()) return false;
    const AnimatorController* ctl = _controller.TryGet();
    // The revision first: while it holds, the state index is one of the controller's.
    if (!ctl || ctl != _quiet.controller || ctl->revision() != _quiet.controllerRevision ||
        !_playing.SameAs(RefBase(ctl)))
        return false;
    if (!QuietCurrent(*ctl, ctl->states()[static_cast<std::size_t>(_state)].clip.TryGet())) return false;
    return AdvanceQuiet(StepOf(*ctl, seconds));
}

bool Animator::Idle(const AnimatorController& ctl, float step) {
    if (_entered || !_triggers.empty()) return false;
    const AnimationClip* clip = ctl.states()[static_cast<std::size_t>(_state)].clip.TryGet();
    if (clip && !clip->bindings().empty()) return false;
    if (!QuietCurrent(ctl, clip)) {
        // Found once from the current time; time only grows while the playback stays quiet.
        const float len = clip ? clip->length() : 0.0f;
        _quiet = Quiet{&ctl, ctl.revision(), clip, clip ? clip->revision() : 0, len, INFINITY, INFINITY};
        const double from = _time;
        if (clip && clip->loop() && len > 0) {
            const double cycle = std::floor(from / double(len));
            for (double c = cycle; c <= cycle + 1; ++c)
                for (const AnimationEvent& e : clip->events()) {
                    const double at = c * double(len) + e.time;
                    if (at > from) _quiet.nextEvent = std::min(_quiet.nextEvent, at);
                }
            // Event times outside the clip: leave them to the full pass.
            if (!clip->events().empty() && std::isinf(_quiet.nextEvent)) _quiet.nextEvent = -INFINITY;
        } else if (clip) {
            for (const AnimationEvent& e : clip->events())
                if (e.time <= len && double(e.time) > from)
                    _quiet.nextEvent = std::min(_quiet.nextEvent, double(e.time));
        }
        for (const AnimatorTransition& t : ctl.transitions())
            if (t.from == _state && t.trigger.empty() && t.exitTime >= 0)
                _quiet.exitNorm = std::min(_quiet.exitNorm, t.exitTime);
        _quietKnown = true;
    }
    return AdvanceQuiet(step);
}

bool Animator::AdvanceQuiet(float step) {
    // The same sums and tests as the full pass: nothing may be due at the time reached.
    const float to = _time + step;
    const float len = _quiet.length;
    if (!(double(to) < _quiet.nextEvent)) return false;
    if (!((len > 0 ? to / len : 1.0f) < _quiet.exitNorm)) return false;
    _time = to;
    return true;
}

bool Animator::FireEvents(float from, float to) {
    const bool inclusive = _entered;
    _entered = false;
    const AnimatorController* ctl = _controller.TryGet();
    const AnimationClip* clip = ctl ? ctl->states()[static_cast<std::size_t>(_state)].clip.TryGet() : nullptr;
    if (!clip || clip->events().empty()) return true;
    const Ref<AnimationClip> clipRef(const_cast<AnimationClip*>(clip));
    Ref<Animator> self(this);
    const RefBase playing = _playing;
    const int state = _state;
    auto due = [&](double at) { return (at > from || (inclusive && at == from)) && at <= to; };
    auto fire = [&](std::size_t i) {
        const AnimationEvent e = clip->events()[i];  // a copy: the handler may unload the clip
        Dispatch(e, *clip);
        return self && clipRef && _state == state && _playing.SameAs(playing);
    };
    const double len = clip->length();
    if (clip->loop() && len > 0) {
        const double last = std::floor(double(to) / len);
        const double first = std::max(std::floor(double(from) / len), last - kMaxCyclesPerStep);
        for (double c = first; c <= last; ++c)
            for (std::size_t i = 0; i < clip->events().size(); ++i)
                if (due(c * len + clip->events()[i].time) && !fire(i)) return false;
    } else {
        for (std::size_t i = 0; i < clip->events().size(); ++i) {
            const double at = clip->events()[i].time;
            if (at <= len && due(at) && !fire(i)) return false;
        }
    }
    return true;
}

void Animator::Dispatch(const AnimationEvent& e, const AnimationClip& clip) {
    const Ref<Animator> self(this);
    const Ref<AnimationClip> clipRef(const_cast<AnimationClip*>(&clip));
    // Which components take events, worked out again only when the object's components changed.
    const std::vector<Component*>& components = gameObject().Components();
    bool current = _eventComponents.size() == components.size();
    for (std::size_t i = 0; current && i < components.size(); ++i)
        current = _eventComponents[i].first.SameAs(RefBase(components[i]));
    if (!current) {
        _eventComponents.clear();
        for (Component* c : components)
            _eventComponents.emplace_back(Ref<Component>(c), dynamic_cast<AnimationEventTarget*>(c));
    }
    std::vector<std::pair<Ref<Component>, AnimationEventTarget*>> targets;
    for (const auto& [ref, target] : _eventComponents)
        if (const Component* c = ref.TryGet(); target && c && !c->IsDestroyed())
            targets.emplace_back(ref, target);
    bool taken = false;
    for (auto& [ref, target] : targets) {
        if (!ref) continue;
        bool handled = false;
        AnimationEventTarget* t = target;
        // An entry point that throws was found; the guard logs the exception.
        if (!Engine::Guard("animation event", ref.TryGet(), [&] { handled = t->OnAnimationEvent(e); }))
            handled = true;
        taken = taken || handled;
    }
    if (taken) return;
    // Names are read only now (most events are taken); a target that answered "not mine" may
    // still have destroyed the animator or unloaded the clip on the way.
    const std::string objectName = self ? gameObject().name() : std::string("(destroyed)");
    const std::string clipName = clipRef ? clip.name() : std::string("(unloaded)");
    Log::Error("'" + objectName + "' AnimationEvent '" + e.functionName + "' on animation '" + clipName +
               "' has no receiver! Are you missing a component?");
}

void Animator::ApplyPose() {
    const AnimatorController* ctl = _controller.TryGet();
    if (!ctl || _state < 0) return;
    const AnimationClip* clip = ctl->states()[static_cast<std::size_t>(_state)].clip.TryGet();
    if (!clip) return;
    const auto& bindings = clip->bindings();
    if (!_boundClip.SameAs(RefBase(clip)) || _targets.size() != bindings.size()) {
        _targets.clear();
        for (const ClipBinding& b : bindings)
            _targets.emplace_back(b.path.empty() ? &transform() : transform().Find(b.path));
        _boundClip = RefBase(clip);
    }
    const float len = clip->length();
    float t = _time;
    if (clip->loop() && len > 0)
        t = std::fmod(t, len);
    else
        t = std::min(t, len);
    for (std::size_t i = 0; i < bindings.size(); ++i)
        if (Transform* target = _targets[i].TryGet()) clip->ApplyBinding(i, *target, t);
}

}  // namespace platform
