// Contact events of the physics world: filtering pairs, turning manifolds into touching collider
// pairs, comparing them with the last step's, and delivering the events.
#include <algorithm>

#include "physics/PhysicsWorldImpl.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

namespace platform {

using namespace physics_detail;

Transform* Collision::transform() const {
    if (PhysicsBody* b = body.TryGet()) return &b->transform();
    if (Collider* c = collider.TryGet()) return &c->transform();
    return nullptr;
}

// ---- filtering -----------------------------------------------------------------------------------

int PhysicsWorld::Impl::BodyOfObject(const btCollisionObject* o) const {
    const int i = o->getUserIndex();
    if (o->getUserIndex2() == kOwnerBody) return i;
    if (o->getUserIndex2() == kOwnerCollider && i >= 0 && std::size_t(i) < colliders.size())
        return colliders[std::size_t(i)].body;
    return -1;
}

int PhysicsWorld::Impl::TreeOwnerOf(const void* clientObject) const {
    const auto* o = static_cast<const btCollisionObject*>(clientObject);
    const int i = o->getUserIndex();
    if (o->getUserIndex2() != kOwnerCollider || i < 0 || std::size_t(i) >= colliders.size()) return -1;
    return colliders[std::size_t(i)].treeOwner;
}

bool PhysicsWorld::Impl::FallenAsleep(int body) const {
    if (body < 0 || std::size_t(body) >= bodies.size()) return false;
    const BodyEntry& b = bodies[std::size_t(body)];
    return b.fallen && b.core && !b.core->isActive();
}

int PhysicsWorld::Impl::LayerOf(const ColliderEntry& e) {
    return e.inBodySpace && e.owner ? e.owner->layer() : e.layer;
}

bool PhysicsWorld::Impl::LayersMeet(int a, int b) const {
    if (a < 0 || b < 0 || std::size_t(a) >= colliders.size() || std::size_t(b) >= colliders.size())
        return true;
    // The ignore matrix is symmetric: start from the side whose layer is at hand, and look at the
    // other's (a swarm's fist's, on its scene object) only when that layer ignores any. Which side
    // lives in body space is read from the pose records the broadphase has just read, not from
    // the entries.
    if (poses[std::size_t(a)].inBodySpace && !poses[std::size_t(b)].inBodySpace) std::swap(a, b);
    const uint32_t ignored = PhysicsIgnoredLayers(LayerOf(colliders[std::size_t(a)]));
    if (ignored == 0) return true;
    const int other = LayerOf(colliders[std::size_t(b)]);
    return other < 0 || other >= 32 || !((ignored >> other) & 1u);
}

bool PhysicsWorld::Impl::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!KindsMeet(KindOfGroup(p0->m_collisionFilterGroup), KindOfGroup(p1->m_collisionFilterGroup)))
        return false;
    // A collider of a body's own trees is named by its proxy and its body by its pose record,
    // which giving it its world pose has just read: the filter touches neither its object nor
    // its entry for the thousands of a swarm's fists that it sees every step.
    int c[2] = {-1, -1}, b[2] = {-1, -1};
    const btBroadphaseProxy* p[2] = {p0, p1};
    for (int k = 0; k < 2; ++k) {
        const int tag = CategoryBroadphase::TagOf(p[k]);
        if (tag >= 0 && std::size_t(tag) < poses.size() && poses[std::size_t(tag)].inBodySpace) {
            c[k] = tag;
            b[k] = poses[std::size_t(tag)].body;
            continue;
        }
        const auto* o = static_cast<const btCollisionObject*>(p[k]->m_clientObject);
        b[k] = BodyOfObject(o);
        // A body's compound (-1) is filtered child by child in the narrowphase.
        if (o->getUserIndex2() == kOwnerCollider) c[k] = o->getUserIndex();
    }
    if (b[0] >= 0 && b[0] == b[1]) return false;
    if (FallenAsleep(b[0]) || FallenAsleep(b[1])) return false;
    if (c[0] >= 0 && c[1] >= 0) return LayersMeet(c[0], c[1]);
    return true;
}

bool PhysicsWorld::Impl::SettlePair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) {
    // Exactly one side in a body's own trees: a sphere there, a box of its own object here.
    const int t0 = CategoryBroadphase::TagOf(p0), t1 = CategoryBroadphase::TagOf(p1);
    if ((t0 >= 0) == (t1 >= 0)) return false;
    const btBroadphaseProxy* sphereProxy = t0 >= 0 ? p0 : p1;
    const btBroadphaseProxy* boxProxy = t0 >= 0 ? p1 : p0;
    const int s = t0 >= 0 ? t0 : t1;
    if (std::size_t(s) >= poses.size()) return false;
    const PoseRecord& sphere = poses[std::size_t(s)];
    if (!sphere.inBodySpace || !(sphere.radius >= 0)) return false;
    const int sphereKind = KindOfGroup(sphereProxy->m_collisionFilterGroup);
    const int boxKind = KindOfGroup(boxProxy->m_collisionFilterGroup);
    if (sphereKind != kKinematic && sphereKind != kKinematicTrigger) return false;
    const bool boxTrigger = boxKind == kStaticTrigger || boxKind == kKinematicTrigger;
    if (!boxTrigger && boxKind != kStatic && boxKind != kKinematic) return false;
    if (!boxTrigger && sphereKind != kKinematicTrigger) return false;
    const auto* box = static_cast<const btCollisionObject*>(boxProxy->m_clientObject);
    const int c = box->getUserIndex();
    if (box->getUserIndex2() != kOwnerCollider || c < 0 || std::size_t(c) >= colliders.size()) return false;
    const btCollisionShape* shape = box->getCollisionShape();
    if (!shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;

    // The pair is settled here from now on, whatever it finds. Bullet would test it only when the
    // filter lets it through and one side is active, which the sphere always is (a kinematic
    // collider's object never deactivates, and no joint names it).
    if (!needBroadphaseCollision(p0, p1)) return true;
    ++settledPairs;
    // The world pose RealizeCollider gives the sphere's object this sync (or has given it: the
    // same bits), read from the record's first cache line alone.
    const Pose pose = ContinueUp(sphere.belowBody, bodies[std::size_t(sphere.body)].up);
    const PoseRecord& boxRecord = poses[std::size_t(c)];
    const btScalar threshold = std::min(sphere.breaking, boxRecord.breaking);
    const btVector3 halfExtents = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
    if (!SphereBoxOverlap(ToBt(pose.position, pose.rotation), sphere.radius, box->getWorldTransform(), halfExtents,
                          threshold))
        return true;
    const bool sphereFirst = sphere.serial < boxRecord.serial;
    const uint64_t key = sphereFirst ? (uint64_t(sphere.serial) << 32) | boxRecord.serial
                                     : (uint64_t(boxRecord.serial) << 32) | sphere.serial;
    settled.push_back(Touch{key, sphereFirst ? s : c, sphereFirst ? c : s, true, sphereFirst, nullptr, -1});
    return true;
}

int PhysicsWorld::Impl::ColliderOf(const btCollisionObject* o, int childIndex) const {
    const int i = o->getUserIndex();
    if (o->getUserIndex2() == kOwnerCollider) {
        if (i < 0 || std::size_t(i) >= colliders.size()) return -1;
        const ColliderEntry& e = colliders[std::size_t(i)];
        return e.collider && e.object.get() == o ? i : -1;
    }
    if (o->getUserIndex2() == kOwnerBody && i >= 0 && std::size_t(i) < bodies.size()) {
        const BodyEntry& b = bodies[std::size_t(i)];
        if (childIndex >= 0 && std::size_t(childIndex) < b.children.size())
            return b.children[std::size_t(childIndex)];
    }
    return -1;
}

// ---- touching pairs and their changes ----------------------------------------------------------------

namespace {

bool AnyOverlap(const btPersistentManifold* m) {
    for (int k = 0; k < m->getNumContacts(); ++k)
        if (m->getContactPoint(k).getDistance() <= 0) return true;
    return false;
}

/// Sorts by key, equal keys kept in the order given. Many touches (a swarm crossing a gate) go
/// through a radix sort over the key's bytes, skipping those every key shares (serials are small
/// numbers, and one side of most pairs is the same collider).
void SortByPair(std::vector<TouchOrder>& order, std::vector<TouchOrder>& scratch) {
    if (order.size() < 64) {
        std::sort(order.begin(), order.end(), [](const TouchOrder& a, const TouchOrder& b) {
            return a.key != b.key ? a.key < b.key : a.touch < b.touch;
        });
        return;
    }
    uint64_t any = 0, all = ~uint64_t(0);
    for (const TouchOrder& t : order) any |= t.key, all &= t.key;
    const uint64_t varying = any ^ all;
    scratch.resize(order.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xffu) == 0) continue;
        std::size_t start[257] = {};
        for (const TouchOrder& t : order) ++start[((t.key >> shift) & 0xffu) + 1];
        for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (const TouchOrder& t : order) scratch[start[(t.key >> shift) & 0xffu]++] = t;
        order.swap(scratch);
    }
}

}  // namespace

void PhysicsWorld::Impl::CollectContacts() {
    touches.clear();
    order.clear();
    auto add = [&](int c0, int c1, bool trigger, const btPersistentManifold* m, int point) {
        const uint32_t s0 = colliders[std::size_t(c0)].serial, s1 = colliders[std::size_t(c1)].serial;
        const bool first = s0 < s1;
        const uint64_t key = first ? (uint64_t(s0) << 32) | s1 : (uint64_t(s1) << 32) | s0;
        order.push_back(TouchOrder{key, static_cast<uint32_t>(touches.size())});
        touches.push_back(Touch{key, first ? c0 : c1, first ? c1 : c0, trigger, first, m, point});
    };
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (o0->getUserIndex2() == kOwnerCollider && o1->getUserIndex2() == kOwnerCollider) {
            const int c0 = ColliderOf(o0, -1), c1 = ColliderOf(o1, -1);
            if (c0 < 0 || c1 < 0) continue;
            const bool trigger = colliders[std::size_t(c0)].trigger || colliders[std::size_t(c1)].trigger;
            // A trigger overlaps only where the shapes intersect; Bullet keeps points a little apart too.
            if (trigger && !AnyOverlap(m)) continue;
            add(c0, c1, trigger, m, -1);
            continue;
        }
        // A body's compound: every point names its child.
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            const int c0 = ColliderOf(o0, pt.m_index0), c1 = ColliderOf(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0) continue;
            const bool trigger = colliders[std::size_t(c0)].trigger || colliders[std::size_t(c1)].trigger;
            if (trigger && pt.getDistance() > 0) continue;
            add(c0, c1, trigger, m, k);
        }
    }
    // The trigger overlaps the broadphase settled, after the manifolds' touches.
    for (const Touch& t : settled) {
        order.push_back(TouchOrder{t.key, static_cast<uint32_t>(touches.size())});
        touches.push_back(t);
    }
    settled.clear();
    // By pair, a pair's points in the order the manifolds gave them.
    SortByPair(order, orderScratch);

    std::vector<Contact> next;
    next.reserve(contacts.size() + touches.size() / 2);
    std::vector<ContactEvent> enters;
    events.clear();

    auto bodyRef = [&](int c) -> Ref<PhysicsBody> {
        const int b = colliders[std::size_t(c)].body;
        return b >= 0 ? Ref<PhysicsBody>(bodies[std::size_t(b)].body) : Ref<PhysicsBody>();
    };
    auto velocityOf = [&](const Ref<PhysicsBody>& r) -> Vector3 {
        PhysicsBody* b = r.TryGet();
        if (!b || b->_entry < 0) return {};
        return bodies[std::size_t(b->_entry)].velocity;
    };
    auto ended = [&](const Contact& p) {
        // Both still registered as they were: their entries carry the same serials (a serial is
        // never given twice), and those entries know the colliders' objects.
        const bool registered = colliders[std::size_t(p.entryA)].serial == p.serialA &&
                                colliders[std::size_t(p.entryB)].serial == p.serialB;
        // A trigger contact cut short by disabling or destroying a collider ends without an exit;
        // a destroyed collider has no one left to tell.
        if ((p.trigger && !registered) || !p.a || !p.b) return;
        ContactEvent ev;
        ev.kind = p.trigger ? EventKind::TriggerExit : EventKind::CollisionExit;
        ev.a = p.a, ev.b = p.b, ev.bodyA = p.bodyA, ev.bodyB = p.bodyB;
        const SceneObject* ownerA = registered ? colliders[std::size_t(p.entryA)].owner : nullptr;
        const SceneObject* ownerB = registered ? colliders[std::size_t(p.entryB)].owner : nullptr;
        ev.objectA = ownerA ? ownerA : &p.a->gameObject();
        ev.objectB = ownerB ? ownerB : &p.b->gameObject();
        ev.velocityA = velocityOf(p.bodyA), ev.velocityB = velocityOf(p.bodyB);
        events.push_back(std::move(ev));
    };
    auto started = [&](std::size_t from, std::size_t to) {
        const Touch& t = touches[order[from].touch];
        const ColliderEntry& a = colliders[std::size_t(t.a)];
        const ColliderEntry& b = colliders[std::size_t(t.b)];
        Contact c{t.key, a.serial, b.serial, a.ref, b.ref, bodyRef(t.a), bodyRef(t.b), t.a, t.b, t.trigger};
        ContactEvent ev;
        ev.kind = t.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter;
        ev.a = c.a, ev.b = c.b, ev.bodyA = c.bodyA, ev.bodyB = c.bodyB;
        // The entries' note of the objects, at hand here, unlike the components.
        ev.objectA = a.owner ? a.owner : &a.collider->gameObject();
        ev.objectB = b.owner ? b.owner : &b.collider->gameObject();
        ev.velocityA = velocityOf(c.bodyA), ev.velocityB = velocityOf(c.bodyB);
        if (!t.trigger) {
            for (std::size_t i = from; i < to; ++i) {
                const Touch& u = touches[order[i].touch];
                const int first = u.point < 0 ? 0 : u.point;
                const int last = u.point < 0 ? u.manifold->getNumContacts() : u.point + 1;
                for (int k = first; k < last; ++k) {
                    const btManifoldPoint& pt = u.manifold->getContactPoint(k);
                    // Bullet's normal points from body 1 to body 0.
                    const Vector3 normal = FromBt(pt.m_normalWorldOnB) * (u.aIsBody0 ? 1.0f : -1.0f);
                    const Vector3 at = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                    ev.points.push_back({at, normal, pt.getDistance(), normal * pt.getAppliedImpulse()});
                }
            }
        }
        next.push_back(std::move(c));
        enters.push_back(std::move(ev));
    };

    std::size_t i = 0, j = 0;
    while (i < contacts.size() || j < order.size()) {
        std::size_t k = j;
        if (j < order.size())
            while (k < order.size() && order[k].key == order[j].key) ++k;
        if (j >= order.size() || (i < contacts.size() && contacts[i].key < order[j].key)) {
            ended(contacts[i++]);
        } else if (i >= contacts.size() || order[j].key < contacts[i].key) {
            started(j, k);
            j = k;
        } else {
            // Still touching; a collider that turned into a trigger (or back) starts over.
            if (contacts[i].trigger != touches[order[j].touch].trigger) {
                ended(contacts[i]);
                started(j, k);
            } else {
                next.push_back(contacts[i]);
            }
            ++i;
            j = k;
        }
    }
    contacts.swap(next);
    for (ContactEvent& ev : enters) events.push_back(std::move(ev));
}

// ---- delivery ------------------------------------------------------------------------------------

void PhysicsWorld::Impl::Dispatch() {
    if (events.empty()) return;
    dispatching = true;
    for (const ContactEvent& ev : events) {
        if (!ev.a || !ev.b) continue;
        Tell(ev, true);
        if (!ev.a || !ev.b) continue;
        Tell(ev, false);
    }
    dispatching = false;
    events.clear();
}

void PhysicsWorld::Impl::Tell(const ContactEvent& ev, bool sideA) {
    // Called with both colliders alive (see Dispatch), so their objects are.
    const SceneObject* own = sideA ? ev.objectA : ev.objectB;
    const Ref<PhysicsBody>& selfBody = sideA ? ev.bodyA : ev.bodyB;
    const SceneObject* objects[2] = {own, nullptr};
    if (PhysicsBody* b = selfBody.TryGet(); b && &b->gameObject() != own) objects[1] = &b->gameObject();

    // Behaviours that leave every physics message as it is would do nothing with it, and most
    // objects (a swarm's fists) have none that take any.
    const std::size_t start = receivers.size();
    for (const SceneObject* o : objects) {
        if (!o || !o->MayTakePhysicsMessages() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->Components())
            if ((c->Type().callbacks & kCbPhysicsMessages) && !c->IsDestroyed()) receivers.emplace_back(c);
    }
    if (receivers.size() == start) return;

    Collider* self = (sideA ? ev.a : ev.b).TryGet();
    Collider* other = (sideA ? ev.b : ev.a).TryGet();
    Collision collision;
    const bool isCollision = ev.kind == EventKind::CollisionEnter || ev.kind == EventKind::CollisionExit;
    if (isCollision) {
        collision.collider = Ref<Collider>(other);
        collision.body = sideA ? ev.bodyB : ev.bodyA;
        collision.gameObject = Ref<SceneObject>(&other->gameObject());
        const float sign = sideA ? 1.0f : -1.0f;
        collision.relativeVelocity = sideA ? ev.velocityB - ev.velocityA : ev.velocityA - ev.velocityB;
        collision.contacts.reserve(ev.points.size());
        for (const auto& p : ev.points) {
            collision.contacts.push_back(
                {p.position, p.normal * sign, p.separation, Ref<Collider>(self), collision.collider});
            collision.impulse += p.impulse * sign;
        }
    }
    static constexpr const char* kNames[] = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter",
                                             "OnCollisionExit"};
    const char* name = kNames[static_cast<int>(ev.kind)];
    for (std::size_t i = start; i < receivers.size(); ++i) {
        // A receiver may destroy either side; from then on nobody hears about this contact.
        if (!ev.a || !ev.b) break;
        auto* b = static_cast<Behaviour*>(receivers[i].TryObject());
        if (!b || !b->gameObject().activeInHierarchy()) continue;
        switch (ev.kind) {
            case EventKind::TriggerEnter:
                Engine::Guard(name, b, [&] { b->OnTriggerEnter(*other); });
                break;
            case EventKind::TriggerExit:
                Engine::Guard(name, b, [&] { b->OnTriggerExit(*other); });
                break;
            case EventKind::CollisionEnter:
                Engine::Guard(name, b, [&] { b->OnCollisionEnter(collision); });
                break;
            case EventKind::CollisionExit:
                Engine::Guard(name, b, [&] { b->OnCollisionExit(collision); });
                break;
        }
    }
    receivers.resize(start);
}

// ---- ray casts -----------------------------------------------------------------------------------

namespace {

struct NearestHit final : btCollisionWorld::RayResultCallback {
    const PhysicsWorld::Impl& w;
    int layerMask;
    bool hitTriggers;
    int entry = -1;
    btVector3 normal;

    NearestHit(const PhysicsWorld::Impl& world, int mask, bool triggers)
        : w(world), layerMask(mask), hitTriggers(triggers) {}

    bool Accepts(int c) const {
        if (c < 0) return false;
        const ColliderEntry& e = w.colliders[std::size_t(c)];
        if (e.trigger && !hitTriggers) return false;
        return (layerMask >> (PhysicsWorld::Impl::LayerOf(e) & 31)) & 1;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // A compound is checked child by child in addSingleResult.
        return o->getUserIndex2() == kOwnerBody || Accepts(w.ColliderOf(o, -1));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const int c = w.ColliderOf(r.m_collisionObject, child);
        if (!Accepts(c) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        entry = c;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

}  // namespace

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, int layerMask, bool hitTriggers) {
    const Impl& s = *_impl;
    const float len = direction.magnitude();
    if (len < 1e-6f || !(maxDistance > 0)) return false;
    const float reach = std::min(maxDistance, 1e6f);
    const Vector3 dir = direction / len;
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
    NearestHit cb(s, layerMask, hitTriggers);
    s.world->rayTest(from, to, cb);
    if (cb.entry < 0) return false;
    const ColliderEntry& e = s.colliders[std::size_t(cb.entry)];
    hit.distance = cb.m_closestHitFraction * reach;
    hit.point = origin + dir * hit.distance;
    hit.normal = FromBt(cb.normal.normalized());
    hit.collider = Ref<Collider>(e.collider);
    hit.body = e.body >= 0 ? Ref<PhysicsBody>(s.bodies[std::size_t(e.body)].body) : Ref<PhysicsBody>();
    return true;
}

}  // namespace platform
