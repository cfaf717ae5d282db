#include "gameplay/Game_Hurt.h"

#include <string>
#include <string_view>

#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_fist.h"
#include "gameplay/GameplaySlots.h"
#include "render/Renderer.h"

using namespace platform;

namespace {
constexpr const char* kFistTag = "Fist";
constexpr const char* kHipsName = "mixamorig:Hips";
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};

/// The swarm's force scale, 0 after an error line when no swarm is registered.
float ForceScale(std::string_view who) {
    Game_FistCreate* swarm = GameplaySlots::Swarm(who);
    return swarm ? swarm->force : 0.0f;
}
}  // namespace

Vector3 KnockBack(Vector3 self, Vector3 fist, float flyForce, float scale) {
    const Vector3 d = Vector3{self.x - fist.x, 0, self.z - fist.z}.normalized();
    return {d.x * 2 * scale, flyForce * scale, d.z * 2 * scale};
}

Material* SecondChildMaterial(Transform& root, const std::string& who) {
    Transform* child = root.GetChild(1);
    Renderer* renderer = child ? child->gameObject().GetComponent<Renderer>() : nullptr;
    Material* m = renderer ? renderer->material() : nullptr;
    if (!m) GameplaySlots::Missing(who, "the material of the renderer on child 1");
    return m;
}

void PaintGrey(Material* material) {
    if (!material) return;
    material->SetColor(kGrey);
    material->SetColor("_SColor", kGrey);
}

// ---- Game_Hurt -----------------------------------------------------------------------------------

void Game_Hurt::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("FlyForce", FlyForce);
    v("BloodVolume", BloodVolume);
}

void Game_Hurt::Start() {
    const std::string who = "Game_Hurt on " + name();
    SceneObject& root = gameObject();
    rigidbody = platform::Ref(root.GetComponent<PhysicsBody>());
    coliider = platform::Ref(root.GetComponent<BoxCollider>());
    anim = platform::Ref(root.GetComponent<Animator>());
    if (!rigidbody) GameplaySlots::Missing(who, "the physics body");
    if (!coliider) GameplaySlots::Missing(who, "the box collider");
    if (!anim) GameplaySlots::Missing(who, "the animator");

    for (Collider* c : root.GetComponentsInChildren<Collider>()) lsChildCollider.emplace_back(c);
    for (PhysicsBody* b : root.GetComponentsInChildren<PhysicsBody>()) lsChildeBody.emplace_back(b);

    for (const Ref<Collider>& ref : lsChildCollider) {
        Collider* c = ref.TryGet();
        if (!c) continue;
        if (c != coliider.TryGet()) c->gameObject().AddComponent<Game_HurtChild>()->FlyForce = FlyForce;
        c->SetEnabled(false);
    }
    for (const Ref<PhysicsBody>& b : lsChildeBody)
        if (PhysicsBody* body = b.TryGet()) body->SetIsKinematic(true);
    if (PhysicsBody* body = rigidbody.TryGet()) body->SetIsKinematic(false);
    if (BoxCollider* box = coliider.TryGet()) box->SetEnabled(true);

    _material = platform::Ref(SecondChildMaterial(transform(), who));
}

void Game_Hurt::OnTriggerEnter(Collider& other) {
    if (isDeath || !other.CompareTag(kFistTag)) return;
    constexpr std::string_view who = "Game_Hurt.OnTriggerEnter";
    if (--BloodVolume <= 0) isDeath = true;
    Game_Feedback::EnemyHit(transform(), other.transform().position(), isDeath);

    Transform* holder = other.transform().parent();
    Game_fist* fist = holder ? holder->gameObject().GetComponent<Game_fist>() : nullptr;
    Game_FistCreate* swarm = GameplaySlots::Swarm(who);
    if (!fist)
        GameplaySlots::Missing(who,
                               "the Game_fist on the parent of " + other.name() + " (at " + name() + ")");
    else if (swarm)
        swarm->DelFist(fist);
    if (!isDeath) return;

    if (Animator* a = anim.TryGet()) a->SetTrigger("Death");
    const float scale = swarm ? swarm->force : 0.0f;
    StartRoutine(
        FlyForceAsy(KnockBack(transform().position(), other.transform().position(), FlyForce, scale)));
}

Routine Game_Hurt::FlyForceAsy(Vector3 force) {
    for (const Ref<Collider>& c : lsChildCollider)
        if (Collider* col = c.TryGet()) col->SetEnabled(true);
    for (const Ref<PhysicsBody>& b : lsChildeBody)
        if (PhysicsBody* body = b.TryGet()) body->SetIsKinematic(false);
    if (Animator* a = anim.TryGet()) a->SetEnabled(false);
    if (PhysicsBody* body = rigidbody.TryGet()) body->SetFreezeRotation(false);

    co_await WaitForEndOfFrame{};
    co_await WaitForEndOfFrame{};
    co_await WaitForEndOfFrame{};

    if (BoxCollider* box = coliider.TryGet()) box->SetEnabled(false);
    for (const Ref<PhysicsBody>& b : lsChildeBody) {
        PhysicsBody* body = b.TryGet();
        if (body && body->gameObject().name() == kHipsName) {
            body->AddForce(force, ForceMode::VelocityChange);
            break;
        }
    }

    co_await WaitForSeconds{1};
    PaintGrey(_material.TryGet());
}

// ---- Game_HurtChild ------------------------------------------------------------------------------

void Game_HurtChild::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("FlyForce", FlyForce);
}

void Game_HurtChild::Start() { rigidbody = platform::Ref(GetComponent<PhysicsBody>()); }

void Game_HurtChild::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag(kFistTag)) return;
    constexpr std::string_view who = "Game_HurtChild.OnTriggerEnter";
    PhysicsBody* body = rigidbody.TryGet();
    if (!body) {
        GameplaySlots::Missing(who, "the physics body of " + name());
        return;
    }
    body->AddForce(KnockBack(transform().position(), other.transform().position(), FlyForce, ForceScale(who)),
                   ForceMode::VelocityChange);
}
