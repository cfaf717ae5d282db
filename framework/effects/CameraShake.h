#pragma once
// A shake of the camera it sits on, seen only in the drawn picture: the offset is put on in the
// render stage and taken off after the frame is drawn (RenderOverlay), so following, tweens and
// anything that reads the camera during the frame see its true pose. The wobble comes from the
// component's own generator, never the game's random stream.
#include <cstdint>

#include "math/Vector.h"
#include "scene/Behaviour.h"

class CameraShake : public platform::Behaviour {
public:
    /// Shakes for `seconds` of game time, `amplitude` world units at the start and fading to
    /// nothing; while a shake runs, a weaker request is ignored and a stronger one replaces it.
    void Shake(float amplitude, float seconds);
    /// The offset's size now (0 when still).
    float CurrentAmplitude() const;
    /// The offset the drawn frame adds at game time `t`, in the camera's right and up axes.
    platform::Vector2 OffsetAt(float t) const;

    /// Withdraws the overlay.
    void OnDestroy() override;

private:
    bool Apply();
    void Undo();

    int _overlay = 0;
    float _amplitude = 0;
    float _seconds = 0;
    float _start = 0;
    float _phase[4] = {0, 0, 0, 0};
    uint32_t _rng = 0x9E3779B9u;
    bool _applied = false;
    platform::Vector3 _saved{};
};
