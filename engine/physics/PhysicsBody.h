#pragma once
// A rigid body: makes its scene object (and the colliders on it and below it that have no nearer
// body) move under physics. The body takes part while it is enabled and its object is active; a
// disabled body counts as absent, so its colliders become static or join a body further up.
//
// Dynamic bodies are moved by the world: after every step the object's world position and
// rotation are written back, parents before children. Moving the transform of a dynamic body
// teleports it at the next step, velocity kept. Kinematic bodies follow their transforms: every
// step their colliders take the transform's pose (a teleport, no velocity), or the pose given to
// MovePosition / MoveRotation (a sweep: the body gets the velocity of that move, so it pushes
// dynamic bodies it runs into).
#include <cstdint>

#include "math/Math.h"
#include "scene/Behaviour.h"

namespace platform {

class PhysicsWorld;

/// How AddForce and AddTorque read their vector.
enum class ForceMode {
    Force = 0,           ///< newtons, spread over the next step (depends on mass)
    Impulse = 1,         ///< newton seconds, all at once (depends on mass)
    VelocityChange = 2,  ///< metres per second, all at once, whatever the mass
    Acceleration = 5,    ///< metres per second squared over the next step, whatever the mass
};

/// Axes a body may not move or turn about, in world axes; combine with |.
enum BodyConstraints : int {
    kConstraintsNone = 0,
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
    kFreezeAll = 126,
};

class PhysicsBody : public Behaviour {
public:
    ~PhysicsBody() override;

    /// Mass in kilograms (at least 1e-7).
    float mass() const { return _mass; }
    void SetMass(float kg);
    /// Linear drag: the velocity shrinks by the factor (1 - drag x step) each step, 1/s.
    float drag() const { return _drag; }
    void SetDrag(float d);
    /// Angular drag, as `drag` for the angular velocity, 1/s.
    float angularDrag() const { return _angularDrag; }
    void SetAngularDrag(float d);
    bool useGravity() const { return _useGravity; }
    void SetUseGravity(bool on);
    /// A kinematic body follows its transform and is not moved by forces, gravity or contacts.
    bool isKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool on);
    /// Frozen axes, a combination of BodyConstraints.
    int constraints() const { return _constraints; }
    void SetConstraints(int c);
    /// True when every rotation axis is frozen.
    bool freezeRotation() const { return (_constraints & kFreezeRotation) == kFreezeRotation; }
    /// Freezes (or frees) all three rotation axes, leaving the position axes as they are.
    void SetFreezeRotation(bool on);

    /// Linear velocity in world space, metres per second (as of the last step, or as set since;
    /// a kinematic body keeps the value set, its motion comes from its transform).
    Vector3 velocity() const { return _velocity; }
    void SetVelocity(const Vector3& v);
    /// Angular velocity in world space, radians per second.
    Vector3 angularVelocity() const { return _angularVelocity; }
    void SetAngularVelocity(const Vector3& w);
    /// World position of the centre of mass (the object's position until the body has been stepped).
    Vector3 worldCenterOfMass() const;

    /// Adds a force for the next step (ignored by kinematic and inactive bodies).
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    /// Adds a force at a world point, which also turns the body about its centre of mass.
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    /// Adds a torque in world axes for the next step (newton metres for Force).
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    /// Moves the body to a world position at the next step; a kinematic body sweeps there.
    void MovePosition(const Vector3& position);
    /// Turns the body to a world rotation at the next step; a kinematic body sweeps there.
    void MoveRotation(const Quaternion& rotation);

    /// True while the world has put the body to sleep (it rests and costs nothing).
    bool IsSleeping() const { return _sleeping; }
    /// Wakes the body at the next step.
    void WakeUp();
    /// Puts the body to sleep at the next step.
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override;

private:
    friend class PhysicsWorld;
    void Changed();

    float _mass = 1;
    float _drag = 0;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    int _constraints = kConstraintsNone;

    Vector3 _velocity{};
    Vector3 _angularVelocity{};
    Vector3 _worldCom{};
    bool _hasWorldCom = false;
    bool _sleeping = false;
    // Requests for the next step.
    Vector3 _force{}, _acceleration{}, _impulse{}, _velocityChange{};
    Vector3 _torque{}, _angularAcceleration{}, _angularImpulse{}, _angularVelocityChange{};
    bool _velocitySet = false, _angularVelocitySet = false;
    bool _hasMovePosition = false, _hasMoveRotation = false;
    Vector3 _movePosition{};
    Quaternion _moveRotation = Quaternion::identity();
    int8_t _sleepRequest = 0;  // 1 wake, -1 sleep
    bool _changed = true;      // a setting the world mirrors changed
    int _entry = -1;
    uint32_t _serial = 0;
};

}  // namespace platform
