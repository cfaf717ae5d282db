#include "physics/CategoryBroadphase.h"

#include <algorithm>
#include <new>

namespace platform::physics_detail {
namespace {

// Growth of a tree box beyond the object's box, metres, and how many steps of its last move it is
// stretched ahead: a steadily moving swarm is re-inserted every few steps instead of every step.
constexpr btScalar kMargin = 0.05f;
constexpr btScalar kPrediction = 3;

// Which kinds look for pairs with which (symmetric). Static colliders never meet each other or
// non-trigger kinematic colliders; non-trigger kinematic colliders never meet each other.
constexpr unsigned kMeets[kKindCount] = {
    /* kStatic           */ (1u << kKinematicTrigger) | (1u << kDynamic) | (1u << kDynamicTrigger),
    /* kStaticTrigger    */ (1u << kKinematic) | (1u << kKinematicTrigger) | (1u << kDynamic) |
        (1u << kDynamicTrigger),
    /* kKinematic        */ (1u << kStaticTrigger) | (1u << kKinematicTrigger) | (1u << kDynamic) |
        (1u << kDynamicTrigger),
    /* kKinematicTrigger */ 0x3fu,
    /* kDynamic          */ 0x3fu,
    /* kDynamicTrigger   */ 0x3fu,
};

btDbvtVolume Grown(const btVector3& mn, const btVector3& mx) {
    const btVector3 m(kMargin, kMargin, kMargin);
    return btDbvtVolume::FromMM(mn - m, mx + m);
}

struct PairCollector : btDbvt::ICollide {
    btHashedOverlappingPairCache* pairs;
    TreeOwners* owners;
    int stamp;
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        auto* pa = static_cast<btBroadphaseProxy*>(a->data);
        auto* pb = static_cast<btBroadphaseProxy*>(b->data);
        if (owners && owners->SettlePair(pa, pb)) return;
        // The filter and the narrowphase read the objects' world state.
        if (owners && CategoryBroadphase::InBodySpace(pa)) owners->Realize(CategoryBroadphase::TagOf(pa));
        if (owners && CategoryBroadphase::InBodySpace(pb)) owners->Realize(CategoryBroadphase::TagOf(pb));
        if (btBroadphasePair* p = pairs->addOverlappingPair(pa, pb)) p->m_internalTmpValue = stamp;
    }
};

struct DropUnstamped : btOverlapCallback {
    int stamp;
    bool processOverlap(btBroadphasePair& pair) override { return pair.m_internalTmpValue != stamp; }
};

struct RayLeaves : btDbvt::ICollide {
    btBroadphaseRayCallback* callback;
    TreeOwners* owners = nullptr;  // set for a body's own tree
    void Process(const btDbvtNode* leaf) override {
        const auto* p = static_cast<const btBroadphaseProxy*>(leaf->data);
        if (owners) owners->Realize(CategoryBroadphase::TagOf(p));
        callback->process(p);
    }
};

struct AabbLeaves : btDbvt::ICollide {
    btBroadphaseAabbCallback* callback;
    TreeOwners* owners = nullptr;  // set for a body's own tree
    void Process(const btDbvtNode* leaf) override {
        const auto* p = static_cast<const btBroadphaseProxy*>(leaf->data);
        if (owners) owners->Realize(CategoryBroadphase::TagOf(p));
        callback->process(p);
    }
};

/// The world box around a box given in a space placed by `xf` (`absBasis`: its basis, every
/// entry made positive).
btDbvtVolume Placed(const btDbvtVolume& v, const btTransform& xf, const btMatrix3x3& absBasis) {
    const btVector3 c = xf * v.Center();
    const btVector3 e = absBasis * v.Extents();
    return btDbvtVolume::FromCE(c, e);
}

}  // namespace

int KindOfGroup(int group) {
    for (int k = 0; k < kKindCount; ++k)
        if (group == GroupOf(k)) return k;
    return -1;
}

bool KindsMeet(int a, int b) {
    if (a < 0 || b < 0 || a >= kKindCount || b >= kKindCount) return false;
    return (kMeets[a] >> b) & 1u;
}

CategoryBroadphase::CategoryBroadphase(btOverlapFilterCallback* filter, TreeOwners* owners)
    : _owners(owners) {
    void* mem = btAlignedAlloc(sizeof(btHashedOverlappingPairCache), 16);
    _pairs = new (mem) btHashedOverlappingPairCache();
    _pairs->setOverlapFilterCallback(filter);
}

CategoryBroadphase::~CategoryBroadphase() {
    _pairs->~btHashedOverlappingPairCache();
    btAlignedFree(_pairs);
}

CategoryBroadphase::Tree& CategoryBroadphase::TreeFor(int kind, int owner) {
    for (auto& t : _trees)
        if (t->kind == kind && t->owner == owner) return *t;
    auto t = std::make_unique<Tree>();
    t->kind = kind;
    t->owner = owner;
    _trees.push_back(std::move(t));
    return *_trees.back();
}

std::size_t CategoryBroadphase::TreeCount() const {
    std::size_t n = 0;
    for (const auto& t : _trees)
        if (t->dbvt.m_root) ++n;
    return n;
}

btBroadphaseProxy* CategoryBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                   int shapeType, void* userPtr, int collisionFilterGroup,
                                                   int collisionFilterMask, btDispatcher*) {
    auto* p = new Proxy();
    p->m_clientObject = userPtr;
    p->m_collisionFilterGroup = collisionFilterGroup;
    p->m_collisionFilterMask = collisionFilterMask;
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    p->m_uniqueId = _nextId++;
    (void)shapeType;
    const int kind = KindOfGroup(collisionFilterGroup);
    if (kind >= 0) {
        const bool kinematic = kind == kKinematic || kind == kKinematicTrigger;
        p->tree = &TreeFor(kind, kinematic && _owners ? _owners->TreeOwnerOf(userPtr) : -1);
        if (p->tree->owner >= 0) p->tag = _owners->RealizeTag(userPtr);
        p->leaf = p->tree->dbvt.insert(Grown(aabbMin, aabbMax), p);
    }
    return p;
}

void CategoryBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    auto* p = static_cast<Proxy*>(proxy);
    if (p->leaf) p->tree->dbvt.remove(p->leaf);
    _pairs->removeOverlappingPairsContainingProxy(p, dispatcher);
    delete p;
}

bool CategoryBroadphase::InBodySpace(const btBroadphaseProxy* proxy) {
    const auto* p = static_cast<const Proxy*>(proxy);
    return p && p->tree && p->tree->owner >= 0;
}

int CategoryBroadphase::TagOf(const btBroadphaseProxy* proxy) {
    return InBodySpace(proxy) ? static_cast<const Proxy*>(proxy)->tag : -1;
}

void CategoryBroadphase::Refit(Proxy& p, const btVector3& aabbMin, const btVector3& aabbMax, bool predict) {
    const btVector3 moved = ((aabbMin + aabbMax) - (p.m_aabbMin + p.m_aabbMax)) * btScalar(0.5);
    p.m_aabbMin = aabbMin;
    p.m_aabbMax = aabbMax;
    if (!p.leaf) return;
    const btDbvtVolume exact = btDbvtVolume::FromMM(aabbMin, aabbMax);
    if (p.leaf->volume.Contain(exact)) return;
    btDbvtVolume grown = Grown(aabbMin, aabbMax);
    if (predict) grown.SignedExpand(moved * kPrediction);
    p.tree->dbvt.update(p.leaf, grown);
}

void CategoryBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                 btDispatcher*) {
    auto* p = static_cast<Proxy*>(proxy);
    if (InBodySpace(p)) return;
    Refit(*p, aabbMin, aabbMax, true);
}

void CategoryBroadphase::SetBodySpaceAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin,
                                          const btVector3& aabbMax) {
    auto* p = static_cast<Proxy*>(proxy);
    // No stretching ahead: a collider seldom moves steadily inside its body, and the first box
    // in the body's space follows one in the world's.
    if (InBodySpace(p)) Refit(*p, aabbMin, aabbMax, false);
}

void CategoryBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

void CategoryBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                 btBroadphaseRayCallback& rayCallback, const btVector3&, const btVector3&) {
    RayLeaves leaves;
    leaves.callback = &rayCallback;
    for (const auto& t : _trees) {
        if (!t->dbvt.m_root) continue;
        if (t->owner >= 0 && _owners) {
            RayLeaves local = leaves;
            local.owners = _owners;
            const btTransform toBody = _owners->BodySpace(t->owner).inverse();
            btDbvt::rayTest(t->dbvt.m_root, toBody * rayFrom, toBody * rayTo, local);
        } else {
            btDbvt::rayTest(t->dbvt.m_root, rayFrom, rayTo, leaves);
        }
    }
}

void CategoryBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                  btBroadphaseAabbCallback& callback) {
    AabbLeaves leaves;
    leaves.callback = &callback;
    const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    for (const auto& t : _trees) {
        if (!t->dbvt.m_root) continue;
        if (t->owner >= 0 && _owners) {
            AabbLeaves local = leaves;
            local.owners = _owners;
            const btTransform toBody = _owners->BodySpace(t->owner).inverse();
            t->dbvt.collideTV(t->dbvt.m_root, Placed(box, toBody, toBody.getBasis().absolute()), local);
        } else {
            t->dbvt.collideTV(t->dbvt.m_root, box, leaves);
        }
    }
}

void CategoryBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    ++_stamp;
    if (_owners) _owners->BeginPairs();
    PairCollector collect;
    collect.pairs = _pairs;
    collect.owners = _owners;
    collect.stamp = _stamp;
    const std::size_t n = _trees.size();
    for (auto& t : _trees) {
        if (t->owner < 0 || !t->dbvt.m_root || !_owners) continue;
        t->space = _owners->BodySpace(t->owner);
        t->absBasis = t->space.getBasis().absolute();
    }
    for (std::size_t a = 0; a < n; ++a) {
        Tree& ta = *_trees[a];
        if (!ta.dbvt.m_root) continue;
        for (std::size_t b = a; b < n; ++b) {
            const Tree& tb = *_trees[b];
            if (!tb.dbvt.m_root || !KindsMeet(ta.kind, tb.kind)) continue;
            // Two trees of one body (or a body's tree with itself) hold nothing that can meet.
            if (tb.owner >= 0 && tb.owner == ta.owner) continue;
            if ((ta.owner >= 0 || tb.owner >= 0) && _owners)
                CollideAcross(ta, tb, collect);
            else  // for a == b the same root on both sides yields each pair of the tree once
                ta.dbvt.collideTTpersistentStack(ta.dbvt.m_root, tb.dbvt.m_root, collect);
        }
    }
    DropUnstamped drop;
    drop.stamp = _stamp;
    _pairs->processAllOverlappingPairs(&drop, dispatcher);
    for (auto& t : _trees)
        if (t->dbvt.m_root) t->dbvt.optimizeIncremental(1);
}

void CategoryBroadphase::CollideAcross(const Tree& a, const Tree& b, btDbvt::ICollide& collect) {
    // Each leaf of the smaller tree, its box taken into the larger tree's space (grown to the box
    // around it there), is searched in the larger tree: a swarm's tree meets a few gates with a
    // few box transforms, as a compound shape meets what touches it.
    const bool aSmaller = a.dbvt.m_leaves <= b.dbvt.m_leaves;
    const Tree& small = aSmaller ? a : b;
    const Tree& large = aSmaller ? b : a;
    const btTransform toLarge = large.space.inverseTimes(small.space);
    const btMatrix3x3 absBasis = toLarge.getBasis().absolute();
    // The hits of one search are gathered, then paired in the order found, a batch at a time:
    // each batch first fetches its proxies and then what the owners read of their objects, so
    // the thousands of a swarm's fists meeting a gate wait for memory side by side rather than
    // one after another.
    struct Hits : btDbvt::ICollide {
        std::vector<const btDbvtNode*>* out;
        void Process(const btDbvtNode* n) override { out->push_back(n); }
    } hits;
    hits.out = &_hits;
    struct Leaves : btDbvt::ICollide {
        std::vector<const btDbvtNode*>* out;
        void Process(const btDbvtNode* n) override { out->push_back(n); }
    } leaves;
    _leaves.clear();
    leaves.out = &_leaves;
    btDbvt::enumLeaves(small.dbvt.m_root, leaves);
    constexpr std::size_t kBatch = 64;
    for (const btDbvtNode* leaf : _leaves) {
        _hits.clear();
        large.dbvt.collideTVNoStackAlloc(large.dbvt.m_root, Placed(leaf->volume, toLarge, absBasis), _stack,
                                         hits);
        for (std::size_t from = 0; from < _hits.size(); from += kBatch) {
            const std::size_t to = std::min(_hits.size(), from + kBatch);
            for (std::size_t i = from; i < to; ++i) __builtin_prefetch(_hits[i]->data);
            if (_owners && large.owner >= 0)
                for (std::size_t i = from; i < to; ++i)
                    _owners->Prefetch(static_cast<const Proxy*>(_hits[i]->data)->tag);
            for (std::size_t i = from; i < to; ++i) {
                if (aSmaller)
                    collect.Process(leaf, _hits[i]);
                else
                    collect.Process(_hits[i], leaf);
            }
        }
    }
}

btDbvtVolume CategoryBroadphase::WorldBox(const Tree& t) const {
    const btDbvtVolume& v = t.dbvt.m_root->volume;
    if (t.owner < 0 || !_owners) return v;
    const btTransform space = _owners->BodySpace(t.owner);
    return Placed(v, space, space.getBasis().absolute());
}

bool CategoryBroadphase::OwnTreesBox(int owner, btVector3& aabbMin, btVector3& aabbMax) const {
    if (owner < 0 || !_owners) return false;
    return TreesBox([owner](const Tree& t) { return t.owner == owner; }, aabbMin, aabbMax);
}

void CategoryBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    if (!TreesBox([](const Tree&) { return true; }, aabbMin, aabbMax)) aabbMin = aabbMax = btVector3(0, 0, 0);
}

}  // namespace platform::physics_detail
