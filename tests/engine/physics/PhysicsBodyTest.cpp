#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "PhysicsSupport.h"

using namespace physics_test;

namespace {

class PhysicsBodies : public PhysicsFixture {};

PhysicsBody* FreeBody(const char* name, Vector3 pos = {}, float mass = 2) {
    SceneObject* o = MakeSphere(name, pos, 0.5f, false, BodyKind::Dynamic);
    auto* b = o->GetComponent<PhysicsBody>();
    b->SetMass(mass);
    b->SetDrag(0);
    b->SetAngularDrag(0);
    return b;
}

// ---- forces ---------------------------------------------------------------------------------------

struct ForceCase {
    ForceMode mode;
    float expected;  // velocity change of a 2 kg body from 10 along x in one 0.02 s step
};

class PhysicsForces : public PhysicsBodies, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(PhysicsForces, EachModeChangesVelocityByItsRule) {
    PhysicsBody* b = FreeBody("Body");
    Steps();  // in the world, at rest
    b->AddForce({10, 0, 0}, GetParam().mode);
    b->AddForce({0, 0, -4}, GetParam().mode);  // requests add up
    Steps();
    EXPECT_NEAR(b->velocity().x, GetParam().expected, 1e-5f);
    EXPECT_NEAR(b->velocity().z, -0.4f * GetParam().expected, 1e-5f);
    // The request is spent: the next step keeps the velocity.
    const Vector3 before = b->transform().position();
    Steps();
    EXPECT_NEAR(b->velocity().x, GetParam().expected, 1e-5f);
    EXPECT_NEAR(b->transform().position().x - before.x, GetParam().expected * 0.02f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(PhysicsModes, PhysicsForces,
                         ::testing::Values(ForceCase{ForceMode::Force, 10.0f / 2 * 0.02f},
                                           ForceCase{ForceMode::Acceleration, 10.0f * 0.02f},
                                           ForceCase{ForceMode::Impulse, 10.0f / 2},
                                           ForceCase{ForceMode::VelocityChange, 10.0f}));

TEST_F(PhysicsBodies, TorqueVelocityChangeSpinsAndForceAtPositionTurns) {
    PhysicsBody* spin = FreeBody("Spin");
    PhysicsBody* push = FreeBody("Push", {5, 0, 0});
    Steps();
    spin->AddTorque({0, 2, 0}, ForceMode::VelocityChange);
    // An impulse off-centre: linear like a central one, plus a turn about the centre of mass.
    push->AddForceAtPosition({0, 0, 4}, push->worldCenterOfMass() + Vector3{0.5f, 0, 0}, ForceMode::Impulse);
    Steps();
    EXPECT_NEAR(spin->angularVelocity().y, 2.0f, 1e-5f);
    EXPECT_NEAR(push->velocity().z, 2.0f, 1e-5f);
    EXPECT_LT(push->angularVelocity().y, -0.1f);  // r x F = (0.5,0,0) x (0,0,4) = (0,-2,0)
}

TEST_F(PhysicsBodies, KinematicBodiesIgnoreForcesAndFrozenAxesStayPut) {
    PhysicsBody* k = FreeBody("Kinematic");
    k->SetIsKinematic(true);
    PhysicsBody* frozen = FreeBody("Frozen", {5, 0, 0});
    frozen->SetConstraints(kFreezePositionX | kFreezeRotation);
    EXPECT_TRUE(frozen->freezeRotation());
    Steps();
    k->AddForce({10, 0, 0}, ForceMode::VelocityChange);
    frozen->AddForce({10, 3, 0}, ForceMode::VelocityChange);
    frozen->AddTorque({1, 1, 1}, ForceMode::VelocityChange);
    Steps(5);
    EXPECT_EQ(k->transform().position(), (Vector3{0, 0, 0}));
    EXPECT_NEAR(frozen->transform().position().x, 5.0f, 1e-6f);
    EXPECT_NEAR(frozen->velocity().y, 3.0f, 1e-5f);
    EXPECT_NEAR(frozen->angularVelocity().magnitude(), 0.0f, 1e-6f);
}

TEST_F(PhysicsBodies, DragShrinksVelocityPerStep) {
    PhysicsBody* b = FreeBody("Body");
    b->SetDrag(5);  // factor 1 - 5 x 0.02 = 0.9 a step
    b->SetVelocity({10, 0, 0});
    Steps(3);
    EXPECT_NEAR(b->velocity().x, 10.0f * 0.9f * 0.9f * 0.9f, 1e-3f);
}

// ---- gravity --------------------------------------------------------------------------------------

TEST_F(PhysicsBodies, GravityPullsOnlyBodiesThatUseIt) {
    EXPECT_EQ(Physics::gravity(), (Vector3{0, -9.81f, 0}));
    PhysicsBody* falls = FreeBody("Falls");
    falls->SetUseGravity(true);
    PhysicsBody* floats = FreeBody("Floats", {5, 0, 0});
    Steps(10);
    EXPECT_NEAR(falls->velocity().y, -9.81f * 0.2f, 1e-3f);
    EXPECT_LT(falls->transform().position().y, -0.5f * 9.81f * 0.04f);
    EXPECT_EQ(floats->velocity(), (Vector3{}));
    EXPECT_EQ(floats->transform().position(), (Vector3{5, 0, 0}));

    // Turning gravity off keeps the velocity; a new world gravity applies from the next step.
    falls->SetUseGravity(false);
    Steps(2);
    EXPECT_NEAR(falls->velocity().y, -9.81f * 0.2f, 1e-3f);
    Physics::SetGravity({0, 0, 1});
    falls->SetUseGravity(true);
    Steps(10);
    EXPECT_NEAR(falls->velocity().z, 0.2f, 1e-4f);
    EXPECT_NEAR(falls->velocity().y, -9.81f * 0.2f, 1e-3f);
}

// ---- moving bodies by hand ------------------------------------------------------------------------

TEST_F(PhysicsBodies, MovedDynamicBodyIsTeleportedAndKeepsItsVelocity) {
    PhysicsBody* b = FreeBody("Body");
    b->SetVelocity({1, 0, 0});
    Steps();
    b->transform().SetPosition({10, 2, 0});
    Steps();
    EXPECT_NEAR(b->transform().position().x, 10.02f, 1e-4f);
    EXPECT_NEAR(b->transform().position().y, 2.0f, 1e-6f);
    EXPECT_NEAR(b->velocity().x, 1.0f, 1e-6f);
}

TEST_F(PhysicsBodies, SweptKinematicPushesButATeleportDoesNot) {
    // Two resting balls; a kinematic paddle sweeps into one with MovePosition and is teleported
    // into the other: the sweep hands on its velocity, the teleport only separates.
    auto paddle = [](const char* name, float x) {
        SceneObject* p = MakeBox(name, {x, 0, -1.2f}, {1, 1, 1}, false, BodyKind::Kinematic);
        return p->GetComponent<PhysicsBody>();
    };
    PhysicsBody* swept = paddle("Swept", 0);
    PhysicsBody* jumped = paddle("Jumped", 10);
    PhysicsBody* ballA = FreeBody("BallA", {0, 0, 0}, 1);
    PhysicsBody* ballB = FreeBody("BallB", {10, 0, 0}, 1);
    Steps();
    for (int i = 0; i < 4; ++i) {
        swept->MovePosition({0, 0, -1.2f + 0.1f * (i + 1)});
        Steps();
    }
    jumped->transform().SetPosition({10, 0, -0.8f});
    Steps(3);
    EXPECT_NEAR(swept->transform().position().z, -0.8f, 1e-5f);  // the sweep ended where asked
    EXPECT_GT(ballA->velocity().z, 2.0f);                        // pushed at about 5 m/s
    EXPECT_LT(ballB->velocity().z, ballA->velocity().z);
}

TEST_F(PhysicsBodies, KinematicThatStoppedSweepingPushesNoMore) {
    SceneObject* p = MakeBox("Paddle", {0, 0, -3}, {1, 1, 1}, false, BodyKind::Kinematic);
    PhysicsBody* paddle = p->GetComponent<PhysicsBody>();
    Steps();
    for (int i = 0; i < 3; ++i) {
        paddle->MovePosition({0, 0, -3 + 0.1f * (i + 1)});
        Steps();
    }
    Steps(2);  // resting now
    // A ball dropped into light overlap with the paddle is only separated from it, not struck.
    PhysicsBody* ball = FreeBody("Ball", {0, 0, -2.2f + 0.45f}, 1);
    Steps(3);
    EXPECT_LT(ball->velocity().magnitude(), 1.0f);
}

TEST_F(PhysicsBodies, BallRollsDownATiltedBox) {
    Physics::SetGravity({0, -9.81f, 0});
    SceneObject* ramp = MakeBox("Ramp", {0, 0, 0}, {10, 1, 10});
    ramp->transform().SetRotation(Quaternion::Euler(0, 0, 20));  // +x side raised: falls towards -x
    PhysicsBody* ball = FreeBody("Ball", {0, 1.1f, 0}, 1);
    ball->SetUseGravity(true);
    Steps(50);
    EXPECT_LT(ball->transform().position().x, -0.5f);
    EXPECT_LT(ball->transform().position().y, 1.0f);
    // Still on the surface: its centre sits one radius above the tilted top face.
    const Vector3 local = ramp->transform().InverseTransformPoint(ball->transform().position());
    EXPECT_NEAR(local.y, 0.5f + 0.5f, 0.05f);
}

TEST_F(PhysicsBodies, MovePositionAndRotationOfADynamicBodyPlaceIt) {
    PhysicsBody* b = FreeBody("Body");
    Steps();
    b->MovePosition({1, 2, 3});
    b->MoveRotation(Quaternion::Euler(0, 90, 0));
    Steps();
    EXPECT_NEAR((b->transform().position() - Vector3{1, 2, 3}).magnitude(), 0.0f, 1e-5f);
    EXPECT_NEAR(Quaternion::Angle(b->transform().rotation(), Quaternion::Euler(0, 90, 0)), 0.0f, 0.1f);
}

TEST_F(PhysicsBodies, ChildBodiesAreWrittenBackInWorldSpace) {
    // A dynamic body under a dynamic parent ends where it was simulated, not where its parent's
    // move would drag it.
    PhysicsBody* parent = FreeBody("Parent");
    PhysicsBody* child = FreeBody("Child", {3, 0, 0});
    child->transform().SetParent(&parent->transform(), true);
    parent->SetVelocity({0, 5, 0});
    child->SetVelocity({0, 0, -5});
    Steps(10);
    EXPECT_NEAR(parent->transform().position().y, 1.0f, 1e-4f);
    EXPECT_NEAR(child->transform().position().y, 0.0f, 1e-4f);
    EXPECT_NEAR(child->transform().position().z, -1.0f, 1e-4f);
    EXPECT_NEAR(child->transform().position().x, 3.0f, 1e-4f);
}

TEST_F(PhysicsBodies, SleepAndWake) {
    Physics::SetGravity({0, -9.81f, 0});
    MakeBox("Ground", {0, -0.5f, 0}, {10, 1, 10});
    PhysicsBody* b = FreeBody("Ball", {0, 0.5f, 0});
    b->SetUseGravity(true);
    Steps(200);
    EXPECT_TRUE(b->IsSleeping());
    b->AddForce({0, 5, 0}, ForceMode::VelocityChange);
    Steps();
    EXPECT_FALSE(b->IsSleeping());
    EXPECT_GT(b->velocity().y, 4.0f);
}

// ---- ray casts ------------------------------------------------------------------------------------

TEST_F(PhysicsBodies, RaycastFindsTheNearestMatchingCollider) {
    MakeBox("Near", {0, 0, 5}, {2, 2, 2}, true);
    SceneObject* mid = MakeBox("Mid", {0, 0, 10}, {2, 2, 2});
    MakeSphere("Far", {0, 0, 20}, 1, false, BodyKind::Dynamic);
    mid->SetLayer(Layers::NameToLayer("Enemy"));
    Steps();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit));
    EXPECT_EQ(hit.collider->name(), "Near");
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, Physics::kAllLayers, false));
    EXPECT_EQ(hit.collider->name(), "Mid");
    EXPECT_NEAR(hit.point.z, 9.0f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, ~(1 << 8), false));
    EXPECT_EQ(hit.collider->name(), "Far");
    EXPECT_TRUE(hit.body);
    EXPECT_NEAR(hit.distance, 19.0f, 1e-3f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 3));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 1, 0}, hit));
}

// ---- ragdolls -------------------------------------------------------------------------------------

struct Ragdoll {
    std::vector<PhysicsBody*> bodies;
    PhysicsBody* hips = nullptr;
    /// Each joint's pivot, in the joint's own object and in the connected body's object at rest.
    struct Link {
        Transform* own;
        Vector3 inOwn;
        Transform* other;
        Vector3 inOther;
    };
    std::vector<Link> links;
    /// How far apart the two ends of each pivot are now, metres.
    std::vector<float> Gaps() const {
        std::vector<float> g;
        for (const Link& l : links)
            g.push_back((l.own->TransformPoint(l.inOwn) - l.other->TransformPoint(l.inOther)).magnitude());
        return g;
    }
};

/// Hips with a spine and head above it and two arms on hinges, all kinematic, as an enemy stands.
Ragdoll MakeRagdoll(Vector3 at) {
    Ragdoll r;
    SceneObject* root = SceneObject::Create("Enemy");
    root->transform().SetPosition(at);
    auto limb = [&](const char* name, Transform* parent, Vector3 local, float radius, float height) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetParent(parent, false);
        o->transform().SetLocalPosition(local);
        auto* c = o->AddComponent<CapsuleCollider>();
        c->SetRadius(radius);
        c->SetHeight(height);
        auto* b = o->AddComponent<PhysicsBody>();
        b->SetIsKinematic(true);
        r.bodies.push_back(b);
        return o;
    };
    SceneObject* hips = limb("mixamorig:Hips", &root->transform(), {0, 1, 0}, 0.15f, 0.4f);
    SceneObject* spine = limb("Spine", &hips->transform(), {0, 0.45f, 0}, 0.15f, 0.5f);
    SceneObject* head = limb("Head", &spine->transform(), {0, 0.45f, 0}, 0.12f, 0.3f);
    SceneObject* left = limb("LeftArm", &spine->transform(), {-0.35f, 0.1f, 0}, 0.07f, 0.5f);
    SceneObject* right = limb("RightArm", &spine->transform(), {0.35f, 0.1f, 0}, 0.07f, 0.5f);
    r.hips = hips->GetComponent<PhysicsBody>();
    auto link = [&](SceneObject* o, SceneObject* to, Vector3 anchor) {
        Transform& t = o->transform();
        r.links.push_back(
            {&t, anchor, &to->transform(), to->transform().InverseTransformPoint(t.TransformPoint(anchor))});
    };
    auto character = [&](SceneObject* o, SceneObject* to, Vector3 anchor) {
        auto* j = o->AddComponent<CharacterJoint>();
        j->SetConnectedBody(Ref(to->GetComponent<PhysicsBody>()));
        j->SetAnchor(anchor);
        j->SetAxis({0, 1, 0});
        j->SetSwingAxis({1, 0, 0});
        link(o, to, anchor);
    };
    character(spine, hips, {0, -0.25f, 0});
    character(head, spine, {0, -0.2f, 0});
    auto hinge = [&](SceneObject* o, float side) {
        auto* j = o->AddComponent<HingeJoint>();
        j->SetConnectedBody(Ref(spine->GetComponent<PhysicsBody>()));
        j->SetAnchor({-side * 0.1f, 0, 0});
        j->SetAxis({0, 0, 1});
        j->SetUseLimits(true);
        j->SetMinLimit(-60);
        j->SetMaxLimit(60);
        link(o, spine, {-side * 0.1f, 0, 0});
    };
    hinge(left, -1);
    hinge(right, 1);
    return r;
}

/// The largest distance of any limb from the hips, metres.
float Spread(const Ragdoll& r) {
    float d = 0;
    for (PhysicsBody* b : r.bodies)
        d = std::max(d, (b->transform().position() - r.hips->transform().position()).magnitude());
    return d;
}

Vector3 Centre(const Ragdoll& r) {
    Vector3 c{};
    for (PhysicsBody* b : r.bodies) c += b->transform().position();
    return c / float(r.bodies.size());
}

/// Turns the standing (kinematic) ragdoll into a falling one and pushes its hips, as an enemy is
/// knocked out; returns the worst joint gap and the worst spread over the next 40 steps.
std::pair<float, float> Knock(Ragdoll& doll) {
    for (PhysicsBody* b : doll.bodies) {
        b->SetIsKinematic(false);
        b->SetUseGravity(true);
    }
    doll.hips->AddForce({4, 6, 0}, ForceMode::VelocityChange);
    float gap = 0, spread = 0;
    for (int i = 0; i < 40; ++i) {
        Steps();
        for (float g : doll.Gaps()) gap = std::max(gap, g);
        spread = std::max(spread, Spread(doll));
    }
    return {gap, spread};
}

TEST_F(PhysicsBodies, KnockedRagdollFliesAsOneBody) {
    Physics::SetGravity({0, -9.81f, 0});
    MakeBox("Ground", {0, -0.5f, 0}, {100, 1, 100});
    Ragdoll doll = MakeRagdoll({0, 0, 0});
    const float standingSpread = Spread(doll);
    Steps(10);
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 0u) << "joints between kinematic limbs are idle";
    EXPECT_EQ(doll.hips->transform().position(), (Vector3{0, 1, 0})) << "a standing ragdoll does not move";

    const Vector3 before = Centre(doll);
    const auto [gap, spread] = Knock(doll);
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 4u);
    EXPECT_LT(gap, 0.05f) << "a joint came apart";
    EXPECT_LT(spread, standingSpread + 0.1f) << "limbs left the body";
    // Only the hips were pushed; the whole doll went along.
    EXPECT_GT(Centre(doll).x - before.x, 0.3f);
    for (PhysicsBody* b : doll.bodies) {
        EXPECT_GT(b->transform().position().y, -0.1f);
        EXPECT_LT(b->velocity().magnitude(), 20.0f);
    }
}

TEST_F(PhysicsBodies, RagdollWithoutJointsFallsApart) {
    // The same knock with the joints switched off, which is what the test above rules out.
    Physics::SetGravity({0, -9.81f, 0});
    MakeBox("Ground", {0, -0.5f, 0}, {100, 1, 100});
    Ragdoll doll = MakeRagdoll({0, 0, 0});
    const float standingSpread = Spread(doll);
    for (PhysicsBody* b : doll.bodies)
        for (Joint* j : b->gameObject().GetComponents<Joint>()) j->SetEnabled(false);
    const auto [gap, spread] = Knock(doll);
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 0u);
    EXPECT_GT(gap, 0.3f);
    EXPECT_GT(spread, standingSpread + 0.5f);
}

// ---- a joint's placement ------------------------------------------------------------------------

// A door on a locked hinge to the world takes effect at the origin, unturned. Its body is then
// taken away, put 3 m up and turned, and brought back: the joint pulls it back to where it first
// took effect, unless a setting changed meanwhile (then the new pose is the placement).
struct ReplaceCase {
    const char* what;
    bool viaKinematic;   // made kinematic and dynamic again, instead of switched off and on
    bool changeSetting;  // a joint setting written while away
    bool back;           // ends at the first placement
};
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.what; }

class JointPlacement : public PhysicsBodies, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(JointPlacement, AJointTakingEffectAgainHoldsItsFirstPlacementUntilASettingChanges) {
    const ReplaceCase c = GetParam();
    PhysicsBody* door = FreeBody("Door");
    auto* hinge = door->gameObject().AddComponent<HingeJoint>();
    hinge->SetAnchor({1, 0, 0});
    hinge->SetAxis({0, 0, 1});
    hinge->SetUseLimits(true);
    hinge->SetMinLimit(0);
    hinge->SetMaxLimit(0);
    Steps(2);
    ASSERT_EQ(PhysicsWorld::Get().GetStats().joints, 1u);

    if (c.viaKinematic)
        door->SetIsKinematic(true);
    else
        door->SetEnabled(false);
    Steps();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 0u) << "idle while its only body is away";
    const Quaternion turned = Quaternion::AngleAxis(30, {0, 0, 1});
    door->transform().SetPosition({0, 3, 0});
    door->transform().SetRotation(turned);
    if (c.changeSetting) hinge->SetMaxLimit(0);
    if (c.viaKinematic)
        door->SetIsKinematic(false);
    else
        door->SetEnabled(true);
    Steps(100);
    ASSERT_EQ(PhysicsWorld::Get().GetStats().joints, 1u);
    const Vector3 pivot = door->transform().TransformPoint({1, 0, 0});
    const Quaternion at = door->transform().rotation();
    if (c.back) {
        EXPECT_LT((pivot - Vector3{1, 0, 0}).magnitude(), 0.05f);
        EXPECT_LT(Quaternion::Angle(at, Quaternion::identity()), 2.0f);
    } else {
        EXPECT_LT((pivot - (Vector3{0, 3, 0} + turned * Vector3{1, 0, 0})).magnitude(), 0.05f);
        EXPECT_LT(Quaternion::Angle(at, turned), 2.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(PhysicsBodies, JointPlacement,
                         ::testing::Values(ReplaceCase{"switched off and on", false, false, true},
                                           ReplaceCase{"kinematic and dynamic again", true, false, true},
                                           ReplaceCase{"a setting written meanwhile", false, true, false}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(PhysicsBodies, AJointFollowsTheBodiesOnItsOwnObjectAsTheyComeAndGo) {
    SceneObject* o = SceneObject::Create("Lamp");
    o->AddComponent<SphereCollider>()->SetRadius(0.2f);
    o->AddComponent<HingeJoint>()->SetAxis({0, 0, 1});
    Steps();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 0u) << "no body on its object: idle";
    auto* first = o->AddComponent<PhysicsBody>();
    Steps();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 1u);
    DestroyImmediate(first);
    Steps();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 0u) << "its body gone";
    o->AddComponent<PhysicsBody>();
    Steps();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 1u) << "a new body on its object takes over";
}

// ---- islands that fall below the world -----------------------------------------------------------

/// Knocks the ragdoll standing on a 4 m ground off its edge and steps until `steps` have passed.
Ragdoll KnockOffTheTrack(int steps) {
    Physics::SetGravity({0, -9.81f, 0});
    MakeBox("Ground", {0, -0.5f, 0}, {4, 1, 4});
    Ragdoll doll = MakeRagdoll({0, 0, 0});
    Steps();
    for (PhysicsBody* b : doll.bodies) {
        b->SetIsKinematic(false);
        b->SetUseGravity(true);
    }
    doll.hips->AddForce({30, 5, 0}, ForceMode::VelocityChange);
    Steps(steps);
    return doll;
}

TEST_F(PhysicsBodies, RagdollFallenBelowEverythingSleepsAndStaysPut) {
    Ragdoll doll = KnockOffTheTrack(250);  // 5 s: about 120 m of free fall
    for (PhysicsBody* b : doll.bodies) {
        EXPECT_TRUE(b->IsSleeping()) << b->name();
        EXPECT_LT(b->transform().position().y, -51.0f) << b->name() << " sleeps before 50 m below the ground";
        EXPECT_EQ(b->velocity(), Vector3{}) << b->name();
    }
    const float y = doll.hips->transform().position().y;
    Steps(50);
    EXPECT_EQ(doll.hips->transform().position().y, y) << "a sleeping island is not simulated";
    for (float g : doll.Gaps()) EXPECT_LT(g, 0.05f) << "the doll came apart on the way down";

    // Thrown up again it wakes as a whole; pushed down it would go straight back to sleep.
    doll.hips->AddForce({0, 20, 0}, ForceMode::VelocityChange);
    Steps(5);
    for (PhysicsBody* b : doll.bodies) EXPECT_FALSE(b->IsSleeping()) << b->name();
    EXPECT_GT(doll.hips->transform().position().y, y);
}

// Something below the track that the falling doll can still reach keeps it awake until it
// arrives: a static catcher, a kinematic one, a trigger.
struct Catcher {
    const char* name;
    bool trigger;
    BodyKind kind;
    const char* event;
};
class FallingRagdollCatchers : public PhysicsFixture, public ::testing::WithParamInterface<Catcher> {};

TEST_P(FallingRagdollCatchers, ReachesWhatLiesBelowIt) {
    const Catcher& c = GetParam();
    // Beyond the depth at which a fall below the track alone would end.
    MakeBox("Catcher", {0, -60, 0}, {400, 1, 400}, c.trigger, c.kind);
    Ragdoll doll = KnockOffTheTrack(250);
    const std::string needle = std::string("Catcher ") + c.event + " ";
    bool met = false;
    for (const std::string& line : g_log) met = met || line.rfind(needle, 0) == 0;
    EXPECT_TRUE(met) << "no '" << needle << "' in the log";
    if (c.trigger) {
        EXPECT_LT(doll.hips->transform().position().y, -61.0f) << "a trigger does not hold";
    } else {
        EXPECT_GT(doll.hips->transform().position().y, -61.0f) << "fell through the catcher";
    }
}
INSTANTIATE_TEST_SUITE_P(Catchers, FallingRagdollCatchers,
                         ::testing::Values(Catcher{"Static", false, BodyKind::None, "collision+"},
                                           Catcher{"Kinematic", false, BodyKind::Kinematic, "collision+"},
                                           Catcher{"Trigger", true, BodyKind::None, "trigger+"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsBodies, FallingRagdollReachesASwarmHeldBelowTheTrack) {
    // A swarm's spheres, kept in their body's own space, are a catcher like any other: the doll
    // stays awake until it has fallen through their row.
    SceneObject* net = SceneObject::Create("Net");
    net->transform().SetPosition({0, -60, 0});
    net->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    for (int i = 0; i < 24; ++i) {
        SceneObject* knot = SceneObject::Create("Knot");
        knot->transform().SetParent(&net->transform(), false);
        knot->transform().SetLocalPosition({float(i) * 8, 0, 0});
        auto* sphere = knot->AddComponent<SphereCollider>();
        sphere->SetRadius(6);
        sphere->SetIsTrigger(true);
        knot->AddComponent<ContactLog>();
    }
    Ragdoll doll = KnockOffTheTrack(250);
    bool met = false;
    for (const std::string& line : g_log) met = met || line.rfind("Knot trigger+ ", 0) == 0;
    EXPECT_TRUE(met) << "the doll went to sleep above the net";
    EXPECT_LT(doll.hips->transform().position().y, -66.0f);
}

}  // namespace
