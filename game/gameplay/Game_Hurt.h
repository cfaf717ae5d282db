#pragma once
// Enemies. Every fist that touches a standing enemy's root collider is used up; once the enemy
// has taken BloodVolume fists it plays its death animation, hands over to its ragdoll over three
// frames, is knocked away from the fist and upwards, and turns grey one second later. It stays in
// the scene as a ragdoll. Game_Hurt puts a Game_HurtChild on every other collider of the enemy,
// so fists that reach the flying limbs push them further without being used up.
#include <vector>

#include "animation/Animator.h"
#include "core/FieldAttributes.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "render/Material.h"
#include "scene/Engine.h"
#include "scene/Routine.h"

class Game_Hurt : public platform::Behaviour {
public:
    /// Upward knock-back factor, also handed to each limb.
    float FlyForce = 2;
    static inline const InspectorShow FlyForce_Show{"起飞力度"};
    /// Fists still needed to knock the enemy out.
    int BloodVolume = 2;
    static inline const InspectorShow BloodVolume_Show{"血量"};

    /// Sets the enemy up standing: limbs' colliders off and bodies kinematic, the root's on.
    void Start() override;
    /// A "Fist" collider uses up its fist and, on the last needed hit, knocks the enemy out.
    void OnTriggerEnter(platform::Collider& other) override;
    /// FlyForce, BloodVolume.
    void Fields(platform::FieldVisitor& v) override;

private:
    /// The ragdoll hand-over and flight, then the grey-out; `force` in metres per second.
    platform::Routine FlyForceAsy(platform::Vector3 force);

    platform::Ref<platform::PhysicsBody> rigidbody;
    platform::Ref<platform::BoxCollider> coliider;
    bool isDeath = false;
    platform::Ref<platform::Animator> anim;
    std::vector<platform::Ref<platform::Collider>> lsChildCollider;
    std::vector<platform::Ref<platform::PhysicsBody>> lsChildeBody;
    platform::Ref<platform::Material> _material;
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

/// The grey that knocked-out enemies and the defeated boss turn, main colour and "_SColor".
void PaintGrey(platform::Material* material);
