#pragma once
// Joints tie the body on their own scene object to `connectedBody` (or to a fixed point in the
// world when it is empty). The joint holds the two bodies in the placement they have when it
// first takes effect, which is when it is enabled and at least one of the bodies is dynamic: a
// ragdoll whose limbs are all kinematic keeps its joints idle, and knocking it over (making the
// limbs dynamic) locks them in the pose of that moment. When the joint takes effect again later (a
// body switched off and on again, made kinematic and dynamic again, the joint re-enabled) it holds
// the bodies in that first placement again, wherever they are then; a change of any setting below
// makes it take the placement of the moment it next takes effect. Joints are simulated while
// enabled and active; a joint without a body on its own object does nothing.
#include "math/Math.h"
#include "scene/Behaviour.h"

namespace platform {

class PhysicsBody;
class PhysicsWorld;

class Joint : public Behaviour {
public:
    ~Joint() override;

    /// The other body, or empty for a joint to the world.
    Ref<PhysicsBody> connectedBody() const { return _connectedBody; }
    void SetConnectedBody(Ref<PhysicsBody> body);
    /// Pivot in the own object's space (scaled with its transform), metres.
    Vector3 anchor() const { return _anchor; }
    void SetAnchor(const Vector3& a);
    /// Main axis in the own object's space: the hinge axis, or the twist axis of a character joint.
    Vector3 axis() const { return _axis; }
    void SetAxis(const Vector3& a);
    /// Whether the two joined bodies still collide with each other.
    bool enableCollision() const { return _enableCollision; }
    void SetEnableCollision(bool on);

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override;

protected:
    /// A setting changed; the world rebuilds the joint before the next step.
    void Changed();

private:
    friend class PhysicsWorld;
    Ref<PhysicsBody> _connectedBody;
    Vector3 _anchor{};
    Vector3 _axis{1, 0, 0};
    bool _enableCollision = false;
    int _entry = -1;
    uint32_t _serial = 0;
    Ref<PhysicsBody> _ownBody;  // the body on the own object, as last found
    // The placement of the own body's object in the other's (or in the world) when the joint
    // first took effect, metres; kept until a setting changes.
    bool _placed = false;
    Vector3 _placedPosition{};
    Quaternion _placedRotation = Quaternion::identity();
};

/// A ball-and-socket joint with a twist limit about `axis` and two swing limits (a cone-twist
/// joint), as used between the limbs of a ragdoll. Angles in degrees.
class CharacterJoint : public Joint {
public:
    /// The first swing axis, in the own object's space (made perpendicular to `axis`).
    Vector3 swingAxis() const { return _swingAxis; }
    void SetSwingAxis(const Vector3& a);
    /// Twist range about `axis`, degrees (low at most high, each within -180..180).
    float lowTwistLimit() const { return _lowTwistLimit; }
    void SetLowTwistLimit(float degrees);
    float highTwistLimit() const { return _highTwistLimit; }
    void SetHighTwistLimit(float degrees);
    /// Swing about `swingAxis`, degrees either way (0..180).
    float swing1Limit() const { return _swing1Limit; }
    void SetSwing1Limit(float degrees);
    /// Swing about the third axis (axis x swingAxis), degrees either way (0..180).
    float swing2Limit() const { return _swing2Limit; }
    void SetSwing2Limit(float degrees);
    void Fields(FieldVisitor& v) override;

private:
    friend class PhysicsWorld;
    Vector3 _swingAxis{0, 1, 0};
    float _lowTwistLimit = -20;
    float _highTwistLimit = 70;
    float _swing1Limit = 40;
    float _swing2Limit = 40;
};

/// A hinge turning about `axis` through `anchor`, optionally limited. Angles in degrees.
class HingeJoint : public Joint {
public:
    bool useLimits() const { return _useLimits; }
    void SetUseLimits(bool on);
    /// Lowest and highest hinge angle from the placement at which the joint took effect, degrees.
    float minLimit() const { return _minLimit; }
    void SetMinLimit(float degrees);
    float maxLimit() const { return _maxLimit; }
    void SetMaxLimit(float degrees);
    void Fields(FieldVisitor& v) override;

private:
    friend class PhysicsWorld;
    bool _useLimits = false;
    float _minLimit = -90;
    float _maxLimit = 90;
};

}  // namespace platform
