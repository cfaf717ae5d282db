/*
 * Keeps each collider's settings and passes changes to the physics world. Enabling a collider adds
 * it to the world, and disabling or destroying it takes it out. In between, setters store the
 * value first and then notify the world, but only while _entry is non-negative, so edits made
 * earlier are just stored.
 */
#include "physics/Collider.h"

#include <algorithm>

#include "physics/PhysicsBody.h"
#include "physics/PhysicsWorld.h"
#include "scene/SceneObject.h"

namespace platform {

Collider::~Collider() {
    // Objects deleted without callbacks (an application reset) still leave the world.
    if (_entry >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->RemoveCollider(*this);
}

void Collider::SetIsTrigger(bool on) {
    if (_isTrigger == on) return;
    _isTrigger = on;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& c) {
    _center = c;
    // A new center is reported as a move, not through ShapeChanged as size and trigger edits are.
    if (_entry >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->ColliderMoved(*this);
}

PhysicsBody* Collider::attachedBody() const {
    // The search starts at the collider's own object and climbs, so the nearest enabled body wins;
    // a disabled one is passed over in favour of an ancestor's.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().Components())
            if (auto* b = dynamic_cast<PhysicsBody*>(c); b && !b->IsDestroyed() && b->isActiveAndEnabled())
                return b;
    return nullptr;
}

void Collider::OnEnable() { PhysicsWorld::Get().AddCollider(*this); }

void Collider::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Instance()) w->RemoveCollider(*this);
}

void Collider::ShapeChanged() {
    if (_entry >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->ColliderChanged(*this);
}

void Collider::Fields(FieldVisitor& v) {
    v("isTrigger", _isTrigger);
    v("center", _center);
}

void BoxCollider::SetSize(const Vector3& s) {
    _size = s;
    ShapeChanged();
}

void BoxCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("size", _size);
}

void SphereCollider::SetRadius(float r) {
    _radius = r;
    ShapeChanged();
}

void SphereCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("radius", _radius);
}

void CapsuleCollider::SetRadius(float r) {
    _radius = r;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
    _height = h;
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    // Out-of-range axes are clamped, not rejected: 5 becomes 2 and -1 becomes 0.
    _direction = std::clamp(axis, 0, 2);
    ShapeChanged();
}

void CapsuleCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("radius", _radius);
    v("height", _height);
    v("direction", _direction);
}

}  // namespace platform
