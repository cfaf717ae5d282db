// The sync before each step (registrations built, colliders and bodies taking their transforms'
// poses, forces applied) and the write-back after it.
#include <algorithm>
#include <cmath>

#include "physics/PhysicsWorldImpl.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

namespace platform {

using namespace physics_detail;

namespace {

// A kinematic body with this many colliders gets broadphase trees of its own (and gives them up
// below the lower count), so the search never pairs its colliders with each other.
constexpr std::size_t kOwnTreesFrom = 16;
constexpr std::size_t kOwnTreesBelow = 8;

// A falling island this far below everything it could meet sleeps (metres): deep enough that a
// body seen falling through a floor it ignores is still seen falling.
constexpr float kFallenDepth = 50;

// Bodies slower than these for two seconds go to sleep (metres and radians per second).
constexpr btScalar kSleepLinear = 0.1f;
constexpr btScalar kSleepAngular = 0.1f;

/// Bullet damping giving the factor (1 - drag x dt) per step.
btScalar DragToDamping(float drag, float dt) {
    if (drag <= 0 || dt <= 0) return 0;
    const double f = 1.0 - double(drag) * dt;
    if (f <= 0) return 1;
    return static_cast<btScalar>(1.0 - std::pow(f, 1.0 / dt));
}

}  // namespace

void PhysicsWorld::Impl::ApplyMoves() {
    for (BodyEntry& e : bodies) {
        if (!e.body) continue;
        PhysicsBody& b = *e.body;
        e.sweptLast = e.swept;
        e.swept = false;
        if (!b._hasMovePosition && !b._hasMoveRotation) continue;
        Transform& t = b.transform();
        if (b._hasMovePosition) t.SetPosition(b._movePosition);
        if (b._hasMoveRotation) t.SetRotation(b._moveRotation);
        b._hasMovePosition = b._hasMoveRotation = false;
        e.swept = b._isKinematic && e.hasSynced;
    }
}

void PhysicsWorld::Impl::WatchBody(int b) {
    BodyEntry& e = bodies[std::size_t(b)];
    for (const Link& l : e.up) {
        l.t->Watch();
        bodyWatchers[l.t].push_back(b);
    }
    e.upWatched = true;
}

void PhysicsWorld::Impl::UnwatchBody(int b) {
    BodyEntry& e = bodies[std::size_t(b)];
    if (!e.upWatched) return;
    for (const Link& l : e.up) {
        auto it = bodyWatchers.find(l.t);
        if (it == bodyWatchers.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), b), list.end());
        if (list.empty()) bodyWatchers.erase(it);
    }
    e.upWatched = false;
}

void PhysicsWorld::Impl::PrepareBodies() {
    // Taken once for the bodies and the colliders, after the moves of this step were applied.
    noted = Transform::TakeNoted();
    for (const Transform* t : noted) {
        auto it = bodyWatchers.find(t);
        if (it == bodyWatchers.end()) continue;
        for (int b : it->second) bodies[std::size_t(b)].upMoved = true;
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        BodyEntry& e = bodies[i];
        if (!e.body) continue;
        if (!e.core) {
            e.compound = std::make_unique<btCompoundShape>();
            btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, e.compound.get());
            e.core = std::make_unique<btRigidBody>(ci);
            e.core->setUserIndex(static_cast<int>(i));
            e.core->setUserIndex2(kOwnerBody);
        }
        const Transform& t = e.body->transform();
        e.transform = &t;
        e.kinematic = e.body->_isKinematic;
        const bool known = e.transform == (e.up.empty() ? nullptr : e.up.front().t);
        if (known && ((e.upWatched && !e.upMoved) || SameLinks(e.up, nullptr))) {
            // Pose and depth as they were.
            if (!e.upAsBefore) e.upBefore = e.up;
            e.upAsBefore = true;
        } else {
            e.pose = ComposeUpTo(t, nullptr, Vector3{});
            UnwatchBody(static_cast<int>(i));
            e.up.swap(e.upBefore);
            e.up.clear();
            ReadLinks(t, nullptr, e.up);
            WatchBody(static_cast<int>(i));
            e.upAsBefore = false;
            e.depth = static_cast<int>(e.up.size()) - 1;
            // Own trees keep boxes in the body's space, which the world sees through the body's
            // pose alone only while no transform from the body up stretches one axis more than
            // another.
            e.uniformChain = true;
            for (const Link& l : e.up)
                e.uniformChain = e.uniformChain && l.scale.x == l.scale.y && l.scale.y == l.scale.z;
        }
        e.upMoved = false;
        const bool dynamic = !e.body->_isKinematic;
        if (e.attached.size() >= kOwnTreesFrom) e.ownTrees = true;
        if (e.attached.size() < kOwnTreesBelow) e.ownTrees = false;
        if (!e.uniformChain) e.ownTrees = false;
        e.spaceMoved = !(e.pose.scale == e.spaceScale);
        e.spaceScale = e.pose.scale;
        if (e.inWorld && dynamic != e.dynamic) {
            world->removeRigidBody(e.core.get());
            e.inWorld = false;
        }
    }
}

void PhysicsWorld::Impl::SyncColliders() {
    for (const Transform* t : noted) {
        auto it = watchers.find(t);
        if (it == watchers.end()) continue;
        for (int c : it->second) {
            colliders[std::size_t(c)].moved = true;
            Stir(c);
        }
    }
    for (BodyEntry& b : bodies)
        b.spaceStill = b.body && b.ownTrees && b.kinematic && !b.spaceMoved && !b.swept && !b.sweptLast &&
                       newBodies.empty();
    quietBody.resize(colliders.size(), -1);
    const std::size_t n = colliders.size();
    for (std::size_t i = 0; i < n;) {
        // In index order, as the full syncs place objects in Bullet in this order.
        const int q = quietBody[i];
        if (q >= 0 && std::size_t(q) < bodies.size() && bodies[std::size_t(q)].spaceStill) {
            // A swarm's fists were made together and sit side by side: the run of colliders quiet
            // in the same still body is passed over sixteen at a time.
            std::size_t j = i + 1;
            for (; j + 16 <= n; j += 16) {
                int differ = 0;
                for (std::size_t k = 0; k < 16; ++k) differ |= quietBody[j + k] ^ q;
                if (differ) break;
            }
            while (j < n && quietBody[j] == q) ++j;
            i = j;
            continue;
        }
        if (colliders[i].collider) SyncCollider(static_cast<int>(i));
        ++i;
    }
}

bool PhysicsWorld::Impl::StillPlaced(const ColliderEntry& e) const {
    if (e.inBodySpace || !e.linksKnown || e.dirty || e.moved || !e.attachKnown || !newBodies.empty())
        return false;
    if (e.placement == Placement::None || !e.shape) return false;
    if (e.body >= 0) {
        const BodyEntry& b = bodies[std::size_t(e.body)];
        if (!b.body || b.serial != e.bodySerial || b.kinematic != e.bodyKinematic) return false;
        const bool kinematicKind = e.kind == kKinematic || e.kind == kKinematicTrigger;
        if ((kinematicKind && b.ownTrees ? e.body : -1) != e.treeOwner) return false;
    }
    return SameLinks(e.links, nullptr);
}

void PhysicsWorld::Impl::SyncCollider(int c) {
    ColliderEntry& e = colliders[std::size_t(c)];
    if (StillInBodySpace(e)) {
        // Only a swept body's colliders need their world pose now: their velocities come from
        // the move between two poses.
        const BodyEntry& b = bodies[std::size_t(e.body)];
        if (b.swept || b.sweptLast) {
            PoseRecord& r = poses[std::size_t(c)];
            if (b.swept && r.realized + 1 != syncCount && b.upBefore.size() == b.up.size()) {
                // The object holds an older pose: the sweep starts where the last sync had it.
                const Pose before = ContinueUp(r.belowBody, b.upBefore);
                const btTransform tr = ToBt(before.position, before.rotation);
                e.object->setWorldTransform(tr);
                e.object->setInterpolationWorldTransform(tr);
                r.pushed = before;
            }
            RealizeCollider(c);
            if (e.kind == kKinematic) world->sweeping.push_back(static_cast<btRigidBody*>(e.object.get()));
        }
        quietBody[std::size_t(c)] = e.body;
        return;
    }
    if (StillPlaced(e)) {
        // Nothing moved: only what the full sync reads besides the hierarchy.
        e.layer = e.owner->layer();
        if (e.kind == kKinematic && e.body >= 0) {
            const BodyEntry& b = bodies[std::size_t(e.body)];
            if (b.swept || b.sweptLast) world->sweeping.push_back(static_cast<btRigidBody*>(e.object.get()));
        }
        return;
    }
    e.moved = false;
    SyncColliderFully(c);
    if (e.placement == Placement::Own && e.treeOwner >= 0 && e.object) {
        PlaceInBodySpace(c);
    } else {
        Unwatch(c);
        e.inBodySpace = poses[std::size_t(c)].inBodySpace = false;
        e.links.clear();
        ReadLinks(e.collider->transform(), nullptr, e.links);
        e.linksKnown = e.placement != Placement::None;
    }
}

void PhysicsWorld::Impl::SyncColliderFully(int c) {
    static thread_local std::vector<const Transform*> chain;
    ColliderEntry& e = colliders[std::size_t(c)];
    Collider& col = *e.collider;
    const Transform& t = col.transform();
    chain.clear();
    const Pose worldPose = ComposeUpTo(t, nullptr, col._center, &chain);

    // Attachment: the nearest registered body up the hierarchy, re-checked when the hierarchy
    // changed, a body appeared on it or the attached body went away.
    bool recheck = !e.attachKnown || chain != e.chain;
    if (!recheck && e.body >= 0) {
        const BodyEntry& b = bodies[std::size_t(e.body)];
        recheck = !b.body || b.serial != e.bodySerial;
    }
    if (!recheck && !newBodies.empty())
        for (const Transform* x : chain)
            if (std::find(newBodies.begin(), newBodies.end(), x) != newBodies.end()) recheck = true;
    if (recheck) {
        int found = -1;
        for (const Transform* x : chain) {
            for (const auto& comp : x->gameObject().Components()) {
                auto* pb = dynamic_cast<PhysicsBody*>(comp);
                if (pb && !pb->IsDestroyed() && pb->_entry >= 0) {
                    found = pb->_entry;
                    break;
                }
            }
            if (found >= 0) break;
        }
        if (found != e.body || !e.attachKnown) {
            Unplace(c);
            Detach(c);
            Attach(c, found);
            e.dirty = true;
        }
        e.attachKnown = true;
        e.chain = chain;
    }

    // Where it belongs now.
    const bool trigger = col._isTrigger;
    Placement want = Placement::Own;
    int kind;
    const PhysicsBody* body = e.body >= 0 ? bodies[std::size_t(e.body)].body : nullptr;
    if (!body)
        kind = trigger ? kStaticTrigger : kStatic;
    else if (body->_isKinematic)
        kind = trigger ? kKinematicTrigger : kKinematic;
    else if (trigger)
        kind = kDynamicTrigger;
    else
        want = Placement::Child, kind = kDynamic;
    e.layer = col.gameObject().layer();
    e.owner = &col.gameObject();
    e.bodyKinematic = body && body->_isKinematic;

    Pose relative;
    Vector3 scale = worldPose.scale;
    if (want == Placement::Child) {
        const BodyEntry& b = bodies[std::size_t(e.body)];
        relative = ComposeUpTo(t, &body->transform(), col._center);
        relative.position = Vector3::Scale(b.pose.scale, relative.position);
        scale = Vector3::Scale(b.pose.scale, relative.scale);
    }
    // The shape changes through the collider's setters (which mark it dirty) or the scale.
    ShapeKey key = e.key;
    if (e.dirty || !e.shape || !(scale == e.keyScale)) key = ShapeKeyOf(col, scale);
    if (want == Placement::Child && !SamePose(relative, e.relative)) {
        e.relative = relative;
        if (e.placement == Placement::Child) bodies[std::size_t(e.body)].massDirty = true;
    }

    const int owner =
        (kind == kKinematic || kind == kKinematicTrigger) && bodies[std::size_t(e.body)].ownTrees ? e.body
                                                                                                  : -1;
    if (e.dirty || want != e.placement || kind != e.kind || owner != e.treeOwner || !(key == e.key) ||
        !e.shape) {
        Unplace(c);
        e.treeOwner = owner;
        e.key = key;
        e.keyScale = scale;
        e.trigger = trigger;
        e.shape.reset(MakeShape(key));
        e.shape->setUserIndex(c);
        poses[std::size_t(c)].pushed = worldPose;
        Place(c, want, kind);
        e.dirty = false;
        if (kind == kStatic || kind == kStaticTrigger) world->updateSingleAabb(e.object.get());
        return;
    }
    e.keyScale = scale;
    if (want != Placement::Own) return;
    const bool swept = body && bodies[std::size_t(e.body)].swept;
    Pose& pushed = poses[std::size_t(c)].pushed;
    if (!SamePose(worldPose, pushed)) {
        const btTransform tr = ToBt(worldPose.position, worldPose.rotation);
        e.object->setWorldTransform(tr);
        // A kinematic collider swept by MovePosition keeps its last pose as the start of the
        // sweep, which gives it a velocity; every other move is a teleport.
        if (!swept) e.object->setInterpolationWorldTransform(tr);
        if (kind == kStatic || kind == kStaticTrigger) world->updateSingleAabb(e.object.get());
        pushed = worldPose;
    }
    // The step after a sweep brings the velocity back to zero.
    if (kind == kKinematic && (swept || (body && bodies[std::size_t(e.body)].sweptLast)))
        world->sweeping.push_back(static_cast<btRigidBody*>(e.object.get()));
}

void PhysicsWorld::Impl::FinalizeBodies(float dt, bool applyForces) {
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].body) FinalizeBody(static_cast<int>(i), dt, applyForces);
}

void PhysicsWorld::Impl::FinalizeBody(int index, float dt, bool applyForces) {
    BodyEntry& e = bodies[std::size_t(index)];
    PhysicsBody& pb = *e.body;
    btRigidBody& core = *e.core;
    const bool dynamic = !pb._isKinematic;
    const int group = dynamic && !e.children.empty() ? GroupOf(kDynamic) : 0;
    const bool readd = !e.inWorld || group != e.group || dynamic != e.dynamic;
    if (readd && e.inWorld) {
        world->removeRigidBody(&core);
        e.inWorld = false;
    }

    bool comMoved = false;
    if (dynamic && (e.massDirty || readd || pb._changed)) {
        Vector3 com{};
        float total = 0;
        for (int c : e.children) {
            const ColliderEntry& ce = colliders[std::size_t(c)];
            const float v = std::max(ShapeVolume(ce.key), 1e-9f);
            com += ce.relative.position * v;
            total += v;
        }
        if (total > 0) com /= total;
        comMoved = !(com == e.com);
        e.com = com;
        for (std::size_t k = 0; k < e.children.size(); ++k) {
            const ColliderEntry& ce = colliders[std::size_t(e.children[k])];
            e.compound->updateChildTransform(static_cast<int>(k),
                                             ToBt(ce.relative.position - com, ce.relative.rotation), false);
        }
        e.compound->recalculateLocalAabb();
        const btScalar mass = std::max(pb._mass, 1e-7f);
        btVector3 inertia(mass * 0.1f, mass * 0.1f, mass * 0.1f);  // a body without colliders
        if (!e.children.empty()) e.compound->calculateLocalInertia(mass, inertia);
        core.setCollisionFlags(core.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                            btCollisionObject::CF_STATIC_OBJECT));
        core.setMassProps(mass, inertia);
        core.updateInertiaTensor();
    } else if (!dynamic && (e.massDirty || readd)) {
        comMoved = !(e.com == Vector3{});
        e.com = Vector3{};
        core.setMassProps(0, btVector3(0, 0, 0));
        core.setCollisionFlags(core.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    e.massDirty = false;

    const uint64_t gravityVersion = PhysicsGravityVersion();
    if (pb._changed || readd || e.settingsVersion != gravityVersion || e.settingsStep != dt) {
        const int k = pb._constraints;
        core.setLinearFactor(btVector3((k & kFreezePositionX) ? 0 : 1, (k & kFreezePositionY) ? 0 : 1,
                                       (k & kFreezePositionZ) ? 0 : 1));
        core.setAngularFactor(btVector3((k & kFreezeRotationX) ? 0 : 1, (k & kFreezeRotationY) ? 0 : 1,
                                        (k & kFreezeRotationZ) ? 0 : 1));
        core.setDamping(DragToDamping(pb._drag, dt), DragToDamping(pb._angularDrag, dt));
        core.setSleepingThresholds(kSleepLinear, kSleepAngular);
        if (pb._useGravity && dynamic) {
            core.setFlags(core.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            core.setGravity(ToBt(Physics::gravity()));
        } else {
            core.setFlags(core.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            core.setGravity(btVector3(0, 0, 0));
        }
        if (e.settingsVersion != gravityVersion) world->setGravity(ToBt(Physics::gravity()));
        e.settingsVersion = gravityVersion;
        e.settingsStep = dt;
        pb._changed = false;
        if (dynamic && !readd) core.activate(true);
    }

    // Pose: a dynamic body is teleported when its transform moved since the last write-back.
    const Pose& obj = e.pose;
    if (dynamic) {
        if (readd || comMoved || !e.hasSynced || !SamePose(obj, e.synced)) {
            const btTransform tr = ToBt(obj.position + obj.rotation * e.com, obj.rotation);
            core.setWorldTransform(tr);
            core.setInterpolationWorldTransform(tr);
            if (e.hasSynced) core.activate(true);
        }
    } else {
        const btTransform tr = ToBt(obj.position, obj.rotation);
        core.setWorldTransform(tr);
        if (!e.swept) core.setInterpolationWorldTransform(tr);
        if (e.swept || e.sweptLast) world->sweeping.push_back(&core);
    }
    e.synced = obj;
    e.hasSynced = true;

    if (readd) {
        core.forceActivationState(dynamic ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        core.setDeactivationTime(0);
        world->addRigidBody(&core, group, -1);
        if (!pb._useGravity || !dynamic) core.setGravity(btVector3(0, 0, 0));
        e.inWorld = true;
        e.group = group;
        e.dynamic = dynamic;
        core.setLinearVelocity(dynamic ? ToBt(pb._velocity) : btVector3(0, 0, 0));
        core.setAngularVelocity(dynamic ? ToBt(pb._angularVelocity) : btVector3(0, 0, 0));
    }

    if (!applyForces) return;
    if (dynamic) {
        bool wake = false;
        if (pb._velocitySet) core.setLinearVelocity(ToBt(pb._velocity)), wake = true;
        if (pb._angularVelocitySet) core.setAngularVelocity(ToBt(pb._angularVelocity)), wake = true;
        const float invMass = 1.0f / std::max(pb._mass, 1e-7f);
        const Vector3 dv =
            (pb._force * invMass + pb._acceleration) * dt + pb._impulse * invMass + pb._velocityChange;
        if (!(dv == Vector3{})) {
            core.setLinearVelocity(core.getLinearVelocity() + ToBt(dv) * core.getLinearFactor());
            wake = true;
        }
        const btVector3 angularImpulse = ToBt(pb._torque * dt + pb._angularImpulse);
        const btVector3 dw = core.getInvInertiaTensorWorld() * angularImpulse +
                             ToBt(pb._angularAcceleration * dt + pb._angularVelocityChange);
        if (!dw.isZero()) {
            core.setAngularVelocity(core.getAngularVelocity() + dw * core.getAngularFactor());
            wake = true;
        }
        if (wake || pb._sleepRequest > 0) core.activate(true);
        if (pb._sleepRequest < 0) {
            core.setLinearVelocity(btVector3(0, 0, 0));
            core.setAngularVelocity(btVector3(0, 0, 0));
            core.setActivationState(ISLAND_SLEEPING);
        }
        e.velocity = FromBt(core.getLinearVelocity());
        e.angularVelocity = FromBt(core.getAngularVelocity());
    }
    pb._velocitySet = pb._angularVelocitySet = false;
    pb._force = pb._acceleration = pb._impulse = pb._velocityChange = Vector3{};
    pb._torque = pb._angularAcceleration = pb._angularImpulse = pb._angularVelocityChange = Vector3{};
    pb._sleepRequest = 0;
}

void PhysicsWorld::Impl::WriteBack() {
    static thread_local std::vector<int> order;
    order.clear();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        BodyEntry& e = bodies[i];
        if (!e.body || !e.inWorld) continue;
        if (e.dynamic) {
            order.push_back(static_cast<int>(i));
        } else {
            // The velocity Bullet derived from the kinematic move of this step.
            e.velocity = FromBt(e.core->getLinearVelocity());
            e.angularVelocity = FromBt(e.core->getAngularVelocity());
            e.body->_sleeping = false;
            e.body->_worldCom = e.pose.position;
            e.body->_hasWorldCom = true;
        }
    }
    // Parents first: placing a child in world space must not be undone by moving its parent after.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return bodies[std::size_t(a)].depth < bodies[std::size_t(b)].depth;
    });
    for (int i : order) {
        BodyEntry& e = bodies[std::size_t(i)];
        PhysicsBody& pb = *e.body;
        const btTransform& tr = e.core->getWorldTransform();
        const Quaternion q = FromBt(tr.getRotation());
        const Vector3 com = FromBt(tr.getOrigin());
        if (e.core->isActive()) {
            Transform& t = pb.transform();
            t.SetPosition(com - q * e.com);
            t.SetRotation(q);
            e.synced = ComposeUpTo(t, nullptr, Vector3{});
        } else if (SameLinks(e.up, nullptr)) {
            e.synced = e.pose;  // composed from these very values at the sync
        } else {
            e.synced = ComposeUpTo(pb.transform(), nullptr, Vector3{});
        }
        pb._velocity = FromBt(e.core->getLinearVelocity());
        pb._angularVelocity = FromBt(e.core->getAngularVelocity());
        pb._sleeping = e.core->getActivationState() == ISLAND_SLEEPING;
        pb._worldCom = com;
        pb._hasWorldCom = true;
    }
}

void PhysicsWorld::Impl::SleepFallenIslands() {
    // A knocked ragdoll that left the track falls for ever, its joints solved every step. Once an
    // island is well below everything that is not falling and moving away from it under a
    // downward gravity, nothing but another falling island could reach it again. It sleeps, and
    // such islands are not paired with anything (so a later one never lands on it).
    const btVector3 g = world->getGravity();
    if (!(g.y() < 0) || g.x() != 0 || g.z() != 0) return;
    struct Island {
        int tag;
        float top;
        bool falling;
    };
    static thread_local std::vector<Island> islands;
    islands.clear();
    auto find = [&](int tag) -> Island& {
        for (Island& i : islands)
            if (i.tag == tag) return i;
        islands.push_back({tag, -INFINITY, true});
        return islands.back();
    };
    auto fallingBody = [&](const BodyEntry& b) {
        if (!b.body || !b.inWorld || !b.dynamic) return false;
        if (!b.core->isActive()) return b.fallen;
        for (const Island& i : islands)
            if (i.tag == b.core->getIslandTag()) return i.falling;
        return false;
    };
    btVector3 mn, mx;
    for (BodyEntry& e : bodies) {
        if (!e.body || !e.inWorld || !e.dynamic) continue;
        if (!e.core->isActive()) continue;
        e.fallen = false;  // woken since
        Island& i = find(e.core->getIslandTag());
        e.core->getAabb(mn, mx);
        i.top = std::max(i.top, float(mx.y()));
        // Falling: moving down and pulled down (a body without gravity could hover).
        if (!(e.core->getLinearVelocity().y() < 0) || !e.body->_useGravity) i.falling = false;
    }
    bool any = false;
    for (const Island& i : islands) any = any || i.falling;
    if (!any) return;
    // The lowest point of everything that is not falling: static and kinematic colliders,
    // triggers, resting bodies, awake islands that are not falling.
    float floor = INFINITY;
    auto lowerTo = [&](int k) {
        const ColliderEntry& c = colliders[std::size_t(k)];
        if (!c.collider || c.placement != Placement::Own || !c.object) return;
        if (c.inBodySpace) RealizeCollider(k);
        if (c.body >= 0 && fallingBody(bodies[std::size_t(c.body)])) return;  // rides with it
        c.object->getCollisionShape()->getAabb(c.object->getWorldTransform(), mn, mx);
        floor = std::min(floor, float(mn.y()));
    };
    for (std::size_t k = 0; k < colliders.size(); ++k)
        if (!poses[k].inBodySpace) lowerTo(static_cast<int>(k));
    for (const BodyEntry& e : bodies) {
        if (!e.body || !e.inWorld || !e.dynamic || e.children.empty() || fallingBody(e)) continue;
        e.core->getAabb(mn, mx);
        floor = std::min(floor, float(mn.y()));
    }
    // The colliders in a body's own space (a swarm's thousands of fists) lower the floor only
    // where the box of the body's trees, which holds every one of their boxes with a margin to
    // spare, reaches below it: mostly it does not, and none of them is looked at.
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        if (!bodies[b].body || !broadphase->OwnTreesBox(static_cast<int>(b), mn, mx)) continue;
        const float reach = float(mn.y()) - (1e-3f + 1e-5f * std::fabs(float(mn.y())));
        if (reach >= floor) continue;
        for (const int k : bodies[b].attached)
            if (poses[std::size_t(k)].inBodySpace) lowerTo(k);
    }
    for (BodyEntry& e : bodies) {
        if (!e.body || !e.inWorld || !e.dynamic || !e.core->isActive()) continue;
        const Island& i = find(e.core->getIslandTag());
        if (!i.falling || !(i.top < floor - kFallenDepth)) continue;
        e.core->setLinearVelocity(btVector3(0, 0, 0));
        e.core->setAngularVelocity(btVector3(0, 0, 0));
        e.core->setActivationState(ISLAND_SLEEPING);
        e.fallen = true;
        e.body->_velocity = Vector3{};
        e.body->_angularVelocity = Vector3{};
        e.body->_sleeping = true;
    }
}

}  // namespace platform
