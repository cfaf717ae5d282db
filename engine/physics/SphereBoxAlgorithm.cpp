/*
 * Finds the single contact between a sphere and a box by clamping the sphere's centre to the box,
 * working in the box's space. The constructor sorts out which body is the sphere and obtains a
 * manifold; each processCollision then carries the centre into box space, calls SphereBoxContact
 * and hands the result back in world space. SphereBoxOverlap uses the same contact function but
 * repeats Bullet's manifold arithmetic by hand, so its steps must stay in line with what
 * processCollision causes Bullet to do.
 */
#include "physics/SphereBoxAlgorithm.h"

#include <new>

namespace platform::physics_detail {

SphereBoxAlgorithm::SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                       const btCollisionObjectWrapper* body0,
                                       const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), _swapped(swapped) {
    _radius = static_cast<const btSphereShape*>((swapped ? body1 : body0)->getCollisionShape())->getRadius();
    const btCollisionObject* sphere = (swapped ? body1 : body0)->getCollisionObject();
    const btCollisionObject* box = (swapped ? body0 : body1)->getCollisionObject();
    // When the dispatcher refuses the pair, _manifold stays null and processCollision returns at
    // once.
    if (m_dispatcher->needsCollision(sphere, box)) {
        // The sphere goes first whichever way the bodies arrived, so the box is B and the normal
        // points from B to A.
        _manifold = m_dispatcher->getNewManifold(sphere, box);
        _ownManifold = true;
    }
}

SphereBoxAlgorithm::~SphereBoxAlgorithm() {
    if (_ownManifold && _manifold) m_dispatcher->releaseManifold(_manifold);
}

bool SphereBoxContact(const btVector3& c, btScalar radius, const btVector3& h, btScalar threshold,
                      btVector3& onBox, btVector3& normal, btScalar& separation) {
    onBox = btVector3(btClamped(c.x(), -h.x(), h.x()), btClamped(c.y(), -h.y(), h.y()),
                      btClamped(c.z(), -h.z(), h.z()));
    const btVector3 d = c - onBox;
    const btScalar d2 = d.length2();
    // A centre inside or on the surface clamps to itself, leaving no direction to divide by, so it
    // falls through to the face search.
    if (d2 > SIMD_EPSILON * SIMD_EPSILON) {
        const btScalar dist = btSqrt(d2);
        separation = dist - radius;
        if (separation > threshold) return false;
        normal = d / dist;
        return true;
    }
    // The centre is inside: leave by the nearest face.
    int axis = 0;
    btScalar best = h.x() - btFabs(c.x());
    for (int i = 1; i < 3; ++i) {
        const btScalar f = h[i] - btFabs(c[i]);
        // The strict comparison keeps the earlier axis on a tie, so a centred sphere in a cube
        // leaves along +x.
        if (f < best) best = f, axis = i;
    }
    const btScalar sign = c[axis] < 0 ? -1 : 1;
    normal.setZero();
    normal[axis] = sign;
    onBox = c;
    onBox[axis] = sign * h[axis];
    // With h = (1, 2, 3), c = (0.5, 0, 0) and radius 0.25, x is nearest at 0.5, so onBox is (1, 0,
    // 0) and separation is -0.75.
    separation = -(best + radius);
    return true;
}

bool SphereBoxOverlap(const btTransform& sphere, btScalar radius, const btTransform& box, const btVector3& h,
                      btScalar threshold) {
    btVector3 onBox, normal;
    btScalar depth;
    if (!SphereBoxContact(box.invXform(sphere.getOrigin()), radius, h, threshold, onBox, normal, depth))
        return false;
    // As btManifoldResult::addContactPoint takes the point (the manifold's first body is the
    // sphere) ...
    const btVector3 normalOnB = box.getBasis() * normal;
    const btVector3 pointOnB = box * onBox;
    if (depth > threshold) return false;
    const btVector3 pointOnA = pointOnB + normalOnB * depth;
    const btVector3 localA = sphere.invXform(pointOnA);
    const btVector3 localB = box.invXform(pointOnB);
    // ... and btPersistentManifold::refreshContactPoints keeps it.
    const btVector3 worldA = sphere(localA);
    const btVector3 worldB = box(localB);
    const btScalar distance = (worldA - worldB).dot(normalOnB);
    // Written as a negation so that a NaN distance is rejected too.
    if (!(distance <= threshold)) return false;
    const btVector3 projected = worldA - normalOnB * distance;
    const btVector3 apart = worldB - projected;
    // Drops the contact when the two points have drifted sideways, across the normal, by more than
    // the threshold.
    if (apart.dot(apart) > threshold * threshold) return false;
    return distance <= 0;
}

void SphereBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                          const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                                          btManifoldResult* result) {
    if (!_manifold) return;
    const btCollisionObjectWrapper* sphereWrap = _swapped ? body1 : body0;
    const btCollisionObjectWrapper* boxWrap = _swapped ? body0 : body1;
    // The margin is included so that the faces lie at the box's full size.
    const btVector3 h =
        static_cast<const btBoxShape*>(boxWrap->getCollisionShape())->getHalfExtentsWithMargin();
    const btTransform& box = boxWrap->getWorldTransform();
    const btVector3 c = box.invXform(sphereWrap->getWorldTransform().getOrigin());
    // Must precede addContactPoint, which stores the point in this manifold.
    result->setPersistentManifold(_manifold);
    btVector3 onBox, normal;
    btScalar separation;
    if (SphereBoxContact(c, _radius, h, _manifold->getContactBreakingThreshold(), onBox, normal, separation))
        result->addContactPoint(box.getBasis() * normal, box * onBox, separation);
    if (_ownManifold) result->refreshContactPoints();
}

btCollisionAlgorithm* SphereBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereBoxAlgorithm));
    // m_swapped tells the constructor that body1 is the sphere, letting one class serve both
    // orders.
    return new (mem) SphereBoxAlgorithm(ci, body0, body1, m_swapped);
}

}  // namespace platform::physics_detail
