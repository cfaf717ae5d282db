/*
 * Exercises Game_Hurt and Game_HurtChild: fist hits wear an enemy down, the last one swaps the
 * animated body for a ragdoll, and the ragdoll is pushed, greyed and, when out of the camera's
 * view, carried as one rigid piece. A test typically builds the rig, spawns fists, makes an enemy
 * and runs one frame, so that the standing state is in place before the first hit. Hits are given
 * by calling OnTriggerEnter directly, except in the swarm test, where the physics finds the
 * contacts. A hit on the root uses up a fist, so the number spawned has to cover the hits that
 * follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "GameplayFixture.h"
#include "animation/Animator.h"
#include "base/Log.h"
#include "gameplay/Game_Hurt.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"

using namespace gameplaytest;

namespace {

constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};
const Color kSkin{0.9f, 0.6f, 0.4f, 1};

class Enemies : public GameplayTest {
protected:
    // Plain pointers into the scene, which owns the objects: once the root is destroyed, the
    // pointers to it and its components must not be used.
    struct Enemy {
        SceneObject* root = nullptr;
        Game_Hurt* hurt = nullptr;
        PhysicsBody* body = nullptr;
        BoxCollider* box = nullptr;
        Animator* anim = nullptr;
        PhysicsBody* hips = nullptr;
        PhysicsBody* arm = nullptr;
        // The shared material given to the skin, kept to show that greying leaves it alone. Colour
        // checks on the enemy itself go through Drawn().
        Material* material = nullptr;
    };

    /// A rigged enemy at `at`: root body, box and animator; limbs "mixamorig:Hips" (child 0, or
    /// another name when `withHips` is false) with an "Arm" below it; the skin's renderer on child 1.
    Enemy MakeEnemy(Vector3 at, int blood = 2, bool withHips = true) {
        Enemy e;
        e.root = SceneObject::Create("Enemy");
        e.root->transform().SetPosition(at);
        e.body = e.root->AddComponent<PhysicsBody>();
        // Gravity is off here and on the limbs, so the velocities read later come from the push
        // and not from falling.
        e.body->SetUseGravity(false);
        e.body->SetFreezeRotation(true);
        e.box = e.root->AddComponent<BoxCollider>();
        e.box->SetSize({0.6f, 0.6f, 0.6f});
        e.anim = e.root->AddComponent<Animator>();
        auto limb = [](const std::string& name, Transform* parent, Vector3 local) {
            SceneObject* o = SceneObject::Create(name);
            o->transform().SetParent(parent, false);
            o->transform().SetLocalPosition(local);
            auto* b = o->AddComponent<PhysicsBody>();
            b->SetUseGravity(false);
            o->AddComponent<SphereCollider>()->SetRadius(0.2f);
            return b;
        };
        // The hips are parented before the skin, which makes them child 0 and the skin child 1.
        // Drawn() depends on that order. With the root at {0, 0, 5} the hips sit at {0, 1.5, 5}
        // and the arm at {1.5, 1.5, 5}, too far apart for their 0.2 spheres to touch.
        e.hips = limb(withHips ? "mixamorig:Hips" : "Pelvis", &e.root->transform(), {0, 1.5f, 0});
        e.arm = limb("Arm", &e.hips->transform(), {1.5f, 0, 0});
        SceneObject* skin = SceneObject::Create("Skin");
        skin->transform().SetParent(&e.root->transform(), false);
        e.material = Paint(skin, kSkin, kSkin);
        e.hurt = e.root->AddComponent<Game_Hurt>();
        e.hurt->BloodVolume = blood;
        return e;
    }
    /// The skin's material as drawn (the renderer's own copy once the enemy asked for it).
    static Material* Drawn(const Enemy& e) {
        return e.root->transform().GetChild(1)->gameObject().GetComponent<Renderer>()->renderMaterial(0);
    }
    static bool Standing(const Enemy& e) {
        // Looks at the hips only; a test that cares about the arm has to check it separately.
        return e.anim->enabled() && e.box->enabled() && !e.hips->GetComponent<Collider>()->enabled() &&
               e.hips->isKinematic() && !e.body->isKinematic();
    }
    /// The knock-back the rule gives for a fist at `fist`: the horizontal unit direction from it,
    /// times 2 x force sideways and FlyForce x force upwards.
    Vector3 Expected(const Enemy& e, Vector3 fist) const {
        // For an enemy at {0, 0, 5} and a fist at {-3, 0.7, 1} the offset is {3, -0.7, 4};
        // dropping y leaves length 5, so the direction is {0.6, 0, 0.8} and the push {1.2f,
        // FlyForce x f, 1.6f}. A fist straight above leaves a zero vector, which has to normalize
        // to zero for the push to be upwards only.
        Vector3 d = e.root->transform().position() - fist;
        d.y = 0;
        d = d.normalized();
        const float f = swarm->force;
        return {d.x * 2 * f, e.hurt->FlyForce * f, d.z * 2 * f};
    }
    /// Hits the enemy with the oldest fist, placed at `at` (world).
    void HitWith(const Enemy& e, Vector3 at) {
        // FirstFist() is asked for anew on each call, because the fist of the previous hit may be
        // used up by then.
        Collider* c = HitCollider(FirstFist());
        c->transform().SetPosition(at);
        e.hurt->OnTriggerEnter(*c);
    }
};

TEST_F(Enemies, StartSetsTheEnemyUpStandingWithALimbComponentOnEachOtherCollider) {
    BuildRig();
    Enemy e = MakeEnemy({0, 0, 5});
    Frames();
    EXPECT_TRUE(Standing(e));
    EXPECT_FALSE(e.arm->GetComponent<Collider>()->enabled());
    EXPECT_TRUE(e.arm->isKinematic());
    EXPECT_EQ(e.root->GetComponent<Game_HurtChild>(), nullptr) << "not on the root's own box";
    for (PhysicsBody* limb : {e.hips, e.arm}) {
        auto* child = limb->GetComponent<Game_HurtChild>();
        ASSERT_NE(child, nullptr) << limb->name();
        EXPECT_FLOAT_EQ(child->FlyForce, e.hurt->FlyForce);
    }
    EXPECT_EQ(Drawn(e)->color(), kSkin);
}

// WithParamInterface adds GetParam() to the Enemies fixture, so the same test runs once for each
// blood volume in the list below.
class BloodVolume : public Enemies, public ::testing::WithParamInterface<int> {};

TEST_P(BloodVolume, EveryHitUsesUpAFistAndTheLastNeededOneKnocksTheEnemyOut) {
    const int blood = GetParam();
    BuildRig();
    // Two fists more than needed: with blood 3 the count goes 5, 4, 3 and then 2 at the knock-out.
    // The spares leave a fist for the extra hit at the end, which must not be used up.
    Spawn(blood + 2);
    Enemy e = MakeEnemy({0, 0, 5}, blood);
    Frames();
    // Covers the hits before the last one; with blood 1 the loop does not run and the first hit
    // knocks out.
    for (int hit = 1; hit < blood; ++hit) {
        HitWith(e, {0, 0, 4});
        EXPECT_EQ(int(swarm->_disFist.size()), blood + 2 - hit);
        EXPECT_TRUE(Standing(e)) << "after hit " << hit;
    }
    HitWith(e, {0, 0, 4});
    EXPECT_EQ(int(swarm->_disFist.size()), 2) << "the knock-out hit uses up its fist too";
    EXPECT_FALSE(e.anim->enabled()) << "the ragdoll takes over at once";
    EXPECT_TRUE(e.hips->GetComponent<Collider>()->enabled());
    EXPECT_FALSE(e.hips->isKinematic());
    EXPECT_FALSE(e.body->freezeRotation());
    // A knocked-out enemy's root ignores further fists.
    HitWith(e, {0, 0, 4});
    EXPECT_EQ(int(swarm->_disFist.size()), 2);
}

INSTANTIATE_TEST_SUITE_P(Enemies, BloodVolume, ::testing::Values(1, 2, 3));

TEST_F(Enemies, TheHipsArePushedAfterThreeFramesAndTheSkinGreysASecondLater) {
    struct Case {
        const char* what;
        Vector3 fist;
    };
    // Each pass builds its own rig and enemy, so both are destroyed at the end of the body;
    // otherwise the second pass would run with the first one's objects still in the scene.
    for (Case c : {Case{"diagonal", {-3, 0.7f, 1}}, Case{"straight above: upwards only", {0, 3, 5}}}) {
        SCOPED_TRACE(c.what);
        BuildRig();
        Spawn(1);
        Enemy e = MakeEnemy({0, 0, 5}, 1);
        Frames();
        // Worked out before the hit, while the root is still where the fist will find it.
        const Vector3 expected = Expected(e, c.fist);
        HitWith(e, c.fist);
        for (int frame = 0; frame < 2; ++frame) {
            Frames();
            EXPECT_TRUE(e.box->enabled()) << "the root box stays on for three ends of frame";
            EXPECT_EQ(e.hips->velocity(), Vector3::zero());
        }
        Frames();  // third end of frame: the box goes off and the push is given
        EXPECT_FALSE(e.box->enabled());
        Frames();  // the step that applies the push
        const Vector3 v = e.hips->velocity();
        EXPECT_NEAR(v.x, expected.x, 1e-2);
        EXPECT_NEAR(v.y, expected.y, 1e-2);
        EXPECT_NEAR(v.z, expected.z, 1e-2);
        EXPECT_EQ(e.arm->velocity(), Vector3::zero()) << "only the hips are pushed";
        // The frame that applied the push and these 44 make 45 frames of 0.02 s, or 0.9 s: just
        // short of the second. The next 6 bring it to 1.02 s, just past it, so the greying is
        // pinned between the two.
        Frames(44);  // 0.9 s after the push
        EXPECT_EQ(Drawn(e)->color(), kSkin);
        Frames(6);
        EXPECT_EQ(Drawn(e)->color(), kGrey);
        EXPECT_EQ(Drawn(e)->GetColor("_SColor"), kGrey);
        EXPECT_EQ(e.material->color(), kSkin) << "the shared material is left alone";
        DestroyImmediate(e.root);
        DestroyImmediate(player);
    }
}

TEST_F(Enemies, WithoutHipsTheRagdollIsNotPushedButStillGreys) {
    BuildRig();
    Spawn(1);
    Enemy e = MakeEnemy({0, 0, 5}, 1, false);
    Frames();
    HitWith(e, {0, 0, 4});
    // 1.2 s, enough for the three-frame hand-over and the second until the greying.
    Frames(60);
    EXPECT_EQ(e.hips->velocity(), Vector3::zero());
    EXPECT_EQ(e.arm->velocity(), Vector3::zero());
    EXPECT_EQ(Drawn(e)->color(), kGrey);
}

TEST_F(Enemies, LimbsPushedByFistsKeepTheFistAndOtherTagsAreIgnored) {
    BuildRig();
    Spawn(2);
    Enemy e = MakeEnemy({0, 0, 5}, 1);
    Frames();
    // Left without a tag, since the tag is what marks a collider as a fist.
    Collider* stranger = SceneObject::Create("OtherEnemy")->AddComponent<BoxCollider>();
    e.hurt->OnTriggerEnter(*stranger);
    EXPECT_EQ(e.hurt->BloodVolume, 1) << "an untagged collider is not a fist";
    EXPECT_EQ(swarm->_disFist.size(), 2u);

    HitWith(e, {0, 0, 4});  // knocked out: the limbs are live bodies now
    // Lets the hand-over and its push on the hips finish, so that they do not mix with the limb's
    // push measured next.
    Frames(5);
    auto* limb = e.arm->GetComponent<Game_HurtChild>();
    const Vector3 before = e.arm->velocity();
    Collider* fist = HitCollider(FirstFist());
    // One unit behind the arm along z, so the horizontal direction is {0, 0, 1}: nothing along x
    // and 2 x force along z.
    fist->transform().SetPosition(e.arm->transform().position() - Vector3{0, 0, 1});
    limb->OnTriggerEnter(*fist);
    // Must add nothing: if the untagged collider pushed too, the difference measured below would
    // be off.
    limb->OnTriggerEnter(*stranger);
    Frames();
    const Vector3 push = e.arm->velocity() - before;
    const float f = swarm->force;
    EXPECT_NEAR(push.x, 0, 1e-2);
    EXPECT_NEAR(push.y, limb->FlyForce * f, 1e-2);
    EXPECT_NEAR(push.z, 2 * f, 1e-2);
    EXPECT_EQ(swarm->_disFist.size(), 1u) << "a limb does not use up the fist";
}

TEST_F(Enemies, ASwarmRunningIntoAnEnemyLosesExactlyItsBloodVolume) {
    BuildRig();
    Spawn(6);
    Enemy e = MakeEnemy({0, 0.5f, 4}, 2);
    // The 0.6 box becomes 2.4 wide and high, a target broad enough for a spread-out swarm.
    e.root->transform().SetLocalScale({4, 4, 1});
    GameControll::SetGameRun(true);
    move->MoveSpeed = 5;
    // At 5 units a second, 0.1 a frame, this is a run of 6 units, past the enemy at z = 4. Fists
    // arriving after the knock-out may still meet limbs, which do not use them up, so 6 - 2 = 4
    // remain.
    Frames(60);
    EXPECT_EQ(swarm->_disFist.size(), 4u);
    EXPECT_FALSE(e.anim->enabled());
}

TEST_F(Enemies, MissingPartsAreLoggedAndTheEnemyStillGoesDown) {
    BuildRig();
    Spawn(1);
    SceneObject* bare = SceneObject::Create("Bare");
    bare->transform().SetPosition({10, 0, 0});
    bare->AddComponent<BoxCollider>();
    auto* hurt = bare->AddComponent<Game_Hurt>();
    hurt->BloodVolume = 1;
    // Capturing starts before the first frame, because that is when the enemy's set-up looks for
    // its parts and logs the missing ones.
    LogCapture log;
    Frames();
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "the physics body is missing"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "the animator is missing"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "child 1 is missing"));
    // A "Fist" collider whose parent is no fist: logged, and the hit still counts.
    SceneObject* loose = SceneObject::Create("Loose");
    loose->transform().SetPosition({-10, 0, 0});
    loose->SetTag("Fist");
    hurt->OnTriggerEnter(*loose->AddComponent<SphereCollider>());
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "the Game_fist on the parent of Loose"));
    EXPECT_EQ(swarm->_disFist.size(), 1u);
    // 1.4 s, long enough for the whole knock-out routine, greying included, to run on an enemy
    // without body, animator or skin.
    Frames(70);
    EXPECT_FALSE(bare->GetComponent<BoxCollider>()->enabled()) << "knocked out all the same";
}

// ---- ragdolls out of view ------------------------------------------------------------------------

TEST(EnemyView, ABoxReachesIntoTheViewWithinTheFrustumOrItsMargin) {
    // A plain TEST has no fixture to clear the engine, so it resets before and after itself.
    Engine::Reset();
    SceneObject* eye = SceneObject::Create("Eye");
    auto* camera = eye->AddComponent<Camera>();  // at the origin looking along +z, 60 degrees high
    camera->SetFarClipPlane(300);
    camera->SetAspect(1);  // as wide: the side edges at x = +-5.77 at z = 10
    struct Case {
        const char* what;
        Vector3 centre;
        float margin;
        bool in;
    };
    // The two edge cases fix what counts as in view. The box at x = 6.2 has its centre outside the
    // edge at 5.77 but reaches back to 5.2, so it is in; testing centres alone would fail it. The
    // one at y = 30 lies about 21 units off the top plane, which a margin of 25 bridges.
    for (const Case& c : {Case{"ahead", {0, 0, 10}, 0, true}, Case{"behind", {0, 0, -10}, 0, false},
                          Case{"beyond the far plane", {0, 0, 320}, 0, false},
                          Case{"above the top edge", {0, 30, 10}, 0, false},
                          Case{"above, within the margin", {0, 30, 10}, 25, true},
                          Case{"beside the side edge", {12, 0, 10}, 0, false},
                          Case{"straddling the side edge", {6.2f, 0, 10}, 0, true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReachesIntoView(*camera, Bounds(c.centre, Vector3{2, 2, 2}), c.margin), c.in);
    }
    Engine::Reset();
}

TEST_F(Enemies, AKnockedRagdollOutOfViewIsCarriedAsOnePieceAndIsARagdollAgainInView) {
    BuildRig();
    Spawn(2);          // one knocks the enemy out, the other pushes a limb at the end
    swarm->force = 1;  // a gentle push: the doll stays in front of the camera
    Enemy e = MakeEnemy({0, 0, 5}, 1);
    // Unequal masses make the momentum check meaningful: a plain average of the limbs' velocities
    // would not pass.
    e.hips->SetMass(3);
    e.arm->SetMass(1);
    SceneObject* eye = SceneObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>();
    eye->transform().SetPosition({0, 1, -10});
    Frames();
    const float ownMass = e.body->mass();
    HitWith(e, {0, 0, 4});
    Frames(10);  // hand-over and push
    EXPECT_FALSE(e.hurt->IsCarried()) << "in view: a ragdoll";
    EXPECT_TRUE(e.hips->enabled());
    EXPECT_GT(e.hips->velocity().magnitude(), 1.0f);
    // Gives the arm a motion of its own, so that the piece's velocity has to be a blend of both
    // limbs.
    e.arm->SetVelocity({0.5f, 0, 0});
    Frames();
    // Taken in the last frame in view: 3 x the hips' velocity plus 1 x the arm's. Divided by the
    // total mass of 4, it is the velocity the root should take over.
    const Vector3 momentum = e.hips->velocity() * 3.0f + e.arm->velocity() * 1.0f;
    const float apart = (e.arm->transform().position() - e.hips->transform().position()).magnitude();

    eye->transform().SetRotation(Quaternion::Euler(0, 180, 0));  // looks away
    Frames(2);
    ASSERT_TRUE(e.hurt->IsCarried());
    EXPECT_FALSE(e.hips->enabled());
    EXPECT_FALSE(e.arm->enabled());
    EXPECT_FLOAT_EQ(e.body->mass(), 4.0f) << "the root carries the limbs' mass";
    EXPECT_LT((e.body->velocity() - momentum / 4.0f).magnitude(), 1e-3f) << "and their momentum";
    const Vector3 from = e.hips->transform().position();
    Frames(25);
    EXPECT_TRUE(e.hurt->IsCarried());
    EXPECT_NEAR((e.arm->transform().position() - e.hips->transform().position()).magnitude(), apart, 1e-3f)
        << "one rigid piece";
    const float speed = momentum.magnitude() / 4.0f;
    // 25 frames are 0.5 s; half the distance at the starting speed is demanded, which leaves room
    // for drag.
    EXPECT_GT((e.hips->transform().position() - from).magnitude(), 0.5f * speed * 0.5f)
        << "that flies on (0.5 s at that speed, drag aside)";

    eye->transform().SetRotation(Quaternion::identity());  // looks back
    Frames(2);
    EXPECT_FALSE(e.hurt->IsCarried());
    EXPECT_TRUE(e.hips->enabled());
    EXPECT_TRUE(e.arm->enabled());
    EXPECT_FLOAT_EQ(e.body->mass(), ownMass) << "the root's own settings are back";
    const Vector3 piece = e.body->velocity();
    for (PhysicsBody* limb : {e.hips, e.arm})
        EXPECT_LT((limb->velocity() - piece).magnitude(), 0.05f)
            << limb->name() << " moves on with the piece";

    // A ragdoll again: fists push its limbs.
    const Vector3 before = e.arm->velocity();
    Collider* fist = HitCollider(FirstFist());
    fist->transform().SetPosition(e.arm->transform().position() - Vector3{0, 0, 1});
    e.arm->GetComponent<Game_HurtChild>()->OnTriggerEnter(*fist);
    Frames();
    // With force 1 the sideways part of the push alone is 2, well over this bound.
    EXPECT_GT((e.arm->velocity() - before).magnitude(), 1.0f);
}

TEST_F(Enemies, StandingLimbsStayOutOfThePhysicsWorldUntilTheKnockOut) {
    BuildRig();
    Spawn(1);
    Enemy e = MakeEnemy({0, 0, 5}, 1);
    Frames();
    // A baseline that includes the rig and the root body, so the growth by two after the hit can
    // only be the hips and the arm.
    const std::size_t standing = PhysicsWorld::Get().GetStats().bodies;
    for (PhysicsBody* limb : {e.hips, e.arm}) {
        EXPECT_TRUE(limb->isKinematic()) << limb->name();
        EXPECT_FALSE(limb->enabled()) << limb->name();
    }
    HitWith(e, {0, 0, 4});
    Frames();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().bodies, standing + 2);
    for (PhysicsBody* limb : {e.hips, e.arm}) {
        EXPECT_FALSE(limb->isKinematic()) << limb->name();
        EXPECT_TRUE(limb->enabled()) << limb->name();
    }
}

TEST_F(Enemies, WithoutAMainCameraARagdollIsNeverCarried) {
    BuildRig();
    Spawn(1);
    Enemy e = MakeEnemy({0, 0, 5}, 1);
    Frames();
    HitWith(e, {0, 0, 4});
    // The same wait would be ample for a hand-over to carrying, which takes at most two frames in
    // the test above.
    Frames(30);
    EXPECT_FALSE(e.hurt->IsCarried());
    EXPECT_TRUE(e.hips->enabled());
    EXPECT_TRUE(e.arm->enabled());
}

}  // namespace
