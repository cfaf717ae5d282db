// A trigger's overlap of a swarm's sphere with a box is worked out without Bullet's narrowphase
// (SphereBoxOverlap): it must agree, case for case, with what the manifold says after Bullet's
// own pipeline has run on the pair — our sphere-box algorithm, the manifold result taking the
// point in, the refresh keeping or dropping it.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "physics/SphereBoxAlgorithm.h"

namespace {

using platform::physics_detail::SphereBoxAlgorithm;
using platform::physics_detail::SphereBoxOverlap;

/// Two objects in a collision world that runs the pair through Bullet's pipeline.
struct Pipeline {
    SphereBoxAlgorithm::CreateFunc sphereBox, boxSphere;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btSphereShape sphereShape;
    btBoxShape boxShape;
    btCollisionObject sphere, box;

    Pipeline(btScalar radius, const btVector3& halfExtents) : sphereShape(radius), boxShape(halfExtents) {
        boxSphere.m_swapped = true;
        dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
        sphere.setCollisionShape(&sphereShape);
        box.setCollisionShape(&boxShape);
        box.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        sphere.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        sphere.forceActivationState(DISABLE_DEACTIVATION);
        world.addCollisionObject(&box);
        world.addCollisionObject(&sphere);
    }
    ~Pipeline() {
        world.removeCollisionObject(&sphere);
        world.removeCollisionObject(&box);
    }

    /// Bullet's verdict: a point at no distance in the pair's manifold, cleared before the step.
    bool Overlap(const btTransform& s, const btTransform& b) {
        sphere.setWorldTransform(s);
        box.setWorldTransform(b);
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
            dispatcher.getManifoldByIndexInternal(i)->clearManifold();
        world.performDiscreteCollisionDetection();
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int k = 0; k < m->getNumContacts(); ++k)
                if (m->getContactPoint(k).getDistance() <= 0) return true;
        }
        return false;
    }
    /// The threshold the dispatcher gives this pair's manifold.
    btScalar Threshold() const {
        return std::min(sphereShape.getContactBreakingThreshold(gContactBreakingThreshold),
                        boxShape.getContactBreakingThreshold(gContactBreakingThreshold));
    }
};

struct Random {
    uint32_t state;
    float Next() {  // in [-1, 1)
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 23) - 1;
    }
    btQuaternion Turn() {
        btQuaternion q(Next(), Next(), Next(), Next() + 1.5f);
        return q.normalized();
    }
};

TEST(SphereBoxOverlap, AgreesWithBulletsManifoldInEveryCase) {
    struct Shapes {
        btScalar radius;
        btVector3 half;
    };
    // A fist against a gate, a marker's flat slab, and shapes far smaller and larger.
    const Shapes shapes[] = {{0.25f, {0.85f, 1.2f, 0.2f}},
                             {0.15f, {1.8f, 0.1f, 1.45f}},
                             {0.01f, {0.02f, 0.5f, 0.02f}},
                             {2.0f, {5.0f, 5.0f, 5.0f}}};
    int overlaps = 0, apart = 0, nearSurface = 0;
    for (const Shapes& sh : shapes) {
        Pipeline p(sh.radius, sh.half);
        // The box's margin counts as Bullet's box algorithm counts it.
        const btVector3 h = p.boxShape.getHalfExtentsWithMargin();
        Random rnd{7u + uint32_t(sh.radius * 1000)};
        for (int i = 0; i < 4000; ++i) {
            const btTransform boxTr(i % 4 == 0 ? btQuaternion::getIdentity() : rnd.Turn(),
                                    btVector3(rnd.Next() * 50, rnd.Next() * 5, rnd.Next() * 50));
            // The sphere's centre, in the box's space: anywhere around it, inside it, or just off
            // a face, an edge or a corner by a distance near the radius (either side of touching).
            btVector3 local(rnd.Next() * (h.x() + 2 * sh.radius), rnd.Next() * (h.y() + 2 * sh.radius),
                            rnd.Next() * (h.z() + 2 * sh.radius));
            if (i % 3 == 1) {
                const int axis = i % 9 < 3 ? 0 : (i % 9 < 6 ? 1 : 2);
                const btScalar side = rnd.Next() < 0 ? -1 : 1;
                local[axis] = side * (h[axis] + sh.radius * (1 + rnd.Next() * 1e-5f));
                ++nearSurface;
            } else if (i % 3 == 2) {
                for (int a = 0; a < 3; ++a) local[a] = (rnd.Next() < 0 ? -1 : 1) * h[a];
                local += btVector3(rnd.Next(), rnd.Next(), rnd.Next()).normalized() * sh.radius *
                         (1 + rnd.Next() * 1e-5f);
                ++nearSurface;
            }
            const btTransform sphereTr(rnd.Turn(), boxTr * local);
            const bool bullet = p.Overlap(sphereTr, boxTr);
            EXPECT_EQ(SphereBoxOverlap(sphereTr, sh.radius, boxTr, h, p.Threshold()), bullet)
                << "radius " << sh.radius << " case " << i;
            (bullet ? overlaps : apart)++;
        }
    }
    // The cases reach both answers, many of them within a hair of touching.
    EXPECT_GT(overlaps, 1000);
    EXPECT_GT(apart, 1000);
    EXPECT_GT(nearSurface, 5000);
}

}  // namespace
