// Joints of the physics world: which are simulated, and their Bullet constraints.
#include <algorithm>

#include "physics/PhysicsWorldImpl.h"
#include "scene/SceneObject.h"

namespace platform {

using namespace physics_detail;

void PhysicsWorld::Impl::SyncJoints() {
    for (JointEntry& j : joints) {
        if (!j.joint) continue;
        Joint& jt = *j.joint;
        // The body on the joint's own object, looked up again only once the one found has gone.
        PhysicsBody* own = jt._ownBody.TryGet();
        if (!own) {
            own = jt.GetComponent<PhysicsBody>();
            jt._ownBody = Ref<PhysicsBody>(own);
        }
        const int a = own && own->_entry >= 0 ? own->_entry : -1;
        int b = -1;
        bool idle = a < 0;
        if (!jt._connectedBody.IsEmpty()) {
            PhysicsBody* other = jt._connectedBody.TryGet();
            if (other && other->_entry >= 0)
                b = other->_entry;
            else
                idle = true;  // set, but gone or inactive: the joint waits
        }
        bool active = !idle && a != b && bodies[std::size_t(a)].inWorld;
        if (active && b >= 0) active = bodies[std::size_t(b)].inWorld;
        if (active) active = bodies[std::size_t(a)].dynamic || (b >= 0 && bodies[std::size_t(b)].dynamic);
        if (j.constraint) {
            const bool same = j.bodyA == a && j.bodyB == b && bodies[std::size_t(a)].serial == j.serialA &&
                              (b < 0 || bodies[std::size_t(b)].serial == j.serialB);
            if (!active || !same || j.dirty) DropConstraint(j);
        }
        if (active && !j.constraint) BuildJoint(j, a, b);
        j.dirty = false;
    }
}

namespace {
Vector3 UnitOr(const Vector3& v, const Vector3& fallback) {
    const float m = v.magnitude();
    return m > 1e-6f ? v / m : fallback;
}
Vector3 AnyPerpendicular(const Vector3& x) {
    Vector3 p = Vector3::Cross(x, Vector3{0, 1, 0});
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(x, Vector3{0, 0, 1});
    return p.normalized();
}
btMatrix3x3 Columns(const Vector3& x, const Vector3& y, const Vector3& z) {
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}
constexpr float kDeg = 3.14159265f / 180.0f;
}  // namespace

void PhysicsWorld::Impl::BuildJoint(JointEntry& j, int a, int b) {
    Joint& jt = *j.joint;
    BodyEntry& A = bodies[std::size_t(a)];
    btRigidBody& ra = *A.core;
    btRigidBody& rb = b >= 0 ? *bodies[std::size_t(b)].core : btTypedConstraint::getFixedBody();
    const Vector3 pivot = Vector3::Scale(A.pose.scale, jt._anchor) - A.com;
    const Vector3 x = UnitOr(jt._axis, Vector3{1, 0, 0});
    bool first = false;
    btTypedConstraint* made = nullptr;
    btTransform frameA;
    // Bodies' cores sit at their centres of mass; the placement is kept between the objects.
    const Vector3 comB = b >= 0 ? bodies[std::size_t(b)].com : Vector3{};
    auto shift = [](const Vector3& by) { return btTransform(btQuaternion::getIdentity(), ToBt(by)); };
    if (!jt._placed) {
        const btTransform placement = shift(comB) *
                                      (rb.getWorldTransform().inverse() * ra.getWorldTransform()) *
                                      shift(Vector3{} - A.com);
        jt._placedPosition = FromBt(placement.getOrigin());
        jt._placedRotation = FromBt(placement.getRotation());
        jt._placed = true;
        first = true;
    }
    const btTransform placement(ToBt(jt._placedRotation), ToBt(jt._placedPosition));
    auto frameB = [&] {
        if (first) return rb.getWorldTransform().inverse() * (ra.getWorldTransform() * frameA);
        return shift(Vector3{} - comB) * placement * shift(A.com) * frameA;
    };
    if (auto* cj = dynamic_cast<CharacterJoint*>(&jt)) {
        Vector3 y = cj->_swingAxis - x * Vector3::Dot(x, cj->_swingAxis);
        y = y.sqrMagnitude() > 1e-8f ? y.normalized() : AnyPerpendicular(x);
        const Vector3 z = Vector3::Cross(x, y);
        // Bullet's twist limit is symmetric: centre the frame in the twist range.
        const float low = std::clamp(std::min(cj->_lowTwistLimit, cj->_highTwistLimit), -180.0f, 180.0f);
        const float high = std::clamp(std::max(cj->_lowTwistLimit, cj->_highTwistLimit), -180.0f, 180.0f);
        // The rest pose must sit at the given offset inside the range, so the other body's frame
        // is taken from the unturned one.
        frameA = btTransform(Columns(x, y, z), ToBt(pivot));
        const btTransform restB = frameB();
        frameA.setBasis(frameA.getBasis() *
                        btMatrix3x3(btQuaternion(btVector3(1, 0, 0), (low + high) * 0.5f * kDeg)));
        auto* c = new btConeTwistConstraint(ra, rb, frameA, restB);
        // Bullet's first swing span turns about the frame's z axis, the second about its y axis.
        c->setLimit(std::clamp(cj->_swing2Limit, 0.0f, 180.0f) * kDeg,
                    std::clamp(cj->_swing1Limit, 0.0f, 180.0f) * kDeg, (high - low) * 0.5f * kDeg);
        made = c;
    } else if (auto* hj = dynamic_cast<HingeJoint*>(&jt)) {
        // Bullet's hinge turns about the frame's z axis.
        const Vector3 px = AnyPerpendicular(x);
        frameA = btTransform(Columns(px, Vector3::Cross(x, px), x), ToBt(pivot));
        auto* c = new btHingeConstraint(ra, rb, frameA, frameB(), false);
        if (hj->_useLimits)
            c->setLimit(std::min(hj->_minLimit, hj->_maxLimit) * kDeg,
                        std::max(hj->_minLimit, hj->_maxLimit) * kDeg);
        made = c;
    } else {
        frameA = btTransform(btMatrix3x3::getIdentity(), ToBt(pivot));
        const btTransform fb = frameB();
        made = new btPoint2PointConstraint(ra, rb, frameA.getOrigin(), fb.getOrigin());
    }
    j.constraint.reset(made);
    world->addConstraint(made, !jt._enableCollision);
    j.bodyA = a;
    j.bodyB = b;
    j.serialA = A.serial;
    j.serialB = b >= 0 ? bodies[std::size_t(b)].serial : 0;
    ra.activate(true);
    if (b >= 0) rb.activate(true);
}

}  // namespace platform
