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

struct AnimatorPass {
    std::vector<Joined> animators;  // in the order they were enabled
    std::vector<Joined> scratch;    // the pass's copy of `animators`, kept for its storage
    std::uint64_t lastNumber = 0;
    int hook = 0;
};

AnimatorPass& Pass() {
    static AnimatorPass s;
    static ResetHook reset([] {
        // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
        if (s.hook != 0) Engine::RemoveHook(s.hook);
        s.hook = 0;
        s.animators.clear();
        s.scratch.clear();
    });
    return s;
}

/// Cycles of a looping clip walked in one step at most; a longer step skips the oldest.
constexpr double kMaxCyclesPerStep = 64;

}  // namespace

void Animator::UpdateAll() {
    AnimatorPass& p = Pass();
    std::erase_if(p.animators, [](const Joined& e) {
        const Animator* a = e.ref.TryGet();
        return !a || a->_joinedAs != e.number;
    });
    // Events may enable or disable animators: walk a copy, in a buffer kept from the last frame
    // (taken out, so that a pass started from inside an event gets its own).
    std::vector<Joined> list = std::move(p.scratch);
    list.assign(p.animators.begin(), p.animators.end());
    const float dt = Time::deltaTime();
    for (const Joined& e : list) {
        Animator* a = e.ref.TryGet();
        if (!a || !a->isActiveAndEnabled()) continue;
        if (a->StepQuiet(dt)) continue;  // nothing due: no guard, no look-ups
        Engine::Guard("Animator", a, [a, dt] { a->Evaluate(dt); });
    }
    list.clear();
    if (Pass().scratch.capacity() < list.capacity()) Pass().scratch = std::move(list);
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
    _joinedAs = 0;  // its entry in the pass goes stale
    ResetState(true);
}

void Animator::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("controller", _controller);
    v("speed", _speed);
}

void Animator::SetController(AnimatorController* controller) {
    _controller = Ref<AnimatorController>(controller);
    ResetState(false);
}

void Animator::SetTrigger(std::string_view name) {
    if (const AnimatorController* ctl = _controller.TryGet(); ctl && !ctl->UsesTrigger(name)) {
        Log::Warning("Parameter '" + std::string(name) + "' does not exist.");
        return;
    }
    if (!IsTriggerSet(name)) _triggers.emplace_back(name);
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
    const float len = ClipLength();
    return len > 0 ? _time / len : 1.0f;
}

void Animator::ResetState(bool triggers) {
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

float Animator::StepOf(const AnimatorController& ctl, float seconds) const {
    const float rate =
        std::max(0.0f, _speed) * std::max(0.0f, ctl.states()[static_cast<std::size_t>(_state)].speed);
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
