#pragma once
// Physics settings and queries. The world itself steps inside the frame loop (one step per
// Time::fixedDeltaTime, after FixedUpdate); it starts when the first physics component is enabled.
#include <limits>

#include "math/Math.h"
#include "scene/Object.h"

namespace platform {

class Collider;
class PhysicsBody;

/// The nearest hit of a ray.
struct RaycastHit {
    /// World position of the hit, metres.
    Vector3 point;
    /// Surface normal at the hit, unit length.
    Vector3 normal;
    /// Distance from the ray's origin, metres.
    float distance = 0;
    Ref<Collider> collider;
    /// The collider's attached body, empty for a static collider.
    Ref<PhysicsBody> body;
};

class Physics {
public:
    /// Every layer, for layer masks.
    static constexpr int kAllLayers = -1;
    /// Every layer but "Ignore Raycast" (layer 2).
    static constexpr int kDefaultRaycastLayers = ~(1 << 2);

    /// Acceleration of every body that uses gravity, metres per second squared; (0, -9.81, 0) at start.
    static Vector3 gravity();
    static void SetGravity(const Vector3& g);

    /// Makes colliders on the two layers (0..31) ignore each other, or meet again; triggers included.
    /// Contacts already under way between them end at the next step like a separation.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    /// True when the two layers ignore each other (false for layers outside 0..31).
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    /// Runs one physics step of `seconds` now (sync, simulate, contact events), outside the frame loop.
    static void Simulate(float seconds);
    /// Pushes every collider's and body's current transform into the world now (queries see them).
    static void SyncTransforms();

    /// The nearest collider hit by the ray from `origin` along `direction` within `maxDistance`, on a
    /// layer of `layerMask`; triggers count when `hitTriggers`. Poses are those synced last.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        int layerMask = kDefaultRaycastLayers, bool hitTriggers = true);
};

/// Registers the physics component classes (colliders, PhysicsBody, joints) so data files can name
/// them. Call once at start-up before any template or scene is loaded.
void RegisterPhysicsComponents();

}  // namespace platform
