// The contact pairs the run relies on, in our physics: a fist (trigger sphere on a child of a
// moving kinematic body) against a static trigger gate, a standing enemy's dynamic non-trigger
// box, a ragdoll limb and the boss; and the boss's dynamic body against a static marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameplayFixture.h"

using namespace gameplaytest;

namespace {

struct Probe : Behaviour {
    std::vector<std::string> triggerEnters, collisionEnters, collisionExits;
    void OnTriggerEnter(Collider& other) override { triggerEnters.push_back(other.tag()); }
    void OnCollisionEnter(Collision& c) override { collisionEnters.push_back(c.collider->name()); }
    void OnCollisionExit(Collision& c) override { collisionExits.push_back(c.collider->name()); }
};

Probe* Obstacle(const std::string& name, Vector3 at, bool trigger, bool dynamic) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    auto* box = o->AddComponent<BoxCollider>();
    box->SetSize({3, 3, 0.5f});
    box->SetIsTrigger(trigger);
    if (dynamic) o->AddComponent<PhysicsBody>()->SetUseGravity(false);
    return o->AddComponent<Probe>();
}

class ContactPairs : public GameplayTest {};

TEST_F(ContactPairs, AMovingFistTriggersGateEnemyLimbAndBossOnce) {
    BuildRig();
    Spawn(1);
    Probe* gate = Obstacle("Gate", {0, 0, 2}, true, false);
    Probe* enemy = Obstacle("Enemy", {0, 0, 4}, false, true);
    Probe* boss = Obstacle("Boos", {0, 0, 8}, false, true);
    // A limb: its own dynamic body with a capsule, under an enemy-like parent without a collider.
    SceneObject* hips = SceneObject::Create("mixamorig:Hips");
    hips->transform().SetPosition({0, 0, 6});
    hips->AddComponent<PhysicsBody>()->SetUseGravity(false);
    auto* capsule = hips->AddComponent<CapsuleCollider>();
    capsule->SetRadius(1.5f);
    capsule->SetDirection(0);
    Probe* limb = hips->AddComponent<Probe>();
    // Fists and the enemy do not push each other: the fist is a trigger.
    for (Probe* p : {enemy, boss, limb}) p->GetComponent<PhysicsBody>()->SetIsKinematic(false);

    GameControll::SetGameRun(true);
    move->MoveSpeed = 10;
    Frames(60);  // 12 units forward at 0.2 a step, past everything

    for (Probe* p : {gate, enemy, limb, boss}) {
        EXPECT_EQ(p->triggerEnters, std::vector<std::string>{"Fist"}) << p->name();
        EXPECT_TRUE(p->collisionEnters.empty()) << p->name() << ": a trigger never collides";
    }
    EXPECT_NEAR(enemy->transform().position().z, 4, 1e-4) << "the trigger fist did not push the enemy";
}

TEST_F(ContactPairs, ADynamicBossOnAStaticMarkerCollidesAndSeparates) {
    Probe* marker = Obstacle("Level_1", {0, 0, 0}, false, false);
    marker->GetComponent<BoxCollider>()->SetSize({2, 1, 2});
    SceneObject* bossObject = SceneObject::Create("Boos");
    bossObject->transform().SetPosition({0, 1.2f, 0});
    bossObject->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    bossObject->AddComponent<PhysicsBody>();  // falls onto the marker under gravity
    Probe* boss = bossObject->AddComponent<Probe>();

    Frames(30);
    EXPECT_EQ(marker->collisionEnters, std::vector<std::string>{"Boos"});
    EXPECT_EQ(boss->collisionEnters, std::vector<std::string>{"Level_1"});
    EXPECT_TRUE(marker->collisionExits.empty()) << "resting is one contact";

    // Slid off along z, as the finale's tween moves it.
    bossObject->transform().SetPosition({0, 1.0f, 5});
    Frames(2);
    EXPECT_EQ(marker->collisionExits, std::vector<std::string>{"Boos"});
}

}  // namespace
