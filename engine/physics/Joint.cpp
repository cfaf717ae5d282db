/*
 * Stores joint settings and tells the physics world when one of them changes. A setter writes its
 * value, clamped for the character joint's angles, then calls Changed, which drops the remembered
 * placement and notifies the world if the joint is registered there. Enabling registers the joint
 * through PhysicsWorld::Get, and disabling removes it if a world exists.
 */
#include "physics/Joint.h"

#include <algorithm>

#include "physics/PhysicsBody.h"
#include "physics/PhysicsWorld.h"

namespace platform {

// _entry starts at -1, so a joint that was never registered skips the world entirely.
Joint::~Joint() {
    if (_entry >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->RemoveJoint(*this);
}

// _placed is cleared even when the joint has no slot, so a change made while it is disabled still
// counts when it is enabled later.
void Joint::Changed() {
    _placed = false;
    if (_entry >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->JointChanged(*this);
}

void Joint::SetConnectedBody(Ref<PhysicsBody> body) {
    _connectedBody = body;
    Changed();
}

void Joint::SetAnchor(const Vector3& a) {
    _anchor = a;
    Changed();
}

void Joint::SetAxis(const Vector3& a) {
    _axis = a;
    Changed();
}

void Joint::SetEnableCollision(bool on) {
    _enableCollision = on;
    Changed();
}

void Joint::OnEnable() { PhysicsWorld::Get().AddJoint(*this); }

void Joint::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Instance()) w->RemoveJoint(*this);
}

void Joint::Fields(FieldVisitor& v) {
    v("connectedBody", _connectedBody);
    v("anchor", _anchor);
    v("axis", _axis);
    v("enableCollision", _enableCollision);
}

void CharacterJoint::SetSwingAxis(const Vector3& a) {
    _swingAxis = a;
    Changed();
}

// Clamped to half a turn either way: 200 is stored as 180.
void CharacterJoint::SetLowTwistLimit(float degrees) {
    _lowTwistLimit = std::clamp(degrees, -180.0f, 180.0f);
    Changed();
}

void CharacterJoint::SetHighTwistLimit(float degrees) {
    _highTwistLimit = std::clamp(degrees, -180.0f, 180.0f);
    Changed();
}

// Swing counts degrees to either side, so the floor is 0: -30 is stored as 0.
void CharacterJoint::SetSwing1Limit(float degrees) {
    _swing1Limit = std::clamp(degrees, 0.0f, 180.0f);
    Changed();
}

void CharacterJoint::SetSwing2Limit(float degrees) {
    _swing2Limit = std::clamp(degrees, 0.0f, 180.0f);
    Changed();
}

void CharacterJoint::Fields(FieldVisitor& v) {
    Joint::Fields(v);
    v("swingAxis", _swingAxis);
    v("lowTwistLimit", _lowTwistLimit);
    v("highTwistLimit", _highTwistLimit);
    v("swing1Limit", _swing1Limit);
    v("swing2Limit", _swing2Limit);
}

void HingeJoint::SetUseLimits(bool on) {
    _useLimits = on;
    Changed();
}

void HingeJoint::SetMinLimit(float degrees) {
    _minLimit = degrees;
    Changed();
}

void HingeJoint::SetMaxLimit(float degrees) {
    _maxLimit = degrees;
    Changed();
}

void HingeJoint::Fields(FieldVisitor& v) {
    Joint::Fields(v);
    v("useLimits", _useLimits);
    v("minLimit", _minLimit);
    v("maxLimit", _maxLimit);
}

}  // namespace platform
