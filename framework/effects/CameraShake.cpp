/*
 * Puts a fading wobble on the camera for the drawing of a frame and takes it off afterwards. Shake
 * stores the strength, length, start time and four random phases, then registers Apply and Undo as
 * one overlay. The offset is worked out from game time and those values alone, so nothing is
 * stepped from frame to frame. Apply ends the overlay once the fade reaches zero, and the next
 * Shake adds a new one.
 */
#include "effects/CameraShake.h"

#include <cmath>

#include "effects/RenderOverlay.h"
#include "scene/Time.h"
#include "scene/Transform.h"

using platform::Vector2;
using platform::Vector3;

namespace {
constexpr float kTwoPi = 6.28318530718f;
}

void CameraShake::Shake(float amplitude, float seconds) {
    if (amplitude <= 0 || seconds <= 0) return;
    // The faded strength is compared, not the starting one. A shake of 1 over 2 seconds is down to
    // 0.25 after 1 second, so a request of 0.3 replaces it then and one of 0.2 is dropped.
    if (CurrentAmplitude() >= amplitude) return;
    _amplitude = amplitude;
    _seconds = seconds;
    _start = platform::Time::time();
    for (float& p : _phase) {
        _rng ^= _rng << 13;
        _rng ^= _rng >> 17;
        _rng ^= _rng << 5;
        p = float(_rng % 10000u) / 10000.0f * kTwoPi;
    }
    // A replacing shake keeps the overlay already registered; a second one would add the offset
    // twice.
    if (!_overlay) {
        platform::Ref<CameraShake> self(this);
        _overlay = RenderOverlay::Add(
            [self] {
                CameraShake* s = self.TryGet();
                return s && s->Apply();
            },
            [self] {
                if (CameraShake* s = self.TryGet()) s->Undo();
            });
    }
}

float CameraShake::CurrentAmplitude() const {
    if (_seconds <= 0) return 0;
    const float u = (platform::Time::time() - _start) / _seconds;
    if (u < 0 || u >= 1) return 0;
    return _amplitude * (1 - u) * (1 - u);
}

Vector2 CameraShake::OffsetAt(float t) const {
    if (_seconds <= 0) return {0, 0};
    const float u = (t - _start) / _seconds;
    if (u < 0 || u >= 1) return {0, 0};
    const float a = _amplitude * (1 - u) * (1 - u);
    const float s = t - _start;
    // Two incommensurate frequencies per axis: a wobble that does not read as a regular beat.
    const float x =
        0.7f * std::sin(kTwoPi * 19.0f * s + _phase[0]) + 0.3f * std::sin(kTwoPi * 31.0f * s + _phase[1]);
    const float y =
        0.7f * std::sin(kTwoPi * 23.0f * s + _phase[2]) + 0.3f * std::sin(kTwoPi * 37.0f * s + _phase[3]);
    return {a * x, a * y};
}

bool CameraShake::Apply() {
    if (CurrentAmplitude() <= 0) {  // the shake is over: the overlay goes until the next one
        _overlay = 0;
        return false;
    }
    // A disabled component keeps its overlay but moves nothing; _applied stays false, so the Undo
    // that follows returns at once.
    if (!isActiveAndEnabled()) return true;
    const Vector2 o = OffsetAt(platform::Time::time());
    platform::Transform& t = transform();
    _saved = t.localPosition();
    t.SetPosition(t.position() + t.right() * o.x + t.up() * o.y);
    _applied = true;
    return true;
}

void CameraShake::Undo() {
    if (!_applied) return;
    _applied = false;
    transform().SetLocalPosition(_saved);
}

void CameraShake::OnDestroy() {
    if (_overlay) RenderOverlay::Remove(_overlay);
    _overlay = 0;
}
