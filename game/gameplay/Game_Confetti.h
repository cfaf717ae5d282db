#pragma once
// A burst of confetti for the win: flat coloured pieces thrown up and out from the object's
// position, tumbling and drifting down under gravity, gone after `lifetime`. The pieces are plain
// renderers (no collider or body), and their throws come from the component's own generator, not
// the game's random stream, so the confetti cannot change the run.
#include <cstdint>
#include <vector>

#include "math/Quaternion.h"
#include "math/Vector.h"
#include "scene/Engine.h"

namespace platform {
class Material;
}

class Game_Confetti : public platform::Behaviour {
public:
    /// Pieces thrown.
    int count = 70;
    /// Seconds until the burst is gone.
    float lifetime = 2.6f;
    /// Throw speed, world units per second (each piece between half and all of it).
    float speed = 6.0f;
    /// Downward acceleration, world units per second squared.
    float gravity = 6.0f;
    /// Seed of the burst's own generator.
    int seed = 12345;

    /// Throws the pieces.
    void Start() override;
    /// Moves and turns the pieces; destroys the burst at the end of its lifetime.
    void Update() override;
    /// count, lifetime, speed, gravity, seed.
    void Fields(platform::FieldVisitor& v) override;

    /// Pieces alive (for tests).
    int Pieces() const { return int(_pieces.size()); }

private:
    struct Piece {
        platform::Ref<platform::Transform> t;
        platform::Vector3 velocity;
        platform::Vector3 spinAxis;
        float spin = 0;  // degrees per second
        float angle = 0;
    };
    float Next01();
    static platform::Material* Colour(int index);

    std::vector<Piece> _pieces;
    float _age = 0;
    uint32_t _rng = 1;
};
