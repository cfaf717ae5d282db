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
    PoseRecord& r = poses[std::size_t(c)];
    r.belowBody = ComposeUpTo(t, b.transform, col._center);
    e.inBodySpace = r.inBodySpace = true;
    r.realized = syncCount;  // the full sync just gave the object its world pose
    r.object = e.object.get();
    r.body = e.body;
    // The body's space: its world pose without the (even) scale, which the positions carry.
    const float s = b.pose.scale.x;
    btVector3 mn, mx;
    e.shape->getAabb(ToBt(r.belowBody.position * s, r.belowBody.rotation), mn, mx);
    broadphase->SetBodySpaceAabb(e.object->getBroadphaseHandle(), mn, mx);
}

btTransform PhysicsWorld::Impl::BodySpace(int owner) const {
    if (owner < 0 || std::size_t(owner) >= bodies.size()) return btTransform::getIdentity();
    const BodyEntry& b = bodies[std::size_t(owner)];
    return ToBt(b.pose.position, b.pose.rotation);
}

int PhysicsWorld::Impl::RealizeTag(const void* clientObject) const {
    const auto* o = static_cast<const btCollisionObject*>(clientObject);
    return o->getUserIndex2() == kOwnerCollider ? o->getUserIndex() : -1;
}

void PhysicsWorld::Impl::RealizeCollider(int c) {
    if (c < 0 || std::size_t(c) >= poses.size()) return;
    PoseRecord& r = poses[std::size_t(c)];
    if (!r.inBodySpace || r.realized == syncCount) return;
    r.realized = syncCount;
    const BodyEntry& b = bodies[std::size_t(r.body)];
    // The same arithmetic, in the same order, as composing the collider's pose up to the root.
    const Pose worldPose = ContinueUp(r.belowBody, b.up);
    if (!SamePose(worldPose, r.pushed)) {
        const btTransform tr = ToBt(worldPose.position, worldPose.rotation);
        // Written in place: the setters also count a revision that nothing here reads, on a cache
        // line of the object that nothing else in the step touches.
        r.object->getWorldTransform() = tr;
        if (!b.swept) r.object->getInterpolationWorldTransform() = tr;
        r.pushed = worldPose;
    }
}

}  // namespace platform
