#pragma once
// Private to the physics subsystem (it brings Bullet): the rest of the tree uses
// physics/PhysicsWorld.h and the component headers.
#ifndef ENGINE_SUBSYSTEM_PHYSICS
#error "physics/SphereBoxAlgorithm.h is private to engine/physics: include physics/PhysicsWorld.h instead"
#endif
// Exact sphere-against-box contact for the physics world (internal). Bullet's default setup sends
// this pair through its general convex solver, whose penetration search is slow for a sphere deep
// inside a box, which is what a fist inside a gate trigger is.
#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>

namespace platform::physics_detail {

/// The contact a sphere makes with a box, in the box's space: the box point nearest the sphere's
/// centre `c` (the nearest face's point when the centre is inside), the normal from the box
/// towards the sphere, and the separation (negative when they overlap). False when the sphere
/// is farther than `threshold` from the box: no contact.
bool SphereBoxContact(const btVector3& c, btScalar radius, const btVector3& halfExtents, btScalar threshold,
                      btVector3& onBox, btVector3& normal, btScalar& separation);

/// Whether a sphere and a box overlap as a trigger sees it: the contact SphereBoxAlgorithm makes
/// for them in a manifold cleared before the step, after Bullet has taken it into the manifold
/// and refreshed it, is kept and at no distance (`threshold` is the manifold's contact breaking
/// threshold). Works out the same arithmetic without a manifold.
bool SphereBoxOverlap(const btTransform& sphere, btScalar radius, const btTransform& box,
                      const btVector3& halfExtents, btScalar threshold);

class SphereBoxAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                       const btCollisionObjectWrapper* body1, bool swapped);
    ~SphereBoxAlgorithm() override;

    /// One point per step: the box surface point nearest the sphere's centre (the nearest face
    /// when the centre is inside), with the normal from the box towards the sphere.
    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (_manifold && _ownManifold) manifolds.push_back(_manifold);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

private:
    btPersistentManifold* _manifold = nullptr;
    bool _ownManifold = false;
    bool _swapped;
    // Read once: a shape never changes under its object (a new shape comes with a new object,
    // and a compound whose children change makes its child algorithms anew), and the sphere is
    // each swarm fist's own shape, a cache line of its own.
    btScalar _radius = 0;
};

}  // namespace platform::physics_detail
