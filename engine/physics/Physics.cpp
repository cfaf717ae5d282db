/*
 * Holds the global gravity and layer matrix, and forwards steps, syncs and ray casts to the
 * physics world. The settings live apart from the world, so they can be read or set before one
 * exists. Simulate obtains the world through Get, while SyncTransforms does nothing and Raycast
 * reports no hit when Instance returns null.
 */
#include "physics/Physics.h"

#include <string>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/PhysicsBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/PhysicsWorldImpl.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

struct Settings {
    Vector3 gravity{0, -9.81f, 0};
    uint64_t gravityVersion = 1;
    uint32_t ignore[32] = {};  // bit j of ignore[i]: layers i and j ignore each other
};

// Both statics are built on the first call; the hook's function puts the default gravity back and
// lets all layers meet again.
Settings& S() {
    static Settings s;
    static ResetHook reset([] { s = Settings{}; });
    return s;
}

bool ValidLayer(int l) { return l >= 0 && l < 32; }

}  // namespace

uint64_t PhysicsGravityVersion() { return S().gravityVersion; }

// An invalid layer yields an empty mask, which also keeps the array index within 0..31.
uint32_t PhysicsIgnoredLayers(int layer) { return ValidLayer(layer) ? S().ignore[layer] : 0; }

Vector3 Physics::gravity() { return S().gravity; }

void Physics::SetGravity(const Vector3& g) {
    Settings& s = S();
    // Setting the same gravity again leaves the version alone, so a new number means a new value.
    if (g == s.gravity) return;
    s.gravity = g;
    ++s.gravityVersion;
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        Log::Error("Physics.IgnoreLayerCollision: layer numbers must be between 0 and 31, got " +
                   std::to_string(layer1) + " and " + std::to_string(layer2));
        return;
    }
    Settings& s = S();
    // For layers 3 and 5, b1 is 8 and b2 is 32: ignore[3] gets bit 5 and ignore[5] gets bit 3.
    // Both rows must change together because LayersMeet reads only one of them.
    const uint32_t b1 = 1u << layer1, b2 = 1u << layer2;
    if (ignore) {
        s.ignore[layer1] |= b2;
        s.ignore[layer2] |= b1;
    } else {
        s.ignore[layer1] &= ~b2;
        s.ignore[layer2] &= ~b1;
    }
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) return false;
    return (S().ignore[layer1] >> layer2) & 1u;
}

void Physics::Simulate(float seconds) { PhysicsWorld::Get().Step(seconds); }

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = PhysicsWorld::Instance()) w->Sync();
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, bool hitTriggers) {
    PhysicsWorld* w = PhysicsWorld::Instance();
    return w && w->Raycast(origin, direction, hit, maxDistance, layerMask, hitTriggers);
}

// Only concrete classes are listed; the bases Collider and Joint are not registered themselves.
void RegisterPhysicsComponents() {
    RegisterComponent<BoxCollider>();
    RegisterComponent<SphereCollider>();
    RegisterComponent<CapsuleCollider>();
    RegisterComponent<PhysicsBody>();
    RegisterComponent<CharacterJoint>();
    RegisterComponent<HingeJoint>();
}

}  // namespace platform
