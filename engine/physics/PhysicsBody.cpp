/*
 * Gathers what callers ask of a rigid body so that the physics world, a friend class, can pick it
 * up for a step. Changed settings raise one shared flag, velocities and moves each carry their
 * own, and forces add up in a separate sum per mode. Only enabling, disabling and destroying the
 * body call into the world directly.
 */
#include "physics/PhysicsBody.h"

#include <algorithm>

#include "physics/PhysicsWorld.h"
#include "scene/Transform.h"

namespace platform {

PhysicsBody::~PhysicsBody() {
    if (_entry >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->RemoveBody(*this);
}

// Unlike Joint::Changed this does not call the world, so several changes between steps merge into
// one raised flag.
void PhysicsBody::Changed() { _changed = true; }

void PhysicsBody::SetMass(float kg) {
    // The floor keeps the mass above zero, so it can be divided by; 0 and negative values become
    // 1e-7.
    _mass = std::max(kg, 1e-7f);
    Changed();
}

void PhysicsBody::SetDrag(float d) {
    _drag = std::max(d, 0.0f);
    Changed();
}

void PhysicsBody::SetAngularDrag(float d) {
    _angularDrag = std::max(d, 0.0f);
    Changed();
}

void PhysicsBody::SetUseGravity(bool on) {
    _useGravity = on;
    Changed();
}

void PhysicsBody::SetIsKinematic(bool on) {
    _isKinematic = on;
    Changed();
}

void PhysicsBody::SetConstraints(int c) {
    // Bits outside the known axes are dropped: 3 & 126 stores 2, which is kFreezePositionX.
    _constraints = c & kFreezeAll;
    Changed();
}

void PhysicsBody::SetFreezeRotation(bool on) {
    // With only Y position frozen (4), turning this on gives 4 | 112 = 116, and turning it off
    // gives 4 again.
    SetConstraints(on ? (_constraints | kFreezeRotation) : (_constraints & ~kFreezeRotation));
}

void PhysicsBody::SetVelocity(const Vector3& v) {
    _velocity = v;
    // _velocity also holds the last step's result, so the flag is what marks a value as set by a
    // caller.
    _velocitySet = true;
}

void PhysicsBody::SetAngularVelocity(const Vector3& w) {
    _angularVelocity = w;
    _angularVelocitySet = true;
}

Vector3 PhysicsBody::worldCenterOfMass() const { return _hasWorldCom ? _worldCom : transform().position(); }

// Modes differ in how mass and step length enter, so their sums must stay apart; repeated calls in
// one mode add up.
void PhysicsBody::AddForce(const Vector3& force, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            _force += force;
            break;
        case ForceMode::Acceleration:
            _acceleration += force;
            break;
        case ForceMode::Impulse:
            _impulse += force;
            break;
        case ForceMode::VelocityChange:
            _velocityChange += force;
            break;
    }
}

void PhysicsBody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    AddForce(force, mode);
    // The arm runs from the centre of mass to the point: arm (1, 0, 0) with force (0, 10, 0) gives
    // torque (0, 0, 10). A force through the centre gives none.
    AddTorque(Vector3::Cross(position - worldCenterOfMass(), force), mode);
}

void PhysicsBody::AddTorque(const Vector3& torque, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            _torque += torque;
            break;
        case ForceMode::Acceleration:
            _angularAcceleration += torque;
            break;
        case ForceMode::Impulse:
            _angularImpulse += torque;
            break;
        case ForceMode::VelocityChange:
            _angularVelocityChange += torque;
            break;
    }
}

// Targets replace each other rather than add up, so the last call before the step wins.
void PhysicsBody::MovePosition(const Vector3& position) {
    _movePosition = position;
    _hasMovePosition = true;
}

void PhysicsBody::MoveRotation(const Quaternion& rotation) {
    _moveRotation = rotation;
    _hasMoveRotation = true;
}

// WakeUp and Sleep share one field, so the later call overrides the earlier.
void PhysicsBody::WakeUp() { _sleepRequest = 1; }
void PhysicsBody::Sleep() { _sleepRequest = -1; }

void PhysicsBody::OnEnable() { PhysicsWorld::Get().AddBody(*this); }

void PhysicsBody::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Instance()) w->RemoveBody(*this);
}

// Only settings are visited; velocities and pending requests are left out.
void PhysicsBody::Fields(FieldVisitor& v) {
    v("mass", _mass);
    v("drag", _drag);
    v("angularDrag", _angularDrag);
    v("useGravity", _useGravity);
    v("isKinematic", _isKinematic);
    v("constraints", _constraints);
}

}  // namespace platform
