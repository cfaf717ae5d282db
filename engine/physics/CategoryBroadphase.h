#pragma once
// Private to the physics subsystem (it brings Bullet): the rest of the tree uses
// physics/PhysicsWorld.h and the component headers.
#ifndef ENGINE_SUBSYSTEM_PHYSICS
#error "physics/CategoryBroadphase.h is private to engine/physics: include physics/PhysicsWorld.h instead"
#endif
// Broadphase of the physics world (internal): one dynamic AABB tree per kind of collider, and pair
// searches only between kinds that can ever report or push anything. Bullet's own tree broadphase
// tests every moving proxy against every other and filters afterwards, which for a dense swarm of
// kinematic colliders is quadratic work for pairs that are then thrown away.
//
// A kinematic body with many colliders (a swarm) keeps its kinematic colliders in trees of its
// own, and trees of one body are never searched against each other: its colliders cannot meet.
// Those trees hold the colliders' boxes in the body's space (SetBodySpaceAabb), so moving the body
// moves the tree at no cost; the searches against other trees carry the body's pose, and a
// collider of such a tree is made ready (TreeOwners::Realize, which gives it its world pose) the
// first time in a step a search or query reaches it.
//
// Each step every candidate pair found by the tree tests is stamped; pairs not stamped (their
// boxes parted, or the filter now refuses them) are dropped with their narrowphase state. Tree
// boxes are the objects' boxes grown by a margin, so a slowly moving proxy is re-inserted only when
// it leaves its grown box.
#include <btBulletCollisionCommon.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <memory>
#include <vector>

namespace platform::physics_detail {

/// Kinds of proxies. The collision filter group of a proxy is GroupOf(kind); group 0 keeps an
/// object (a kinematic body's core, a body without colliders) out of every tree.
enum ProxyKind : int {
    kStatic = 0,        ///< no body, not a trigger
    kStaticTrigger,     ///< no body, trigger
    kKinematic,         ///< kinematic body, not a trigger
    kKinematicTrigger,  ///< kinematic body, trigger
    kDynamic,           ///< a dynamic body's compound of non-trigger colliders
    kDynamicTrigger,    ///< dynamic body, trigger
    kKindCount
};

constexpr int GroupOf(int kind) { return 1 << kind; }
/// The kind of a filter group, or -1 for group 0 or a group that is not a single kind.
int KindOfGroup(int group);
/// True when proxies of the two kinds can report a contact or push each other.
bool KindsMeet(int a, int b);

/// Tells the broadphase which body's trees a new proxy goes into, and where those bodies are.
class TreeOwners {
public:
    virtual ~TreeOwners() = default;
    /// A body id (>= 0) whose own trees hold the object's proxy, or -1 for the shared trees.
    virtual int TreeOwnerOf(const void* clientObject) const = 0;
    /// The rigid placement of a body's space in the world, for the body's own trees.
    virtual btTransform BodySpace(int owner) const = 0;
    /// A number naming the object to Realize (asked once, when its proxy goes into a body's trees).
    virtual int RealizeTag(const void* clientObject) const = 0;
    /// Called before a search pairs, or a query reports, an object of a body's own trees (named
    /// by its RealizeTag): the object takes its world pose (and whatever the filter reads) now.
    virtual void Realize(int tag) = 0;
    /// A hint that the object named by `tag` (a RealizeTag) is about to be paired: its state may
    /// be fetched into the cache ahead of the work.
    virtual void Prefetch(int tag) const { (void)tag; }
    /// Called when a search for this step's pairs begins.
    virtual void BeginPairs() {}
    /// Offered every candidate pair the trees find before it goes into the pair cache: true when
    /// the owners have settled the pair themselves, which then stays out of the cache (and out of
    /// Bullet's narrowphase) for this step.
    virtual bool SettlePair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
        (void)a, (void)b;
        return false;
    }
};

class CategoryBroadphase final : public btBroadphaseInterface {
public:
    /// `filter` decides every pair the trees find (layers, same body); `owners` places proxies of
    /// kinematic kinds. Both must outlive the broadphase.
    CategoryBroadphase(btOverlapFilterCallback* filter, TreeOwners* owners);
    ~CategoryBroadphase() override;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0),
                 const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                  btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return _pairs; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return _pairs; }
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void printStats() override {}

    /// The world box around every proxy of `owner`'s own trees, grown as the trees' boxes are
    /// (false when they hold none).
    bool OwnTreesBox(int owner, btVector3& aabbMin, btVector3& aabbMax) const;
    /// Number of trees in use (for tests).
    std::size_t TreeCount() const;
    /// Whether the proxy sits in a body's own tree, where boxes are in the body's space.
    static bool InBodySpace(const btBroadphaseProxy* proxy);
    /// The RealizeTag of a proxy in a body's own tree, or -1.
    static int TagOf(const btBroadphaseProxy* proxy);
    /// The box of a proxy of a body's own tree, in the body's space (setAabb leaves those alone:
    /// the world's own box updates do not know that space).
    void SetBodySpaceAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax);

private:
    struct Tree {
        int kind = -1;
        int owner = -1;  // body id, or -1 for the shared tree of the kind
        btDbvt dbvt;
        btTransform space = btTransform::getIdentity();  // a body's tree: its space, this search
        btMatrix3x3 absBasis = btMatrix3x3::getIdentity();
    };
    struct Proxy : btBroadphaseProxy {
        btDbvtNode* leaf = nullptr;
        Tree* tree = nullptr;
        int tag = -1;  // a body's tree: the owners' RealizeTag of the object
    };
    Tree& TreeFor(int kind, int owner);
    /// Moves a proxy's tree box to cover [aabbMin, aabbMax] (in the tree's space) when it left it,
    /// stretched ahead along its last move when `predict`.
    static void Refit(Proxy& p, const btVector3& aabbMin, const btVector3& aabbMax, bool predict);
    /// The world box around a tree's root box (a body's tree: placed by the body's pose).
    btDbvtVolume WorldBox(const Tree& t) const;
    /// The world box around the trees that hold anything and that `which` picks; false if none.
    template <typename Which>
    bool TreesBox(Which which, btVector3& aabbMin, btVector3& aabbMax) const {
        bool any = false;
        for (const auto& t : _trees) {
            if (!t->dbvt.m_root || !which(*t)) continue;
            const btDbvtVolume v = WorldBox(*t);
            if (!any) {
                aabbMin = v.Mins();
                aabbMax = v.Maxs();
                any = true;
            } else {
                aabbMin.setMin(v.Mins());
                aabbMax.setMax(v.Maxs());
            }
        }
        return any;
    }
    /// Pairs between the leaves of a body's own tree and another tree, each in its own space.
    void CollideAcross(const Tree& a, const Tree& b, btDbvt::ICollide& collect);

    std::vector<std::unique_ptr<Tree>> _trees;  // in creation order, which keeps searches deterministic
    TreeOwners* _owners;
    btHashedOverlappingPairCache* _pairs;
    int _nextId = 1;
    int _stamp = 0;
    // CollideAcross, kept between searches.
    std::vector<const btDbvtNode*> _leaves;
    std::vector<const btDbvtNode*> _hits;
    btNodeStack _stack;
};

}  // namespace platform::physics_detail
