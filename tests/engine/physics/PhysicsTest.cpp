/*
 * Runs whole scenes through the physics engine: clones built from JSON templates, a busy scene
 * simulated twice, an engine reset and the fixed time step. Objects come from the shared Make
 * helpers or a template, the steps advance them, and listeners write what they hear into the
 * global g_log. That log is shared by everything in a test, so a test that compares it exactly
 * after an earlier phase clears it first. After an engine reset the physics components are
 * registered again before new objects are made.
 */
#include <nlohmann/json.hpp>

#include <cstring>

#include "PhysicsSupport.h"
#include "assets/Template.h"
#include "base/Log.h"

using namespace physics_test;

namespace {

class PhysicsScenes : public PhysicsFixture {
protected:
    // The base fixture is set up first, then the listener type is added, since the template data
    // names "ContactLog" as a component and Template::Build has to find it by that name.
    void SetUp() override {
        PhysicsFixture::SetUp();
        RegisterComponent<ContactLog>();
    }
};

// ---- templates ------------------------------------------------------------------------------------

const char* kEnemy = R"({
  "name": "Enemy", "tag": "Enemy", "layer": "Enemy",
  "components": [
    {"type": "PhysicsBody", "fields": {"mass": 3, "isKinematic": true, "useGravity": false, "constraints": 112}},
    {"type": "BoxCollider", "fields": {"size": [1, 2, 1], "center": [0, 1, 0], "isTrigger": true}},
    {"type": "SphereCollider", "enabled": false, "fields": {"radius": 0.25}},
    {"type": "ContactLog"}
  ],
  "children": [
    {"name": "mixamorig:Hips", "position": [0, 1, 0], "components": [
      {"type": "PhysicsBody", "fields": {"isKinematic": true, "drag": 0.5}},
      {"type": "CapsuleCollider", "fields": {"radius": 0.2, "height": 1.5, "direction": 2}},
      {"type": "CharacterJoint", "fields": {"connectedBody": {"ref": ""}, "anchor": [0, 0.5, 0], "swing1Limit": 30}},
      {"type": "HingeJoint", "fields": {"useLimits": true, "minLimit": -10, "maxLimit": 45, "axis": [0, 0, 1]}}
    ]}
  ]
})";

TEST_F(PhysicsScenes, TemplatesLoadFromDataAndCloneWithTheirPhysics) {
    LogCapture capture;
    SceneObject* proto = Template::Build(nlohmann::json::parse(kEnemy), "test:Enemy");
    ASSERT_NE(proto, nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty capture.
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u) << capture.Entries().front().text;
    // A template is never simulated.
    Steps();
    EXPECT_TRUE(PhysicsWorld::Instance() == nullptr || PhysicsWorld::Get().GetStats().colliders == 0u);

    SceneObject* one = Instantiate(*proto, Vector3{0, 0, 0}, Quaternion::identity());
    // The clones stand 20 m apart, so neither touches the other and a box placed at one of them
    // cannot be reported by both.
    SceneObject* two = Instantiate(*proto, Vector3{20, 0, 0}, Quaternion::identity());
    for (SceneObject* e : {one, two}) {
        auto* body = e->GetComponent<PhysicsBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->mass(), 3.0f);
        EXPECT_TRUE(body->isKinematic());
        EXPECT_FALSE(body->useGravity());
        // The data gives constraints as the number 112; here it must read back as a frozen
        // rotation.
        EXPECT_TRUE(body->freezeRotation());
        auto* box = e->GetComponent<BoxCollider>();
        EXPECT_EQ(box->size(), (Vector3{1, 2, 1}));
        EXPECT_EQ(box->center(), (Vector3{0, 1, 0}));
        EXPECT_TRUE(box->isTrigger());
        EXPECT_FALSE(e->GetComponent<SphereCollider>()->enabled());
        EXPECT_EQ(e->GetComponent<SphereCollider>()->radius(), 0.25f);
        SceneObject& hips = e->transform().GetChild(0)->gameObject();
        EXPECT_EQ(hips.name(), "mixamorig:Hips");
        EXPECT_EQ(hips.GetComponent<PhysicsBody>()->drag(), 0.5f);
        auto* capsule = hips.GetComponent<CapsuleCollider>();
        EXPECT_EQ(capsule->direction(), 2);
        EXPECT_EQ(capsule->height(), 1.5f);
        auto* cj = hips.GetComponent<CharacterJoint>();
        // The reference inside the template now names the clone's own body.
        EXPECT_TRUE(cj->connectedBody() == Ref<PhysicsBody>(body));
        EXPECT_EQ(cj->anchor(), (Vector3{0, 0.5f, 0}));
        EXPECT_EQ(cj->swing1Limit(), 30.0f);
        auto* hj = hips.GetComponent<HingeJoint>();
        EXPECT_TRUE(hj->useLimits());
        EXPECT_EQ(hj->maxLimit(), 45.0f);
        EXPECT_EQ(hj->axis(), (Vector3{0, 0, 1}));
        // The hinge's data names no connected body, so the clone's reference stays empty, unlike
        // the character joint's.
        EXPECT_TRUE(hj->connectedBody().IsEmpty());
    }
    Steps();
    EXPECT_EQ(PhysicsWorld::Get().GetStats().colliders, 4u);  // two boxes, two capsules; spheres disabled
    EXPECT_EQ(PhysicsWorld::Get().GetStats().bodies, 4u);
    EXPECT_EQ(PhysicsWorld::Get().GetStats().joints, 0u);  // both ends kinematic
    // Each clone's kinematic hips stand inside its own kinematic trigger, which belongs to another
    // body: a trigger contact (the hips have no receiver of their own).
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enemy(Clone) trigger+ mixamorig:Hips",
                                               "Enemy(Clone) trigger+ mixamorig:Hips"}));
    // Cleared so that the next comparison holds only what the new box causes.
    g_log.clear();

    // The clone's trigger works where the clone stands, and only there.
    MakeBox("Fist", {20, 1, 0}, {0.3f, 0.3f, 0.3f});
    // The fist overlaps the trigger box, which spans y 0 to 2 around x = 20, and also the solid
    // capsule of the hips at y = 1. Only the trigger pair reports, once to each side, because a
    // solid static box and a solid kinematic collider raise no event.
    Steps();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enemy(Clone) trigger+ Fist", "Fist trigger+ Enemy(Clone)"}));
    EXPECT_EQ(two->GetComponent<ContactLog>()->name(), "Enemy(Clone)");
    EXPECT_TRUE(one->GetComponent<Collider>()->attachedBody() == one->GetComponent<PhysicsBody>());
    DestroyImmediate(proto);
}

TEST_F(PhysicsScenes, BadFieldsInDataAreReported) {
    LogCapture capture;
    SceneObject* proto = Template::Build(nlohmann::json::parse(R"({"name": "X", "components": [
            {"type": "BoxCollider", "fields": {"sise": [1, 1, 1]}},
            {"type": "SphereCollider", "fields": {"radius": "big"}}]})"),
                                         "test:X");
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(capture.HasPart(LogLevel::Error, "unknown field 'sise'"));
    EXPECT_TRUE(capture.HasPart(LogLevel::Error, "radius"));
    // A value of the wrong type is reported and skipped: the component is still added and its
    // radius stays 0.5.
    EXPECT_EQ(proto->GetComponent<SphereCollider>()->radius(), 0.5f);
    DestroyImmediate(proto);
}

// ---- determinism ----------------------------------------------------------------------------------

struct Outcome {
    // Ten floats for each body: position (3), rotation (4), velocity (3), crates first and then
    // links. 12 crates and 4 links give 160.
    std::vector<float> numbers;
    std::vector<std::string> events;
};

/// A bit of everything: a pile of crates, a knocked-over ragdoll chain, a swarm through gates.
Outcome RunScene() {
    Physics::SetGravity({0, -9.81f, 0});
    MakeBox("Ground", {0, -0.5f, 0}, {60, 1, 60});
    std::vector<PhysicsBody*> bodies;
    // Three columns and four layers. Crate7 is in column 7 % 3 = 1 and layer 7 / 3 = 2, at x =
    // 0.6, y = 2.6. Columns are 0.6 apart but crates are 1 wide, so neighbours start overlapped
    // and the solver has to push them apart.
    for (int i = 0; i < 12; ++i) {
        SceneObject* crate =
            MakeBox("Crate" + std::to_string(i), {float(i % 3) * 0.6f, 0.5f + float(i / 3) * 1.05f, 3},
                    {1, 1, 1}, false, BodyKind::Dynamic);
        auto* b = crate->GetComponent<PhysicsBody>();
        b->SetUseGravity(true);
        bodies.push_back(b);
    }
    PhysicsBody* previous = nullptr;
    // Links stand 0.5 apart, each jointed to the one below. The anchor at -0.25 is halfway down:
    // for Link1 at y = 1.5 it lies at 1.25, midway to Link0 at y = 1. The first link has no
    // predecessor and gets no joint.
    for (int i = 0; i < 4; ++i) {
        SceneObject* link =
            MakeSphere("Link" + std::to_string(i), {-5, 1 + i * 0.5f, 0}, 0.2f, false, BodyKind::Dynamic);
        auto* b = link->GetComponent<PhysicsBody>();
        b->SetUseGravity(true);
        if (previous) {
            auto* j = link->AddComponent<CharacterJoint>();
            j->SetConnectedBody(Ref(previous));
            j->SetAnchor({0, -0.25f, 0});
        }
        previous = b;
        bodies.push_back(b);
    }
    // Crate0 and the topmost link get the starting pushes; after the loop, previous is the last
    // link made.
    bodies.front()->AddForce({3, 2, 0}, ForceMode::VelocityChange);
    previous->AddForce({2, 0, 1}, ForceMode::Impulse);
    SceneObject* swarm = SceneObject::Create("Swarm");
    swarm->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    // Six columns from x = 8 to 9.5 and five rows from y = 0.5 to 1.7, all within the gates' 4 by
    // 4 opening around (9, 1).
    for (int i = 0; i < 30; ++i) {
        SceneObject* fist = MakeSphere("Fist" + std::to_string(i), {}, 0.15f);
        fist->transform().SetParent(&swarm->transform(), false);
        fist->transform().SetLocalPosition({float(i % 6) * 0.3f + 8, 0.5f + float(i / 6) * 0.3f, 0});
    }
    for (int g = 0; g < 3; ++g) MakeBox("Gate" + std::to_string(g), {9, 1, 3.0f + g * 3}, {4, 4, 0.3f}, true);
    // 120 moves of 0.1 carry the swarm 12 m along z, past the last gate at z = 9, so every fist
    // enters and leaves all three gates.
    for (int frame = 0; frame < 120; ++frame) {
        swarm->transform().Translate({0, 0, 0.1f}, Space::World);
        Steps();
    }
    Outcome out;
    for (PhysicsBody* b : bodies) {
        const Vector3 p = b->transform().position();
        const Quaternion q = b->transform().rotation();
        const Vector3 v = b->velocity();
        out.numbers.insert(out.numbers.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z});
    }
    out.events = g_log;
    return out;
}

TEST_F(PhysicsScenes, IdenticalRunsGiveIdenticalPositionsAndEvents) {
    const Outcome first = RunScene();
    Engine::Reset();
    RegisterPhysicsComponents();
    // The reset does not own this log; left uncleared, the second outcome would begin with the
    // first run's events.
    g_log.clear();
    const Outcome second = RunScene();
    // Must stop the test on a mismatch, since memcmp below reads the first run's length from both
    // arrays.
    ASSERT_EQ(first.numbers.size(), second.numbers.size());
    // Bit for bit, not approximately.
    EXPECT_EQ(std::memcmp(first.numbers.data(), second.numbers.data(), first.numbers.size() * sizeof(float)),
              0);
    EXPECT_EQ(first.events, second.events);
    EXPECT_GT(first.events.size(), 100u);  // gates, crates and links all reported
    // The pile and the chain really moved, so the comparison covers simulated motion.
    EXPECT_GT(std::fabs(first.numbers[0] - 0.0f), 0.01f);
}

// ---- application reset ----------------------------------------------------------------------------

TEST_F(PhysicsScenes, ResetStartsAFreshWorldWithDefaultSettings) {
    // Gravity and the layer pair are moved off their defaults so that the checks after the reset
    // can tell whether they were restored.
    Physics::SetGravity({0, 1, 0});
    Physics::IgnoreLayerCollision(8, 0);
    MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    MakeSphere("Fist", {0, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    Steps();
    EXPECT_NE(PhysicsWorld::Instance(), nullptr);

    Engine::Reset();
    RegisterPhysicsComponents();
    g_log.clear();
    EXPECT_EQ(PhysicsWorld::Instance(), nullptr);
    EXPECT_EQ(Physics::gravity(), (Vector3{0, -9.81f, 0}));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 0));
    // The new world hooks itself into the frame loop again.
    MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    MakeSphere("Fist", {0, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    Steps();
    // An exact match: one enter for each side, with nothing carried over from the first world.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Gate trigger+ Fist", "Fist trigger+ Gate"}));
}

// At 1 m/s the distance travelled equals the time simulated. The first frame runs two steps (x =
// 0.04) and carries 0.01 s over; the next frame's 0.01 s completes a third step (0.06); the manual
// step adds its full 0.5 (0.56).
TEST_F(PhysicsScenes, StepsFollowTheFixedTimeStep) {
    PhysicsBody* b = MakeSphere("Ball", {}, 0.5f, false, BodyKind::Dynamic)->GetComponent<PhysicsBody>();
    b->SetVelocity({1, 0, 0});
    Engine::Frame(0.05);  // two steps of 0.02 fit
    EXPECT_NEAR(b->transform().position().x, 0.04f, 1e-5f);
    Engine::Frame(0.01);  // 0.06 of game time: the third step is due
    EXPECT_NEAR(b->transform().position().x, 0.06f, 1e-5f);
    Physics::Simulate(0.5f);  // a manual step of any length
    EXPECT_NEAR(b->transform().position().x, 0.56f, 1e-5f);
}

}  // namespace
