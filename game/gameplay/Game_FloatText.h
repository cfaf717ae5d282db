#pragma once
// A number that floats up beside the swarm where a gate was used ("+10" green, "-5" red) and fades.
// It stays at the gate while the swarm runs on: low and on the camera's side of the gate, it is
// drawn below the numbers of that gate pair and of every gate further along, so it never covers
// one. It is not the swarm's child (the swarm's children are its fists) and writes nothing the run
// reads.
#include <string>

#include "math/Color.h"
#include "math/Vector.h"
#include "scene/Engine.h"

class Game_FloatText : public platform::Behaviour {
public:
    /// Seconds from appearing to gone.
    float lifetime = 0.9f;
    /// World units it rises over its lifetime.
    float rise = 0.3f;
    /// Offset from the swarm's position at the gate, world units: beside the swarm, low, and a little
    /// towards the camera (the feedback hub turns x towards the middle of the track).
    platform::Vector3 offset{1.5f, 0.25f, -0.2f};

    /// Shows `text` in `color` (its alpha fades out) at `at` + offset.
    void Show(const std::string& text, platform::Color color, platform::Vector3 at);
    /// Seconds since Show (for tests).
    float age() const { return _age; }

    /// Rises, fades, and destroys its object at the end of its lifetime.
    void LateUpdate() override;
    /// lifetime, rise, offset.
    void Fields(platform::FieldVisitor& v) override;

private:
    void Place();

    platform::Vector3 _anchor{};
    platform::Color _color{1, 1, 1, 1};
    float _age = 0;
};
