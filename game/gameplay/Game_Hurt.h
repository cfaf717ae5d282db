#pragma once
// Enemies. Every fist that touches a standing enemy's root collider is used up; once the enemy
// has taken BloodVolume fists it plays its death animation, hands over to its ragdoll over three
// frames, is knocked away from the fist and upwards, and turns grey one second later. It stays in
// the scene as a ragdoll. Game_Hurt puts a Game_HurtChild on every other collider of the enemy,
// so fists that reach the flying limbs push them further without being used up.
//
// While the enemy stands, its limbs' bodies are switched off as well as kinematic: without their
// colliders they would do nothing but cost every physics step a pose. They come on with the
// ragdoll.
//
// A knocked ragdoll leaves the main camera's view within a fraction of a second, and its joints
// would be solved for the rest of its flight. So from the push on, while the skin's bounds are out
// of the view, the limbs' bodies are switched off and the root's body carries their colliders as
// one rigid piece, with the limbs' mass, momentum and drag: it flies on along the same path, lands,
// rests and sleeps as any body does, and can be hit. As soon as the bounds come near the view again
// the limbs are live bodies again, each with the velocity of its place on the carried piece, and
// their joints hold them as they did from the push on.
#include <vector>

#include "animation/Animator.h"
#include "core/FieldAttributes.h"
#include "math/Bounds.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "render/Material.h"
#include "scene/Engine.h"
#include "scene/Routine.h"

namespace platform {
class Camera;
class Renderer;
}  // namespace platform

class Game_Hurt : public platform::Behaviour {
public:
    /// Upward knock-back factor, also handed to each limb.
    float FlyForce = 2;
    static inline const InspectorShow FlyForce_Show{"起飞力度"};
    /// Fists still needed to knock the enemy out.
    int BloodVolume = 2;
    static inline const InspectorShow BloodVolume_Show{"血量"};

    /// Sets the enemy up standing: limbs' colliders off and bodies kinematic (and off), the root's on.
    void Start() override;
    /// A "Fist" collider uses up its fist and, on the last needed hit, knocks the enemy out.
    void OnTriggerEnter(platform::Collider& other) override;
    /// After the push, before each physics step: carries the ragdoll as one piece while it is out
    /// of the main camera's view, and hands it back to its limbs when it comes near the view again.
    void FixedUpdate() override;
    /// True while the ragdoll is carried as one piece by the root's body.
    bool IsCarried() const { return _carried; }
    /// FlyForce, BloodVolume.
    void Fields(platform::FieldVisitor& v) override;

private:
    /// The ragdoll hand-over and flight, then the grey-out; `force` in metres per second.
    platform::Routine FlyForceAsy(platform::Vector3 force);
    /// Switches the limbs' bodies off and gives the root's body their mass, momentum and drag.
    void Carry();
    /// Switches the limbs' bodies back on, moving as their places on the carried piece do.
    void Release();

    platform::Ref<platform::PhysicsBody> rigidbody;
    platform::Ref<platform::BoxCollider> coliider;
    bool isDeath = false;
    platform::Ref<platform::Animator> anim;
    std::vector<platform::Ref<platform::Collider>> lsChildCollider;
    std::vector<platform::Ref<platform::PhysicsBody>> lsChildeBody;
    platform::Ref<platform::Material> _material;
    platform::Ref<platform::Renderer> _skin;  // the renderer on child 1
    bool _pushed = false;                     // the ragdoll flies: the view rule applies
    bool _carried = false;
    // The limbs' bodies switched off here: by Start while the enemy stands, by Carry while carried.
    std::vector<platform::Ref<platform::PhysicsBody>> _offLimbs;
    float _reach = 0;   // how far the skin reaches around the limbs' centres of mass, metres
    float _spread = 0;  // the largest distance between two limbs' centres of mass when carried, metres
    // The root body's own settings, given back when the limbs take over again.
    float _rootMass = 1, _rootDrag = 0, _rootAngularDrag = 0;
};

/// A ragdoll limb of an enemy: a fist touching it pushes the limb away and upwards.
class Game_HurtChild : public platform::Behaviour {
public:
    /// Upward knock-back factor; the enemy overwrites it with its own.
    float FlyForce = 2;

    /// Finds the limb's own physics body.
    void Start() override;
    /// A "Fist" collider pushes the limb (instant change of velocity); the fist is not used up.
    void OnTriggerEnter(platform::Collider& other) override;
    /// FlyForce.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Ref<platform::PhysicsBody> rigidbody;
};

/// The knock-back of a fist at `fist` on something at `self`, with force scale `scale`:
/// (d.x x 2 x scale, flyForce x scale, d.z x 2 x scale), d the unit horizontal direction from the
/// fist to `self` (zero when one is straight above the other).
platform::Vector3 KnockBack(platform::Vector3 self, platform::Vector3 fist, float flyForce, float scale);

/// The material of the renderer on the child with index 1 of `root` (its own copy), or nullptr
/// after an error line naming `who`.
platform::Material* SecondChildMaterial(platform::Transform& root, const std::string& who);

/// Whether `box`, grown by `margin` metres on every side, reaches into `camera`'s view (the
/// frustum of its projection and placement, near and far planes included).
bool ReachesIntoView(const platform::Camera& camera, platform::Bounds box, float margin);

/// The grey that knocked-out enemies and the defeated boss turn, main colour and "_SColor".
void PaintGrey(platform::Material* material);
