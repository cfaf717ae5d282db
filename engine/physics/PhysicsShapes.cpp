// Poses from the transform hierarchy and Bullet shapes from collider settings.
#include <algorithm>
#include <cmath>

#include "physics/PhysicsWorldImpl.h"
#include "scene/Transform.h"

namespace platform::physics_detail {
namespace {

// Bullet misbehaves on degenerate shapes; nothing is thinner than this, metres.
constexpr float kMinExtent = 1e-4f;

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

// Exact comparison without a tolerance, so the smallest change counts as a move. A quaternion and
// its negation turn alike but compare as different.
bool SamePose(const Pose& a, const Pose& b) {
    return a.position == b.position && a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y &&
           a.rotation.z == b.rotation.z && a.rotation.w == b.rotation.w;
}

// Walks from t towards the root, leaving out stop itself; a null stop takes in the whole
// hierarchy. The point is in t's local space. The chain is appended to, so a caller reusing a
// vector clears it first.
Pose ComposeUpTo(const Transform& t, const Transform* stop, const Vector3& point,
                 std::vector<const Transform*>* chain) {
    // The same arithmetic as Transform::TransformPoint, so poses agree with the transform's own.
    Pose p;
    p.position = point;
    for (const Transform* x = &t; x && x != stop; x = x->parent()) {
        if (chain) chain->push_back(x);
        const Quaternion r = x->localRotation();
        const Vector3 s = x->localScale();
        // Scale, then rotation, then translation: unrotated, point (1,0,0) under scale 2 and
        // position (5,0,0) lands on (7,0,0).
        p.position = r * Vector3::Scale(s, p.position) + x->localPosition();
        p.rotation = r * p.rotation;
        // A plain product per axis: rotations between levels are left out, so shear is not
        // represented.
        p.scale = Vector3::Scale(s, p.scale);
    }
    return p;
}

// The links run from child to parent, and p must already be composed up to just below the first.
// Working from stored values, it can rebuild the pose of an earlier sync after the transforms have
// moved on, as SyncCollider does for sweeps.
Pose ContinueUp(Pose p, const std::vector<Link>& links) {
    // The loop of ComposeUpTo, picked up where it stopped.
    for (const Link& x : links) {
        const Quaternion r = x.rotation;
        const Vector3 s = x.scale;
        p.position = r * Vector3::Scale(s, p.position) + x.position;
        p.rotation = r * p.rotation;
        p.scale = Vector3::Scale(s, p.scale);
    }
    return p;
}

bool SameLocals(const Link& link) {
    const Transform& t = *link.t;
    const Quaternion r = t.localRotation();
    return t.localPosition() == link.position && r.x == link.rotation.x && r.y == link.rotation.y &&
           r.z == link.rotation.z && r.w == link.rotation.w && t.localScale() == link.scale;
}

void ReadLinks(const Transform& t, const Transform* stop, std::vector<Link>& out) {
    for (const Transform* x = &t; x && x != stop; x = x->parent())
        out.push_back({x, x->localPosition(), x->localRotation(), x->localScale()});
}

// True only if neither a local value nor a parent changed since ReadLinks. An ancestor's pointer
// is followed only after its child still names it as parent; the first link's transform must be
// known to exist. An empty list counts as changed.
bool SameLinks(const std::vector<Link>& links, const Transform* stop) {
    const std::size_t n = links.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!SameLocals(links[i])) return false;
        if (links[i].t->parent() != (i + 1 < n ? links[i + 1].t : stop)) return false;
    }
    return n > 0;
}

// The scale is baked into the sizes, so equal keys let the caller keep its Bullet shape. Mirroring
// is dropped: a box side of 2 under scale -3 gives a half extent of 3.
ShapeKey ShapeKeyOf(const Collider& c, const Vector3& s) {
    ShapeKey k;
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        const Vector3 size = box->size();
        k.kind = ShapeKind::Box;
        k.a = std::max(std::fabs(size.x * s.x) * 0.5f, kMinExtent);
        k.b = std::max(std::fabs(size.y * s.y) * 0.5f, kMinExtent);
        k.c = std::max(std::fabs(size.z * s.z) * 0.5f, kMinExtent);
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
        k.kind = ShapeKind::Sphere;
        // A sphere cannot stretch, so the largest axis wins: radius 0.5 under (1,-3,2) becomes
        // 1.5.
        k.a = std::max(std::fabs(sphere->radius()) * std::max(MaxAbs(s.x, s.y), std::fabs(s.z)), kMinExtent);
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        const int d = std::clamp(cap->direction(), 0, 2);
        const float along = d == 0 ? s.x : d == 1 ? s.y : s.z;
        const float across = d == 0 ? MaxAbs(s.y, s.z) : d == 1 ? MaxAbs(s.x, s.z) : MaxAbs(s.x, s.y);
        const float r = std::max(std::fabs(cap->radius()) * across, kMinExtent);
        const float h = std::fabs(cap->height() * along);
        k.kind = d == 0 ? ShapeKind::CapsuleX : d == 1 ? ShapeKind::CapsuleY : ShapeKind::CapsuleZ;
        k.a = r;
        // Bullet's capsule height leaves out the caps: height 2 with radius 0.5 gives 1, and
        // height 0.8 gives 0.
        k.b = std::max(h - 2 * r, 0.0f);  // a capsule never gets shorter than its two caps
    } else {
        // A collider class this world does not know: a small sphere keeps it harmless.
        k.kind = ShapeKind::Sphere;
        k.a = kMinExtent;
    }
    return k;
}

// The caller owns the returned shape.
btCollisionShape* MakeShape(const ShapeKey& k) {
    switch (k.kind) {
        case ShapeKind::Box:
            return new btBoxShape(btVector3(k.a, k.b, k.c));
        case ShapeKind::Sphere:
            return new btSphereShape(k.a);
        case ShapeKind::CapsuleX:
            return new btCapsuleShapeX(k.a, k.b);
        case ShapeKind::CapsuleY:
            return new btCapsuleShape(k.a, k.b);
        case ShapeKind::CapsuleZ:
            return new btCapsuleShapeZ(k.a, k.b);
    }
    return new btSphereShape(kMinExtent);
}

// FinalizeBody weights collider positions by this to find the centre of mass.
float ShapeVolume(const ShapeKey& k) {
    constexpr float kPi = 3.14159265f;
    switch (k.kind) {
        case ShapeKind::Box:
            return 8 * k.a * k.b * k.c;
        case ShapeKind::Sphere:
            return 4.0f / 3.0f * kPi * k.a * k.a * k.a;
        default:
            // A cylinder plus two half spheres: radius 0.5 and length 1 give about 0.785 + 0.524 =
            // 1.309.
            return kPi * k.a * k.a * k.b + 4.0f / 3.0f * kPi * k.a * k.a * k.a;
    }
}

}  // namespace platform::physics_detail
