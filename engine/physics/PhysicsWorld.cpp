#include "physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "physics/PhysicsWorldImpl.h"
#include "scene/Engine.h"
#include "scene/Time.h"

namespace platform {

using namespace physics_detail;

namespace {

PhysicsWorld* g_world = nullptr;

}  // namespace

// ---- lifetime ------------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Get() {
    static ResetHook reset([] {
        delete g_world;
        g_world = nullptr;
    });
    if (!g_world) {
        g_world = new PhysicsWorld();
        Engine::AddHook(
            FrameStage::PhysicsSimulate,
            [] {
                if (g_world) g_world->Step(Time::fixedDeltaTime());
            },
            HookOrder::PhysicsStep);
    }
    return *g_world;
}

PhysicsWorld* PhysicsWorld::Instance() { return g_world; }

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld::Impl::Impl() {
    btDefaultCollisionConstructionInfo info;
    // Bullet's own pool sizes. A pool is memory touched when the world is made (some 4 MB for 4096
    // of each, a fifth of the process's start), while the swarm's step costs the same with 1024,
    // 4096 or 16384 of each even at 10,000 fists (they are paired in the engine's broadphase); a
    // pool that runs out falls back to the heap.
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    sphereBox.m_swapped = false;
    boxSphere.m_swapped = true;
    dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    broadphase = std::make_unique<CategoryBroadphase>(this, this);
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    // Sleeping static colliders are re-boxed by the sync when they move; the rest every step.
    world->setForceUpdateAllAabbs(false);
    world->setGravity(ToBt(Physics::gravity()));
    // Twice Bullet's default: a knocked ragdoll's joints then stretch by a few centimetres at most.
    world->getSolverInfo().m_numIterations = 20;
    gCompoundChildShapePairCallback = &Impl::ChildShapesMeet;
    gCompoundCompoundChildShapePairCallback = &Impl::ChildShapesMeet;
}

PhysicsWorld::Impl::~Impl() {
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    for (JointEntry& j : joints) DropConstraint(j);
    // Objects only the broadphase holds leave it first; the world's destructor still reaches every
    // other object and the broadphase; the entries (which own the objects) go after it.
    // Components that still name an entry forget it.
    for (ColliderEntry& e : colliders)
        if (e.unlisted && e.object) DropProxy(*e.object);
    world.reset();
    for (ColliderEntry& e : colliders)
        if (e.collider) e.collider->_entry = -1, e.collider->_serial = 0;
    for (BodyEntry& e : bodies)
        if (e.body) e.body->_entry = -1, e.body->_serial = 0;
    for (JointEntry& e : joints)
        if (e.joint) e.joint->_entry = -1, e.joint->_serial = 0;
    joints.clear();
    colliders.clear();
    bodies.clear();
}

// ---- registration --------------------------------------------------------------------------------

namespace {
template <class V>
int Allocate(V& v, std::vector<int>& freeList) {
    if (!freeList.empty()) {
        int i = freeList.back();
        freeList.pop_back();
        return i;
    }
    v.emplace_back();
    return static_cast<int>(v.size()) - 1;
}
}  // namespace

void PhysicsWorld::AddCollider(Collider& c) {
    if (c._entry >= 0) return;
    Impl& s = *_impl;
    int i = Allocate(s.colliders, s.freeColliders);
    ColliderEntry& e = s.colliders[static_cast<std::size_t>(i)];
    e = ColliderEntry{};
    e.collider = &c;
    e.serial = s.nextSerial++;
    e.ref = Ref<Collider>(&c);
    if (s.poses.size() < s.colliders.size()) s.poses.resize(s.colliders.size());
    s.poses[std::size_t(i)] = PoseRecord{};
    s.poses[std::size_t(i)].serial = e.serial;
    c._entry = i;
    c._serial = e.serial;
    s.Stir(i);
    ++s.liveColliders;
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    Impl& s = *_impl;
    const int i = c._entry;
    if (i < 0 || i >= static_cast<int>(s.colliders.size()) || s.colliders[std::size_t(i)].collider != &c)
        return;
    s.Unplace(i);
    s.Detach(i);
    s.Stir(i);
    s.colliders[std::size_t(i)] = ColliderEntry{};
    s.poses[std::size_t(i)] = PoseRecord{};
    s.freeColliders.push_back(i);
    c._entry = -1;
    c._serial = 0;
    --s.liveColliders;
}

void PhysicsWorld::ColliderChanged(Collider& c) {
    if (c._entry >= 0 && std::size_t(c._entry) < _impl->colliders.size()) {
        _impl->colliders[std::size_t(c._entry)].dirty = true;
        _impl->Stir(c._entry);
    }
}

void PhysicsWorld::ColliderMoved(Collider& c) {
    if (c._entry >= 0 && std::size_t(c._entry) < _impl->colliders.size()) {
        _impl->colliders[std::size_t(c._entry)].moved = true;
        _impl->Stir(c._entry);
    }
}

void PhysicsWorld::AddBody(PhysicsBody& b) {
    if (b._entry >= 0) return;
    Impl& s = *_impl;
    int i = Allocate(s.bodies, s.freeBodies);
    BodyEntry& e = s.bodies[std::size_t(i)];
    e = BodyEntry{};
    e.body = &b;
    e.serial = s.nextSerial++;
    b._entry = i;
    b._serial = e.serial;
    b._changed = true;
    s.newBodies.push_back(&b.transform());
    ++s.liveBodies;
}

void PhysicsWorld::RemoveBody(PhysicsBody& b) {
    Impl& s = *_impl;
    const int i = b._entry;
    if (i < 0 || i >= static_cast<int>(s.bodies.size()) || s.bodies[std::size_t(i)].body != &b) return;
    for (JointEntry& j : s.joints)
        if (j.constraint && (j.bodyA == i || j.bodyB == i)) s.DropConstraint(j);
    BodyEntry& e = s.bodies[std::size_t(i)];
    // Its colliders look for another body (or become static) at the next sync.
    while (!e.attached.empty()) {
        int c = e.attached.back();
        s.Unplace(c);
        s.Detach(c);
        s.colliders[std::size_t(c)].attachKnown = false;
    }
    if (e.inWorld) s.world->removeRigidBody(e.core.get());
    s.UnwatchBody(i);
    s.bodies[std::size_t(i)] = BodyEntry{};
    s.freeBodies.push_back(i);
    b._entry = -1;
    b._serial = 0;
    --s.liveBodies;
}

void PhysicsWorld::AddJoint(Joint& j) {
    if (j._entry >= 0) return;
    Impl& s = *_impl;
    int i = Allocate(s.joints, s.freeJoints);
    JointEntry& e = s.joints[std::size_t(i)];
    e = JointEntry{};
    e.joint = &j;
    e.serial = s.nextSerial++;
    j._entry = i;
    j._serial = e.serial;
}

void PhysicsWorld::RemoveJoint(Joint& j) {
    Impl& s = *_impl;
    const int i = j._entry;
    if (i < 0 || i >= static_cast<int>(s.joints.size()) || s.joints[std::size_t(i)].joint != &j) return;
    s.DropConstraint(s.joints[std::size_t(i)]);
    s.joints[std::size_t(i)] = JointEntry{};
    s.freeJoints.push_back(i);
    j._entry = -1;
    j._serial = 0;
}

void PhysicsWorld::JointChanged(Joint& j) {
    if (j._entry >= 0 && std::size_t(j._entry) < _impl->joints.size())
        _impl->joints[std::size_t(j._entry)].dirty = true;
}

// ---- structure -----------------------------------------------------------------------------------

void PhysicsWorld::Impl::Attach(int c, int body) {
    ColliderEntry& e = colliders[std::size_t(c)];
    e.body = body;
    if (body < 0) return;
    BodyEntry& b = bodies[std::size_t(body)];
    e.bodySerial = b.serial;
    e.attachedIndex = static_cast<int>(b.attached.size());
    b.attached.push_back(c);
}

void PhysicsWorld::Impl::Detach(int c) {
    Stir(c);
    ColliderEntry& e = colliders[std::size_t(c)];
    if (e.body >= 0 && e.attachedIndex >= 0) {
        auto& list = bodies[std::size_t(e.body)].attached;
        const int last = list.back();
        list[std::size_t(e.attachedIndex)] = last;
        colliders[std::size_t(last)].attachedIndex = e.attachedIndex;
        list.pop_back();
    }
    e.body = -1;
    e.bodySerial = 0;
    e.attachedIndex = -1;
}

void PhysicsWorld::Impl::Unplace(int c) {
    ColliderEntry& e = colliders[std::size_t(c)];
    if (e.placement == Placement::Own && e.object) {
        if (e.unlisted)
            DropProxy(*e.object);
        else
            world->removeCollisionObject(e.object.get());
        e.unlisted = false;
        e.object.reset();
    } else if (e.placement == Placement::Child && e.body >= 0) {
        BodyEntry& b = bodies[std::size_t(e.body)];
        auto it = std::find(b.children.begin(), b.children.end(), c);
        if (it != b.children.end()) {
            const int index = static_cast<int>(it - b.children.begin());
            // Bullet moves the last child into the hole; the index list mirrors it.
            b.compound->removeChildShapeByIndex(index);
            b.children[std::size_t(index)] = b.children.back();
            b.children.pop_back();
            b.massDirty = true;
            b.core->activate(true);
        }
    }
    e.placement = Placement::None;
    e.kind = -1;
    e.hasPushed = false;
    Unwatch(c);
    e.inBodySpace = poses[std::size_t(c)].inBodySpace = false;
}

void PhysicsWorld::Impl::Place(int c, Placement where, int kind) {
    ColliderEntry& e = colliders[std::size_t(c)];
    if (where == Placement::Child) {
        BodyEntry& b = bodies[std::size_t(e.body)];
        b.compound->addChildShape(ToBt(e.relative.position - b.com, e.relative.rotation), e.shape.get());
        b.children.push_back(c);
        b.massDirty = true;
        b.core->activate(true);
    } else {
        btCollisionObject* o;
        if (kind == kKinematic) {
            // A rigid body, so the solver sees the velocity of a swept move.
            btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, e.shape.get());
            auto* rb = new btRigidBody(ci);
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb->forceActivationState(DISABLE_DEACTIVATION);
            o = rb;
        } else {
            o = new btCollisionObject();
            o->setCollisionShape(e.shape.get());
            const bool isStatic = kind == kStatic || kind == kStaticTrigger;
            int flags =
                isStatic ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
            if (kind == kStaticTrigger || kind == kKinematicTrigger || kind == kDynamicTrigger)
                flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            o->setCollisionFlags(flags);
            o->forceActivationState(isStatic ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        }
        o->setUserIndex(c);
        o->setUserIndex2(kOwnerCollider);
        PoseRecord& record = poses[std::size_t(c)];
        record.radius = e.shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE
                            ? static_cast<const btSphereShape*>(e.shape.get())->getRadius()
                            : -1;
        // As the dispatcher works out a manifold's threshold from each of its two shapes.
        record.breaking = e.shape->getContactBreakingThreshold(gContactBreakingThreshold);
        const Pose& pushed = poses[std::size_t(c)].pushed;
        o->setWorldTransform(ToBt(pushed.position, pushed.rotation));
        o->setInterpolationWorldTransform(o->getWorldTransform());
        if (e.treeOwner >= 0) {
            // In its body's own trees: the broadphase alone holds it (Bullet's passes over all
            // objects have nothing to do for a kinematic collider whose pose the sync gives).
            btVector3 mn, mx;
            e.shape->getAabb(o->getWorldTransform(), mn, mx);
            o->setBroadphaseHandle(broadphase->createProxy(mn, mx, e.shape->getShapeType(), o, GroupOf(kind),
                                                           -1, dispatcher.get()));
            e.unlisted = true;
        } else if (auto* rb = btRigidBody::upcast(o)) {
            world->addRigidBody(rb, GroupOf(kind), -1);
        } else {
            world->addCollisionObject(o, GroupOf(kind), -1);
        }
        e.object.reset(o);
        e.hasPushed = true;
    }
    e.placement = where;
    e.kind = kind;
}

void PhysicsWorld::Impl::DropProxy(btCollisionObject& o) {
    if (btBroadphaseProxy* p = o.getBroadphaseHandle()) {
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(p, dispatcher.get());
        broadphase->destroyProxy(p, dispatcher.get());
        o.setBroadphaseHandle(nullptr);
    }
}

void PhysicsWorld::Impl::DropConstraint(JointEntry& j) {
    if (!j.constraint) return;
    world->removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.bodyA = j.bodyB = -1;
}

// ---- the step ------------------------------------------------------------------------------------

void PhysicsWorld::Step(float seconds) {
    Impl& s = *_impl;
    if (s.dispatching) {
        Log::Error("Physics: a step cannot run inside a contact callback");
        return;
    }
    if (!(seconds > 0)) return;
    s.lastStep = seconds;
    s.Sync(seconds, true);
    s.ForgetTriggerPoints();
    s.world->stepSimulation(seconds, 0);
    s.WriteBack();
    s.SleepFallenIslands();
    s.CollectContacts();
    s.Dispatch();
}

void PhysicsWorld::Sync() {
    _impl->Sync(_impl->lastStep, false);
    _impl->world->updateAabbs();
}

void PhysicsWorld::Impl::Sync(float dt, bool applyForces) {
    ++syncCount;
    world->sweeping.clear();
    if (applyForces) ApplyMoves();
    PrepareBodies();
    SyncColliders();
    FinalizeBodies(dt, applyForces);
    SyncJoints();
    newBodies.clear();
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    // Bullet would work out a velocity for every kinematic object from its last two poses; only
    // swept ones can have one, the rest are teleported and keep zero.
    for (btRigidBody* b : sweeping) b->saveKinematicState(timeStep);
}

void PhysicsWorld::Impl::ForgetTriggerPoints() {
    // A manifold keeps its points while they stay within reach along the normal, so a shape that
    // passes right through a trigger leaves points that only grow deeper. Overlap with a trigger
    // must be this step's finding: clear those manifolds that the coming step will fill again
    // (pairs with both sides asleep are not recomputed and keep theirs).
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (a->hasContactResponse() && b->hasContactResponse()) continue;
        if (dispatcher->needsCollision(a, b)) m->clearManifold();
    }
}

// ---- queries -------------------------------------------------------------------------------------

PhysicsWorld::Stats PhysicsWorld::GetStats() const {
    Stats s;
    s.colliders = _impl->liveColliders;
    s.bodies = _impl->liveBodies;
    for (const JointEntry& j : _impl->joints)
        if (j.constraint) ++s.joints;
    s.broadphasePairs =
        static_cast<std::size_t>(_impl->broadphase->getOverlappingPairCache()->getNumOverlappingPairs()) +
        _impl->settledPairs;
    s.touching = _impl->contacts.size();
    return s;
}

// ---- filters -------------------------------------------------------------------------------------

bool PhysicsWorld::Impl::ChildShapesMeet(const btCollisionShape* a, const btCollisionShape* b) {
    // Compound children of one dynamic body may sit on different layers: filtered per child pair.
    const int ia = a->getUserIndex(), ib = b->getUserIndex();
    if (!g_world || ia < 0 || ib < 0) return true;
    return g_world->_impl->LayersMeet(ia, ib);
}

}  // namespace platform
