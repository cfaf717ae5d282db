#pragma once
// What a collision callback is told about the contact.
#include <vector>

#include "math/Math.h"
#include "scene/Object.h"

namespace platform {

class Collider;
class PhysicsBody;
class SceneObject;
class Transform;

/// One point of a contact, seen from the side that receives the callback.
struct ContactPoint {
    /// World position of the point, metres.
    Vector3 point;
    /// Unit normal pointing from the other collider towards this one.
    Vector3 normal;
    /// Signed distance between the surfaces at the point, metres (negative when they overlap).
    float separation = 0;
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
};

/// A collision as told to one of its two sides; every handle names the other side.
struct Collision {
    /// The other collider.
    Ref<Collider> collider;
    /// The other collider's body, empty when it has none (a static collider).
    Ref<PhysicsBody> body;
    /// The other collider's scene object.
    Ref<SceneObject> gameObject;
    /// Points of the contact at the step that reported it; empty for an exit.
    std::vector<ContactPoint> contacts;
    /// Velocity of the other body minus this body's at the start of the step, metres per second.
    Vector3 relativeVelocity;
    /// Sum of the impulses the step applied at the points, towards this side, newton seconds.
    Vector3 impulse;

    /// Number of points in `contacts`.
    int contactCount() const { return static_cast<int>(contacts.size()); }
    /// The point at `index`; throws std::out_of_range outside 0..contactCount()-1.
    const ContactPoint& GetContact(int index) const { return contacts.at(static_cast<std::size_t>(index)); }
    /// The other side's body transform, or its collider's when it has no body; nullptr once it is gone.
    Transform* transform() const;
};

}  // namespace platform
