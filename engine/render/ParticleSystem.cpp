#include "render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "base/StaticReset.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

namespace platform {
namespace {

/// An enabled system and the number it was listed under; the entry goes stale when the system is
/// disabled (its number changes), so that disabling never searches the list.
struct Listed {
    Ref<ParticleSystem> ref;
    std::uint64_t number;
};
std::uint64_t g_lastListed = 0;

std::vector<Listed>& EnabledList() {
    static std::vector<Listed> list;
    static ResetHook reset([] { list.clear(); });
    return list;
}

}  // namespace

void ParticleSystem::DropStaleListed() {
    std::erase_if(EnabledList(), [](const Listed& e) {
        const ParticleSystem* p = e.ref.TryGet();
        return !p || p->_listedAs != e.number;
    });
}

std::vector<ParticleSystem*> ParticleSystem::All() {
    std::vector<ParticleSystem*> out;
    DropStaleListed();
    const auto& list = EnabledList();
    for (const Listed& e : list)
        if (ParticleSystem* p = e.ref.TryGet(); p && p->isActiveAndEnabled()) out.push_back(p);
    return out;
}

bool ParticleSystem::isEmitting() const { return _state == State::Playing && (_loop || _time < _duration); }

template <class F>
void ParticleSystem::ForSystems(bool withChildren, F&& f) {
    f(*this);
    if (!withChildren) return;
    for (ParticleSystem* ps : gameObject().GetComponentsInChildren<ParticleSystem>())
        if (ps != this) f(*ps);
}

void ParticleSystem::Play(bool withChildren) {
    ForSystems(withChildren, [](ParticleSystem& ps) {
        if (ps._state == State::Stopped) {
            ps._time = 0;
            ps._emitCarry = 0;
        }
        ps._state = State::Playing;
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForSystems(withChildren, [behavior](ParticleSystem& ps) {
        ps._state = State::Stopped;
        ps._time = 0;
        ps._emitCarry = 0;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps._ages.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSystems(withChildren, [](ParticleSystem& ps) {
        if (ps._state == State::Playing) ps._state = State::Paused;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSystems(withChildren, [](ParticleSystem& ps) { ps._ages.clear(); });
}

void ParticleSystem::Emit(int count) {
    const std::size_t room = _maxParticles > 0 ? static_cast<std::size_t>(_maxParticles) : 0;
    for (int i = 0; i < count && _ages.size() < room; ++i, ++_emitted) _ages.push_back(0);
}

void ParticleSystem::Spawn(float count) {
    if (!(count > 0) || !(_startLifetime > 0)) return;
    const std::size_t room = _maxParticles > 0 ? static_cast<std::size_t>(_maxParticles) : 0;
    const std::size_t free = room > _ages.size() ? room - _ages.size() : 0;
    _emitCarry += count;
    std::size_t n = free;
    if (std::isfinite(_emitCarry)) {
        const double whole = std::floor(_emitCarry);
        _emitCarry -= whole;
        // Counts beyond the cap are dropped, never counted out one by one.
        if (whole < double(free)) n = static_cast<std::size_t>(whole);
    } else {
        _emitCarry = 0;
    }
    _ages.insert(_ages.end(), n, 0.0f);
    _emitted += n;
}

void ParticleSystem::Step(float dt) {
    if (_state == State::Paused || !(dt > 0)) return;
    // Particles age in a stopped system too, so a stop that keeps them lets them live out.
    if (!_ages.empty()) {
        for (float& a : _ages) a += dt;
        const float life = _startLifetime;
        _ages.erase(std::remove_if(_ages.begin(), _ages.end(), [life](float a) { return a >= life; }),
                    _ages.end());
    }
    if (_state != State::Playing) return;

    float emitTime = 0;
    if (_loop) {
        emitTime = dt;
        _time = _duration > 0 ? std::fmod(_time + dt, _duration) : 0;
    } else if (_duration > 0) {
        emitTime = std::min(dt, std::max(0.0f, _duration - _time));
        _time = std::min(_time + dt, _duration);
    }
    Spawn(_rateOverTime * std::max(0.0f, _rateOverTimeMultiplier) * emitTime);

    if (!_loop && (_time >= _duration || !(_duration > 0)) && _ages.empty()) {
        _state = State::Stopped;
        _time = 0;
        _emitCarry = 0;
    }
}

void ParticleSystem::Simulate(float seconds) { Step(seconds); }

void ParticleSystem::OnEnable() {
    if (_listedAs == 0) {
        _listedAs = ++g_lastListed;
        std::vector<Listed>& list = EnabledList();
        // Stale entries also go here, before the list would grow (nothing may read it, as in a
        // headless run): it stays in proportion to the systems enabled now.
        if (list.size() == list.capacity()) {
            DropStaleListed();
            if (list.size() * 2 > list.capacity()) list.reserve(list.capacity() * 2);
        }
        list.push_back({Ref<ParticleSystem>(this), _listedAs});
    }
    if (_playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    _listedAs = 0;
}

void ParticleSystem::Update() { Step(Time::deltaTime()); }

void ParticleSystem::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("duration", _duration);
    v("loop", _loop);
    v("playOnAwake", _playOnAwake);
    v("startLifetime", _startLifetime);
    v("rateOverTime", _rateOverTime);
    v("rateOverTimeMultiplier", _rateOverTimeMultiplier);
    v("maxParticles", _maxParticles);
    v("startSpeed", _startSpeed);
    v("startSize", _startSize);
    v("startColor", _startColor);
}

}  // namespace platform

namespace {
// Registered at start-up so template files can name "ParticleSystem" before any code adds one.
[[maybe_unused]] const bool kRegistered = (platform::RegisterComponent<platform::ParticleSystem>(), true);
}  // namespace
