#pragma once
// Colliders: the shapes the physics world sees. A collider takes part while it is enabled and its
// scene object is active in a scene; its tag and layer are its scene object's. It belongs to the
// nearest active, enabled PhysicsBody on its own object or a parent (the attached body); without
// one it is static.
//
// Contact rules, checked after every physics step:
//   trigger enter / exit    one collider is a trigger and at least one side has a body
//                           (kinematic bodies count);
//   collision enter / exit  neither is a trigger and at least one side has a non-kinematic body;
//   never                   two colliders of one body, layers the collision matrix ignores.
// Both sides are told, each naming the other: OnTriggerEnter(other) / OnCollisionEnter(collision)
// on every behaviour of the collider's scene object and, when the attached body sits on another
// object, on that object's behaviours too (disabled behaviours included, so a contact can enable
// one; objects inactive in the hierarchy are skipped). Events are delivered in a fixed order (exits, then
// enters, each by the order in which the colliders were enabled), each one only while both
// colliders are still alive, so a callback that destroys an object silences its later events.
//
// How a contact ends:
//   the shapes separate                          exit to both sides;
//   a collider is disabled or its object is      trigger: no exit on either side;
//     deactivated                                collision: exit to both sides after the next step
//                                                (behaviours on an inactive object are not called);
//   a collider or its object is destroyed        no exit on either side.
// Re-enabling a collider that still overlaps starts a fresh contact with a new enter.
#include "math/Math.h"
#include "physics/Collision.h"
#include "scene/Behaviour.h"

namespace platform {

class PhysicsBody;
class PhysicsWorld;

class Collider : public Behaviour {
public:
    ~Collider() override;

    /// A trigger reports overlaps and never pushes anything.
    bool isTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool on);
    /// Centre of the shape in the collider's own space (scaled with its transform), metres.
    Vector3 center() const { return _center; }
    void SetCenter(const Vector3& c);
    /// The nearest active, enabled body on this object or a parent, or nullptr (static collider).
    PhysicsBody* attachedBody() const;

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override;

protected:
    /// Shape parameters changed; the world rebuilds the shape before the next step.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    bool _isTrigger = false;
    Vector3 _center{};
    int _entry = -1;       // slot in the world while registered
    uint32_t _serial = 0;  // registration number, 0 while not registered
};

/// A box of `size` (full edge lengths) around `center`, in the collider's own axes.
class BoxCollider : public Collider {
public:
    /// Edge lengths before scaling, metres.
    Vector3 size() const { return _size; }
    void SetSize(const Vector3& s);
    void Fields(FieldVisitor& v) override;

private:
    Vector3 _size{1, 1, 1};
};

/// A sphere; the radius scales with the largest axis of the transform's scale.
class SphereCollider : public Collider {
public:
    /// Radius before scaling, metres.
    float radius() const { return _radius; }
    void SetRadius(float r);
    void Fields(FieldVisitor& v) override;

private:
    float _radius = 0.5f;
};

/// A capsule along one of the collider's axes; `height` is the full length, caps included.
class CapsuleCollider : public Collider {
public:
    /// Radius before scaling, metres.
    float radius() const { return _radius; }
    void SetRadius(float r);
    /// Full length before scaling (at least twice the radius in effect), metres.
    float height() const { return _height; }
    void SetHeight(float h);
    /// Axis of the capsule: 0 for x, 1 for y, 2 for z.
    int direction() const { return _direction; }
    void SetDirection(int axis);
    void Fields(FieldVisitor& v) override;

private:
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

}  // namespace platform
