#pragma once
// Half-lines in world space.
#include "math/Vector.h"

namespace platform {

struct Ray {
    Vector3 origin{};
    /// Unit length (normalised on construction; zero stays zero).
    Vector3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}

    /// The point `distance` world units along the ray.
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace platform
