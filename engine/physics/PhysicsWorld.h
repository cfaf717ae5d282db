#pragma once
// The one physics world: mirrors the enabled colliders, bodies and joints into a Bullet discrete
// dynamics world and turns its contacts into the engine's events.
//
// A step (PhysicsWorld::Step, run by the frame loop at FrameStage::PhysicsSimulate):
//   1. sync: registrations since the last step are built, attachments of colliders to bodies are
//      re-checked where the hierarchy changed, every collider takes its transform's pose (kinematic
//      and static colliders, triggers of dynamic bodies) or its pose relative to its dynamic body,
//      moved dynamic bodies are teleported, forces and velocity changes are applied;
//   2. simulate one Bullet step of the given length;
//   3. write the dynamic bodies' poses and velocities back (parents before children);
//   4. compare the touching collider pairs with the last step's into exit and enter events;
//   5. deliver the events (see Collider.h for the rules).
// Registration happens in the components' OnEnable and OnDisable; nothing Bullet owns points into
// a component, so a component may be destroyed at any time.
//
// Many kinematic colliders (a swarm moving through triggers) are the expected load: the broadphase
// keeps one tree per kind of collider and never looks for pairs between kinds that cannot meet,
// such as two non-trigger kinematic colliders. A kinematic body with many colliders keeps them in
// trees of its own, in the body's space: moving the body moves them all at the cost of one pose,
// a collider is looked at again only when a transform between it and the body changed (the
// transforms note their changes), and its world pose is worked out, by the same arithmetic as
// composing it up to the root, only when the broadphase finds it near something or a query
// reaches it. Colliders and bodies whose transforms did not change since the last sync (sleeping
// bodies, static colliders) cost a comparison of their local values.
#include <cstddef>
#include <memory>

#include "physics/Physics.h"

namespace platform {

class Collider;
class PhysicsBody;
class Joint;

class PhysicsWorld {
public:
    /// Counts for tests and benchmarks.
    struct Stats {
        std::size_t colliders = 0;        ///< registered colliders
        std::size_t bodies = 0;           ///< registered bodies
        std::size_t joints = 0;           ///< joints simulated now
        std::size_t broadphasePairs = 0;  ///< candidate pairs after the last step
        std::size_t touching = 0;         ///< touching collider pairs after the last step
    };

    /// The world, created (and hooked into the frame loop) on first use; gone after Engine::Reset.
    static PhysicsWorld& Get();
    /// The world if it exists, else nullptr.
    static PhysicsWorld* Instance();

    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// One step of `seconds`: sync, simulate, write back, contact events.
    void Step(float seconds);
    /// Step 1 alone, so queries see the current transforms.
    void Sync();
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                 int layerMask, bool hitTriggers);
    Stats GetStats() const;

    // Called by the components from OnEnable / OnDisable and their setters; cheap, the work
    // happens at the next sync.
    /// Registers an enabled, active collider.
    void AddCollider(Collider& c);
    /// Takes a collider out now (its contacts end at the next step, see Collider.h).
    void RemoveCollider(Collider& c);
    /// The collider's shape or trigger flag changed.
    void ColliderChanged(Collider& c);
    /// The collider's centre changed: its pose is worked out afresh at the next sync.
    void ColliderMoved(Collider& c);
    /// Registers an enabled, active body; colliders below it re-check their attachment.
    void AddBody(PhysicsBody& b);
    /// Takes a body out now; its colliders join another body or turn static at the next sync.
    void RemoveBody(PhysicsBody& b);
    /// Registers an enabled, active joint.
    void AddJoint(Joint& j);
    /// Takes a joint out now.
    void RemoveJoint(Joint& j);
    /// The joint's settings changed: it is rebuilt (at the pose of that moment) before the next step.
    void JointChanged(Joint& j);

    /// The Bullet side, for the world's own sources.
    struct Impl;

private:
    PhysicsWorld();
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform
