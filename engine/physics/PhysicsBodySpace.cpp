// Colliders of a kinematic body with many of them (a swarm), kept in the body's space: which of
// them the sync may skip, their boxes in that space, and their world poses worked out when the
// broadphase or a query reaches them.
#include <algorithm>

#include "physics/PhysicsWorldImpl.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

namespace platform {

using namespace physics_detail;

void PhysicsWorld::Impl::Watch(int c) {
    ColliderEntry& e = colliders[std::size_t(c)];
    for (const Link& l : e.links) {
        l.t->Watch();
        watchers[l.t].push_back(c);
    }
    e.watching = true;
}

void PhysicsWorld::Impl::Unwatch(int c) {
    Stir(c);
    ColliderEntry& e = colliders[std::size_t(c)];
    if (!e.watching) return;
    for (const Link& l : e.links) {
        auto it = watchers.find(l.t);
        if (it == watchers.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        if (list.empty()) watchers.erase(it);
    }
    e.watching = false;
}

bool PhysicsWorld::Impl::StillInBodySpace(const ColliderEntry& e) const {
    if (!e.inBodySpace || e.dirty || e.moved || e.body < 0 || !newBodies.empty()) return false;
    const BodyEntry& b = bodies[std::size_t(e.body)];
    if (!b.body || b.serial != e.bodySerial || !b.ownTrees || !b.kinematic || b.spaceMoved) return false;
    // The links are watched: a change to any of them set `moved`.
    return e.watching;
}

void PhysicsWorld::Impl::PlaceInBodySpace(int c) {
    ColliderEntry& e = colliders[std::size_t(c)];
    const BodyEntry& b = bodies[std::size_t(e.body)];
    const Collider& col = *e.collider;
    const Transform& t = col.transform();
    Unwatch(c);
    e.links.clear();
    ReadLinks(t, b.transform, e.links);
    Watch(c);
    e.linksKnown = true;
    e.belowBody = ComposeUpTo(t, b.transform, col._center);
    e.inBodySpace = true;
    e.realized = syncCount;  // the full sync just gave the object its world pose
    // The body's space: its world pose without the (even) scale, which the positions carry.
    const float s = b.pose.scale.x;
    btVector3 mn, mx;
    e.shape->getAabb(ToBt(e.belowBody.position * s, e.belowBody.rotation), mn, mx);
    broadphase->SetBodySpaceAabb(e.object->getBroadphaseHandle(), mn, mx);
}

btTransform PhysicsWorld::Impl::BodySpace(int owner) const {
    if (owner < 0 || std::size_t(owner) >= bodies.size()) return btTransform::getIdentity();
    const BodyEntry& b = bodies[std::size_t(owner)];
    return ToBt(b.pose.position, b.pose.rotation);
}

void PhysicsWorld::Impl::Realize(const void* clientObject) {
    const auto* o = static_cast<const btCollisionObject*>(clientObject);
    if (o->getUserIndex2() == kOwnerCollider) RealizeCollider(o->getUserIndex());
}

void PhysicsWorld::Impl::RealizeCollider(int c) {
    if (c < 0 || std::size_t(c) >= colliders.size()) return;
    ColliderEntry& e = colliders[std::size_t(c)];
    if (!e.collider || !e.inBodySpace || e.realized == syncCount || !e.object) return;
    e.realized = syncCount;
    const BodyEntry& b = bodies[std::size_t(e.body)];
    // The same arithmetic, in the same order, as composing the collider's pose up to the root.
    const Pose worldPose = ContinueUp(e.belowBody, b.up);
    if (!SamePose(worldPose, e.pushed)) {
        const btTransform tr = ToBt(worldPose.position, worldPose.rotation);
        e.object->setWorldTransform(tr);
        if (!b.swept) e.object->setInterpolationWorldTransform(tr);
        e.pushed = worldPose;
    }
}

}  // namespace platform
