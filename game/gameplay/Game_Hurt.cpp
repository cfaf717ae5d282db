/*
 * Takes hits from fists, turns the enemy into a ragdoll when its BloodVolume runs out, and lowers
 * the ragdoll's physics cost out of view. Start parks the limbs, OnTriggerEnter counts hits, and
 * FlyForceAsy wakes the limbs and pushes the body. From then on FixedUpdate switches between
 * simulated limbs and one carried piece through Carry and Release. _offLimbs holds the limb bodies
 * currently switched off, whichever step did it.
 */
#include "gameplay/Game_Hurt.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_fist.h"
#include "gameplay/GameplaySlots.h"
#include "math/Matrix4x4.h"
#include "render/Camera.h"
#include "render/Renderer.h"

using namespace platform;

namespace {
constexpr const char* kFistTag = "Fist";
constexpr const char* kHipsName = "mixamorig:Hips";
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};
// Margins around the skin's bounds for the view test, metres: the limbs take over while the
// ragdoll is still this far outside the view (a few frames' flight), and it is carried only once
// it is further out, so it does not change hands at every frame along the view's edge.
constexpr float kReleaseMargin = 3;
constexpr float kCarryMargin = 5;

/// The swarm's force scale, 0 after an error line when no swarm is registered.
float ForceScale(std::string_view who) {
    Game_FistCreate* swarm = GameplaySlots::Swarm(who);
    return swarm ? swarm->force : 0.0f;
}
}  // namespace

Vector3 KnockBack(Vector3 self, Vector3 fist, float flyForce, float scale) {
    // Height is left out of the direction, so the upward part comes from flyForce alone. An enemy
    // 3 along x and 4 along z from the fist, with flyForce 0.5 and scale 50, gets (60, 25, 80).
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

bool ReachesIntoView(const Camera& camera, Bounds box, float margin) {
    // The margin widens the box rather than shifting the planes, so it stays in world units
    // although the planes below are not normalized.
    box.extents += Vector3{margin, margin, margin};
    const Matrix4x4 m = camera.projectionMatrix() * camera.worldToCameraMatrix();
    const Vector4 w = m.GetRow(3);
    const Vector3 c = box.center, e = box.extents;
    // Clip space is -w <= x, y, z <= w: six planes, each with the inside where a.p + d >= 0. Out
    // of view when the box lies wholly outside one of them.
    for (int row = 0; row < 3; ++row) {
        const Vector4 r = m.GetRow(row);
        for (const Vector4& p : {w + r, w - r}) {
            // The furthest the box extends from its centre along the plane's normal. A centre
            // value of -4 with a reach of 3 leaves the whole box outside; with a reach of 5 a
            // corner may be inside. A box near a corner of the view can pass all six tests and
            // still be out of sight, which only errs towards simulating.
            const float reach = std::abs(p.x) * e.x + std::abs(p.y) * e.y + std::abs(p.z) * e.z;
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w + reach < 0) return false;
        }
    }
    return true;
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

    // The lists include the root's own collider and body, so these loops switch off everything and
    // the lines after them restore the root. Until the knock-out, only the root's box takes hits.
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
    // Kinematic limbs without a collider do nothing until the knock-out; switched off as well,
    // they cost the physics step nothing while the animator moves them.
    for (const Ref<PhysicsBody>& b : lsChildeBody)
        if (PhysicsBody* body = b.TryGet(); body && body != rigidbody.TryGet() && body->enabled()) {
            body->SetEnabled(false);
            _offLimbs.push_back(b);
        }

    _material = platform::Ref(SecondChildMaterial(transform(), who));
    if (Transform* skin = transform().GetChild(1))
        _skin = platform::Ref(skin->gameObject().GetComponent<Renderer>());
}

void Game_Hurt::OnTriggerEnter(Collider& other) {
    if (isDeath || !other.CompareTag(kFistTag)) return;
    constexpr std::string_view who = "Game_Hurt.OnTriggerEnter";
    // A BloodVolume of 3 takes three fists. Once isDeath is set, the test above turns further
    // fists away, so they are neither counted nor used up here.
    if (--BloodVolume <= 0) isDeath = true;
    Game_Feedback::EnemyHit(transform(), other.transform().position(), isDeath);

    // The touching collider sits on a child of the fist, and the Game_fist is on that child's
    // parent.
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
    // Without a swarm the push is zero, but the enemy still goes limp.
    const float scale = swarm ? swarm->force : 0.0f;
    StartRoutine(
        FlyForceAsy(KnockBack(transform().position(), other.transform().position(), FlyForce, scale)));
}

Routine Game_Hurt::FlyForceAsy(Vector3 force) {
    // Colliders come on and bodies turn dynamic before the parked limbs are switched on, so they
    // wake ready to fall. The animator must go off as well, or it would keep posing the limbs
    // against the physics.
    for (const Ref<Collider>& c : lsChildCollider)
        if (Collider* col = c.TryGet()) col->SetEnabled(true);
    for (const Ref<PhysicsBody>& b : lsChildeBody)
        if (PhysicsBody* body = b.TryGet()) body->SetIsKinematic(false);
    for (const Ref<PhysicsBody>& b : _offLimbs)
        if (PhysicsBody* body = b.TryGet()) body->SetEnabled(true);
    // Carry appends to this list and Release empties it, so it has to be empty before the first
    // Carry.
    _offLimbs.clear();
    if (Animator* a = anim.TryGet()) a->SetEnabled(false);
    if (PhysicsBody* body = rigidbody.TryGet()) body->SetFreezeRotation(false);

    co_await WaitForEndOfFrame{};
    co_await WaitForEndOfFrame{};
    co_await WaitForEndOfFrame{};

    if (BoxCollider* box = coliider.TryGet()) box->SetEnabled(false);
    for (const Ref<PhysicsBody>& b : lsChildeBody) {
        PhysicsBody* body = b.TryGet();
        if (body && body->gameObject().name() == kHipsName) {
            // VelocityChange ignores mass, so force is the speed added. Only the hips receive it,
            // and the search stops at the first match.
            body->AddForce(force, ForceMode::VelocityChange);
            break;
        }
    }
    // How far the skin reaches beyond its bodies' centres of mass: the larger half of its size.
    if (Renderer* skin = _skin.TryGet()) {
        auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(skin);
        const Vector3 half = (skinned ? skinned->CullingBounds() : skin->bounds()).extents;
        // Half extents of (0.3, 0.9, 0.2) give a reach of 0.9, used in all directions because a
        // tumbling body can point its long side anywhere.
        _reach = std::max({half.x, half.y, half.z});
        // Lets FixedUpdate start its work. An enemy without a skin renderer never gets here and
        // keeps its limbs simulated.
        _pushed = true;
    }

    co_await WaitForSeconds{1};
    PaintGrey(_material.TryGet());
}

void Game_Hurt::FixedUpdate() {
    if (!_pushed) return;
    PhysicsBody* root = rigidbody.TryGet();
    const Camera* camera = Camera::main();
    // A replay drives the bodies kinematically: the rule stands aside.
    if (!root || !camera || !root->isActiveAndEnabled() || root->isKinematic()) return;
    if (_carried) {
        // The limbs stay where they were on the carried piece, around the root's centre of mass.
        const float half = _spread + _reach;
        const Bounds box(root->worldCenterOfMass(), Vector3{half, half, half} * 2.0f);
        if (ReachesIntoView(*camera, box, kReleaseMargin)) Release();
        return;
    }
    bool any = false;
    Bounds box;
    for (const Ref<PhysicsBody>& b : lsChildeBody) {
        const PhysicsBody* body = b.TryGet();
        if (!body || body == root || !body->isActiveAndEnabled()) continue;
        // The box starts at the first limb found; growing the default box would keep its own
        // starting point inside.
        if (!any) box = Bounds(body->worldCenterOfMass(), Vector3{});
        box.Encapsulate(body->worldCenterOfMass());
        any = true;
    }
    if (any && !ReachesIntoView(*camera, box, _reach + kCarryMargin)) Carry();
}

// Replaces the limbs by the root body alone, with their total mass and mass-weighted averages of
// velocity, spin and drag. A limb of mass 2 at speed 3 and one of mass 1 at rest give 6 / 3 = 2.
// Needs a live root, which FixedUpdate has checked.
void Game_Hurt::Carry() {
    PhysicsBody* root = rigidbody.TryGet();
    float mass = 0, drag = 0, angularDrag = 0;
    Vector3 momentum{}, spin{};
    std::vector<PhysicsBody*> limbs;
    for (const Ref<PhysicsBody>& b : lsChildeBody) {
        PhysicsBody* body = b.TryGet();
        if (!body || body == root || !body->enabled() || body->isKinematic()) continue;
        limbs.push_back(body);
        const float m = body->mass();
        mass += m;
        momentum += body->velocity() * m;
        spin += body->angularVelocity() * m;
        drag += body->drag() * m;
        angularDrag += body->angularDrag() * m;
    }
    // With no limbs the mass is 0 and the divisions below would fail; _carried also stays false.
    if (limbs.empty()) return;
    _spread = 0;
    for (PhysicsBody* a : limbs)
        for (PhysicsBody* b : limbs)
            _spread = std::max(_spread, (a->worldCenterOfMass() - b->worldCenterOfMass()).magnitude());
    // The root's own values must be saved before they are overwritten, because Release puts them
    // back.
    _rootMass = root->mass();
    _rootDrag = root->drag();
    _rootAngularDrag = root->angularDrag();
    // Switched off, a limb's collider joins the nearest body above it: in the end the root's.
    for (PhysicsBody* body : limbs) {
        body->SetEnabled(false);
        _offLimbs.emplace_back(body);
    }
    root->SetMass(mass);
    root->SetDrag(drag / mass);
    root->SetAngularDrag(angularDrag / mass);
    root->SetVelocity(momentum / mass);
    root->SetAngularVelocity(spin / mass);
    _carried = true;
}

// Gives each limb the motion its point on the carried piece had, then restores the root's mass and
// drag. Like Carry, it relies on FixedUpdate having found the root.
void Game_Hurt::Release() {
    PhysicsBody* root = rigidbody.TryGet();
    // Read before any limb is switched on, since limbs taking their colliders back can move the
    // root's centre of mass.
    const Vector3 centre = root->worldCenterOfMass();
    const Vector3 v = root->velocity(), w = root->angularVelocity();
    for (const Ref<PhysicsBody>& b : _offLimbs) {
        PhysicsBody* body = b.TryGet();
        if (!body || body->enabled()) continue;
        // Velocity of a point on a turning body: with v = (5, 0, 0), w = (0, 2, 0) and the limb 1
        // along x from the centre, it is (5, 0, -2). Without the cross product a spinning ragdoll
        // would stop turning as a whole when released.
        body->SetVelocity(v + Vector3::Cross(w, body->transform().position() - centre));
        body->SetAngularVelocity(w);
        body->SetEnabled(true);
    }
    root->SetMass(_rootMass);
    root->SetDrag(_rootDrag);
    root->SetAngularDrag(_rootAngularDrag);
    _offLimbs.clear();
    _carried = false;
}

// ---- Game_HurtChild ------------------------------------------------------------------------------

void Game_HurtChild::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("FlyForce", FlyForce);
}

// Game_Hurt::Start adds this component to limbs and hands it FlyForce; the body it finds is the
// one on the limb's own object.
void Game_HurtChild::Start() { rigidbody = platform::Ref(GetComponent<PhysicsBody>()); }

void Game_HurtChild::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag(kFistTag)) return;
    constexpr std::string_view who = "Game_HurtChild.OnTriggerEnter";
    PhysicsBody* body = rigidbody.TryGet();
    if (!body) {
        GameplaySlots::Missing(who, "the physics body of " + name());
        return;
    }
    // Pushes this one limb away from the fist, and the fist stays in the swarm. With no swarm
    // registered ForceScale gives 0, so the push is zero.
    body->AddForce(KnockBack(transform().position(), other.transform().position(), FlyForce, ForceScale(who)),
                   ForceMode::VelocityChange);
}
