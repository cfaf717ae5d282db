#pragma once
// Private to the physics subsystem (it brings Bullet): the rest of the tree uses
// physics/PhysicsWorld.h and the component headers.
#ifndef ENGINE_SUBSYSTEM_PHYSICS
#error "physics/PhysicsWorldImpl.h is private to engine/physics: include physics/PhysicsWorld.h instead"
#endif
// Internals of PhysicsWorld, shared by its source files. Not for use outside platform/physics.
//
// Bullet objects point back at entries by index (user index 1 = a collider's own object, 2 = a
// body's core) and collision shapes carry their collider's entry; entries point at components by
// raw pointer, cleared in the components' OnDisable or destructor, so no Bullet object ever names
// a component.
#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "math/Math.h"
#include "physics/CategoryBroadphase.h"
#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/PhysicsBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/SphereBoxAlgorithm.h"

namespace platform {

class Transform;
class SceneObject;

/// Changes whenever the gravity does, so the world re-applies it (Physics.cpp).
uint64_t PhysicsGravityVersion();
/// The layers that `layer` ignores, one bit each (0 for a layer outside 0..31).
uint32_t PhysicsIgnoredLayers(int layer);

namespace physics_detail {

constexpr int kOwnerCollider = 1;
constexpr int kOwnerBody = 2;

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

/// A world (or relative) placement with the accumulated scale.
struct Pose {
    Vector3 position{};
    Quaternion rotation = Quaternion::identity();
    Vector3 scale{1, 1, 1};
};
/// Exact equality: a pose recomputed from unchanged transforms is bit-identical.
bool SamePose(const Pose& a, const Pose& b);

/// The pose of `point` (in `t`'s own space) composed from `t` up to, not including, `stop`
/// (nullptr: up to the root). The transforms passed are appended to `chain` when it is given.
Pose ComposeUpTo(const Transform& t, const Transform* stop, const Vector3& point,
                 std::vector<const Transform*>* chain = nullptr);
/// A transform's local values as they were read for a composition.
struct Link {
    const Transform* t;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};
/// Carries on a composition that stopped below the first of `links` (a transform and its
/// parents, in order, as read): ContinueUp(ComposeUpTo(t, from, x), links of from and up) is
/// ComposeUpTo(t, nullptr, x) to the last bit.
Pose ContinueUp(Pose p, const std::vector<Link>& links);
/// Whether a transform still has the local values of `link` (compared exactly).
bool SameLocals(const Link& link);
/// Appends `t` and its parents up to, not including, `stop` (nullptr: the root) as read now.
void ReadLinks(const Transform& t, const Transform* stop, std::vector<Link>& out);
/// Whether the transforms of `links` still have those local values and parents, the last one's
/// parent being `stop`. Safe on links whose transforms have gone: each is looked at only after
/// its child was found still under it.
bool SameLinks(const std::vector<Link>& links, const Transform* stop);

enum class ShapeKind : uint8_t { Box, Sphere, CapsuleX, CapsuleY, CapsuleZ };

/// A shape with its scaled dimensions (box half extents; sphere radius; capsule radius and the
/// distance between the cap centres).
struct ShapeKey {
    ShapeKind kind = ShapeKind::Sphere;
    float a = 0, b = 0, c = 0;
    bool operator==(const ShapeKey& o) const { return kind == o.kind && a == o.a && b == o.b && c == o.c; }
};
ShapeKey ShapeKeyOf(const Collider& c, const Vector3& lossyScale);
btCollisionShape* MakeShape(const ShapeKey& key);
float ShapeVolume(const ShapeKey& key);

enum class Placement : uint8_t { None, Own, Child };

struct ColliderEntry {
    // What a step reads for every collider the broadphase reaches (the filter, Realize, the
    // contact pass) comes first, so it shares the entry's first cache lines; the rest is read by
    // the full sync.
    Collider* collider = nullptr;  // null while the slot is free
    uint32_t serial = 0;
    int body = -1;  // the body entry the collider is attached to, or -1
    int layer = 0;  // as of the last sync (body-space colliders: see Impl::LayerOf)
    int kind = -1;
    bool trigger = false;
    // A collider in its kinematic body's own trees lives in the body's space: its links stop
    // below the body, and its world pose is worked out only when the broadphase or a query
    // reaches it (Realize). For every other collider they go up to the root.
    bool inBodySpace = false;
    const SceneObject* owner = nullptr;         // the collider's scene object
    std::unique_ptr<btCollisionShape> shape;    // declared first: the object refers to it
    std::unique_ptr<btCollisionObject> object;  // own object (Placement::Own)
    Ref<Collider> ref;                          // the collider's handle, made once
    // Attachment: the body's serial and the transforms from the collider up to it (or to the root).
    uint32_t bodySerial = 0;
    int attachedIndex = -1;  // position in the body's `attached` list
    bool attachKnown = false;
    std::vector<const Transform*> chain;
    // Representation in Bullet.
    Placement placement = Placement::None;
    int treeOwner = -1;  // body whose own broadphase trees hold the object, or -1
    ShapeKey key;
    Vector3 keyScale{};  // the scale `key` was made for
    bool hasPushed = false;
    Pose relative;  // placement relative to the body's object, metres (Placement::Child)
    bool dirty = true;
    // The object is not in Bullet's list of objects (a collider of a body's own trees: only the
    // broadphase holds it, so Bullet's per-object passes never visit it).
    bool unlisted = false;
    bool watching = false;  // its links are watched (body space; see Impl::watchers)
    bool linksKnown = false;
    bool bodyKinematic = false;  // the body's flag when the representation was worked out
    bool moved = false;          // the centre was set, or a watched link changed, since the last sync
    // The local values the pose was composed from (`links`, collider first): a step where none
    // of them changed, and nothing else the representation depends on, costs a comparison.
    std::vector<Link> links;
};

/// A collider's poses, beside its entry (Impl::poses, by entry index): giving a body-space
/// collider its world pose reads this one record alone, so a step that reaches thousands of a
/// swarm's fists touches a small record for each instead of the entry's cache lines.
struct alignas(64) PoseRecord {
    // What the filter and settling a pair read come first, in one cache line.
    Pose belowBody;           // ComposeUpTo(collider, body, center), in body space
    int body = -1;            // in body space: the entry's body
    uint32_t serial = 0;      // the entry's
    // Of the own object's shape, while it has one: a sphere's radius (-1 for other shapes) and
    // the shape's contact breaking threshold (a manifold takes the smaller of its two shapes').
    float radius = -1;
    float breaking = 0;
    bool inBodySpace = false;  // as the entry's flag
    Pose pushed;               // last pose given to the own object
    uint64_t realized = 0;     // in body space: the sync whose world pose the object has
    btCollisionObject* object = nullptr;  // in body space: the entry's own object
};
static_assert(offsetof(PoseRecord, inBodySpace) < 64, "the filter's fields share the record's first line");

struct BodyEntry {
    PhysicsBody* body = nullptr;
    uint32_t serial = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> core;
    std::vector<int> children;  // collider entries by compound child index
    std::vector<int> attached;  // every collider entry attached to this body
    bool inWorld = false;
    bool dynamic = false;   // as represented in the world
    bool ownTrees = false;  // enough colliders for broadphase trees of its own
    int group = 0;
    bool massDirty = true;
    uint64_t settingsVersion = 0;  // gravity version the settings were applied with
    float settingsStep = 0;        // step length the damping was worked out for
    bool settingsDirty = true;
    Vector3 com{};  // centre of mass relative to the object's origin, in its axes, metres
    Pose pose;      // the object's world pose at this step's sync
    Pose synced;    // the object's pose after the last write-back or teleport
    bool hasSynced = false;
    bool swept = false;      // kinematic body moved by MovePosition / MoveRotation this step
    bool sweptLast = false;  // ... the step before (its colliders' velocities fall back to zero now)
    Vector3 velocity{}, angularVelocity{};  // at the start of the step (for contact records)
    int depth = 0;
    bool fallen = false;                   // put to sleep below the world; meets nothing until woken
    const Transform* transform = nullptr;  // the body's, this sync
    bool kinematic = false;                // this sync
    bool uniformChain = false;             // every transform from the body up scales evenly (see BodySpace)
    Vector3 spaceScale{};    // the body's world scale its colliders' body-space boxes were made with
    bool spaceMoved = true;  // the scale changed this sync: every body-space box is redone
    // Nothing about the body asks its body-space colliders for work this sync (kinematic, own
    // trees, scale as before, not swept this step or the one before, no body appeared): those
    // of them marked quiet are skipped by the sync without being looked at.
    bool spaceStill = false;
    std::vector<Link> up;        // the body's transform and its parents as read this sync
    std::vector<Link> upBefore;  // ... and at the sync before
    bool upWatched = false;      // the transforms of `up` are watched (Impl::bodyWatchers)
    bool upMoved = true;         // one of them was noted changed since the last sync
    bool upAsBefore = false;     // `upBefore` holds the same links as `up`
};

struct JointEntry {
    Joint* joint = nullptr;
    uint32_t serial = 0;
    std::unique_ptr<btTypedConstraint> constraint;
    int bodyA = -1, bodyB = -1;
    uint32_t serialA = 0, serialB = 0;
    bool dirty = true;
};

/// A touching collider pair found in the manifolds (one per point for compound manifolds).
struct Touch {
    uint64_t key;
    int a, b;  // collider entries, a has the lower serial
    bool trigger;
    bool aIsBody0;
    const btPersistentManifold* manifold;
    int point;  // -1: every point of the manifold
};

/// A touch's place in pair order: sorting these small records instead of the touches keeps a
/// crossing step, where thousands of fists meet one trigger at once, from moving whole records.
struct TouchOrder {
    uint64_t key;
    uint32_t touch;  // index in Impl::touches, which is the manifold pass's order
};

/// A pair that touched at the end of the last step.
struct Contact {
    uint64_t key;
    uint32_t serialA, serialB;
    Ref<Collider> a, b;
    Ref<PhysicsBody> bodyA, bodyB;
    int entryA, entryB;  // the collider entries of the registrations serialA and serialB
    bool trigger;
};

enum class EventKind : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

struct ContactEvent {
    EventKind kind;
    Ref<Collider> a, b;
    // The colliders' scene objects, read only while a and b are alive (a component never
    // changes its object): telling a side asks its object first whether anyone there listens.
    const SceneObject* objectA = nullptr;
    const SceneObject* objectB = nullptr;
    Ref<PhysicsBody> bodyA, bodyB;
    Vector3 velocityA, velocityB;
    // Collision points as seen from a: position, normal towards a, separation, impulse on a.
    struct Point {
        Vector3 position, normal;
        float separation;
        Vector3 impulse;
    };
    std::vector<Point> points;
};

}  // namespace physics_detail

namespace physics_detail {
/// The dynamics world, deriving kinematic velocities only for the bodies that need one.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    /// Kinematic objects whose velocity follows from their move at the coming step.
    std::vector<btRigidBody*> sweeping;

protected:
    void saveKinematicState(btScalar timeStep) override;
};
}  // namespace physics_detail

struct PhysicsWorld::Impl final : btOverlapFilterCallback, physics_detail::TreeOwners {
    Impl();
    ~Impl() override;

    // Bullet, in construction order.
    physics_detail::SphereBoxAlgorithm::CreateFunc sphereBox, boxSphere;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<physics_detail::CategoryBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<physics_detail::DynamicsWorld> world;

    std::vector<physics_detail::ColliderEntry> colliders;
    std::vector<physics_detail::PoseRecord> poses;  // by collider entry
    std::vector<physics_detail::BodyEntry> bodies;
    std::vector<physics_detail::JointEntry> joints;
    std::vector<int> freeColliders, freeBodies, freeJoints;
    uint32_t nextSerial = 1;
    std::vector<const Transform*> newBodies;  // transforms of bodies enabled since the last sync
    std::size_t liveColliders = 0, liveBodies = 0;

    std::vector<physics_detail::Contact> contacts;  // sorted by key
    std::vector<physics_detail::Touch> touches;     // in the order the manifolds gave them
    // Trigger overlaps the broadphase settled itself this step (SettlePair), and how many pairs
    // it settled (overlapping or not).
    std::vector<physics_detail::Touch> settled;
    std::size_t settledPairs = 0;
    std::vector<physics_detail::TouchOrder> order;  // touches by key, then by that order
    std::vector<physics_detail::TouchOrder> orderScratch;  // the second buffer of its sort
    std::vector<physics_detail::ContactEvent> events;
    std::vector<RefBase> receivers;
    bool dispatching = false;
    float lastStep = 0.02f;
    uint64_t syncCount = 0;  // syncs so far; a body-space collider realized in this one is current
    // Body-space colliders by the transforms of their links: a noted change of one of those
    // transforms sends them through the full sync (keys are never dereferenced).
    std::unordered_map<const Transform*, std::vector<int>> watchers;
    // Bodies by the transforms from each body up to the root: a body none of whose transforms
    // was noted changed has the pose of the last sync, without reading its chain again (a
    // ragdoll's limbs sit a dozen transforms deep).
    std::unordered_map<const Transform*, std::vector<int>> bodyWatchers;
    std::vector<Transform*> noted;  // the transforms noted changed, taken once a sync
    // By collider entry: the body of a body-space collider whose last sync found nothing to do
    // and that nothing has touched since (its transforms, centre, settings, attachment,
    // placement), or -1. While that body is `spaceStill`, the sync has nothing to do for it
    // either, and skips it reading four bytes instead of the entry.
    std::vector<int> quietBody;

    // btOverlapFilterCallback: layers, one body, kinds.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    /// Whether a body entry sleeps below the world (SleepFallenIslands), meeting nothing.
    bool FallenAsleep(int body) const;
    /// Whether two collider entries may meet by the layer matrix. The layer of a body-space
    /// collider is read from its object only when the other's layer ignores some layer.
    bool LayersMeet(int a, int b) const;
    /// The collider's layer now: a body-space collider's is read from its scene object (the sync
    /// does not visit it), every other one's is the one its sync read.
    static int LayerOf(const physics_detail::ColliderEntry& e);
    /// Bullet's filter for child shapes of compounds (shapes carry their collider entry).
    static bool ChildShapesMeet(const btCollisionShape* a, const btCollisionShape* b);
    int BodyOfObject(const btCollisionObject* o) const;
    int TreeOwnerOf(const void* clientObject) const override;
    btTransform BodySpace(int owner) const override;
    /// The collider entry of an object.
    int RealizeTag(const void* clientObject) const override;
    void Realize(int tag) override { RealizeCollider(tag); }
    void Prefetch(int tag) const override {
        if (tag >= 0 && std::size_t(tag) < poses.size()) __builtin_prefetch(&poses[std::size_t(tag)]);
    }
    void BeginPairs() override {
        settled.clear();
        settledPairs = 0;
    }
    /// A sphere of a body's own trees against a box of its own object (static or kinematic), one
    /// of them a trigger: all a trigger needs is whether they overlap, worked out here with the
    /// arithmetic Bullet's pipeline would use, without a pair, an algorithm or a manifold. This
    /// is a swarm's fists against gates and markers, thousands of pairs at once.
    bool SettlePair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;
    /// Gives a body-space collider its world pose for this sync (once).
    void RealizeCollider(int c);
    /// The collider's box in its body's space, handed to the broadphase.
    void PlaceInBodySpace(int c);
    /// The collider needs the sync's look again (see quietBody).
    void Stir(int c) {
        if (c >= 0 && std::size_t(c) < quietBody.size()) quietBody[std::size_t(c)] = -1;
    }
    /// Starts / stops hearing of changes to the collider's link transforms.
    void Watch(int c);
    void Unwatch(int c);
    /// The same for a body's transforms up to the root (`up`).
    void WatchBody(int b);
    void UnwatchBody(int b);
    /// The collider entry behind a manifold side (a compound child by its index), or -1.
    int ColliderOf(const btCollisionObject* o, int childIndex) const;

    // Structure.
    void Attach(int c, int body);
    void Detach(int c);
    void Unplace(int c);
    void Place(int c, physics_detail::Placement where, int kind);
    void DropConstraint(physics_detail::JointEntry& j);
    /// Takes an object that is not in Bullet's list out of the broadphase.
    void DropProxy(btCollisionObject& o);

    // Step parts.
    void Sync(float dt, bool applyForces);
    void ApplyMoves();
    void ForgetTriggerPoints();
    void PrepareBodies();
    void SyncColliders();
    void SyncCollider(int c);
    void SyncColliderFully(int c);
    /// Whether a body-space collider's pose up to its body and everything its representation
    /// depends on are as they were at the last sync.
    bool StillInBodySpace(const physics_detail::ColliderEntry& e) const;
    /// The same for a collider placed in world space (or in its dynamic body's compound).
    bool StillPlaced(const physics_detail::ColliderEntry& e) const;
    void FinalizeBodies(float dt, bool applyForces);
    void FinalizeBody(int b, float dt, bool applyForces);
    void SyncJoints();
    void BuildJoint(physics_detail::JointEntry& j, int a, int b);
    void WriteBack();
    /// Puts to sleep every island of dynamic bodies that is falling, 50 m below all static and
    /// kinematic colliders and every other body that is not falling, and keeps it out of the
    /// broadphase until something wakes it: it stops costing the solver.
    void SleepFallenIslands();
    void CollectContacts();
    void Dispatch();
    void Tell(const physics_detail::ContactEvent& ev, bool sideA);
};

}  // namespace platform
