// A kinematic body with many colliders (a swarm) keeps them in its own space, and colliders whose
// transforms did not change skip the sync: these tests move, turn, scale, sweep and rearrange
// swarms and sleeping bodies and check that contacts, ray casts and pushes follow what the
// transforms say now.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PhysicsSupport.h"

namespace physics_test {
namespace {

class PhysicsSwarm : public PhysicsFixture {};

struct Gate : Behaviour {
    std::vector<std::string> log;  // "+name" / "-name" in the order told
    void OnTriggerEnter(Collider& other) override { log.push_back("+" + other.name()); }
    void OnTriggerExit(Collider& other) override { log.push_back("-" + other.name()); }
};

/// A swarm of `n` fists in a row along x (0.5 m apart, centred), each fist's sphere on a child
/// of the fist, under an optional holder transform.
struct Swarm {
    SceneObject* root;
    std::vector<SceneObject*> fists;   // the fists (moved inside the swarm)
    std::vector<SceneObject*> models;  // their collider objects, named "M<i>"

    explicit Swarm(int n, bool trigger = true, Transform* holder = nullptr) {
        root = SceneObject::Create("Swarm");
        if (holder) root->transform().SetParent(holder, false);
        root->AddComponent<PhysicsBody>()->SetIsKinematic(true);
        for (int i = 0; i < n; ++i) {
            SceneObject* fist = SceneObject::Create("Fist" + std::to_string(i));
            fist->transform().SetParent(&root->transform(), false);
            fist->transform().SetLocalPosition({(float(i) - float(n - 1) / 2) * 0.5f, 0, 0});
            SceneObject* model = SceneObject::Create("M" + std::to_string(i));
            model->transform().SetParent(&fist->transform(), false);
            auto* c = model->AddComponent<SphereCollider>();
            c->SetRadius(0.1f);
            c->SetIsTrigger(trigger);
            fists.push_back(fist);
            models.push_back(model);
        }
    }
};

Gate* MakeGate(const std::string& name, Vector3 at, Vector3 size) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    auto* box = o->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(true);
    return o->AddComponent<Gate>();
}

TEST_F(PhysicsSwarm, FistMovedInsideAStillSwarmEntersAndLeavesAGate) {
    Swarm s(20);
    Gate* gate = MakeGate("Gate", {0, 0, 2}, {1, 1, 0.5f});  // covers no fist at first
    Steps(3);
    EXPECT_TRUE(gate->log.empty());
    s.fists[10]->transform().SetLocalPosition({0, 0, 2});  // into the gate, by its local position
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M10"}));
    Steps(3);
    s.models[10]->transform().SetLocalPosition({0, 0, 1});  // its collider's own object moves out
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M10", "-M10"}));
    s.models[3]->GetComponent<SphereCollider>()->SetCenter(
        {-s.fists[3]->transform().localPosition().x, 0, 2});
    Steps();
    EXPECT_EQ(gate->log.back(), "+M3") << "a new centre counts as a move";
}

TEST_F(PhysicsSwarm, EveryWayOfMovingAFistIsSeen) {
    // A still swarm's colliders are looked at again only when one of their transforms changed:
    // each way the transform API moves a fist must count. The fist's collider object sits at
    // `modelAt` on the fist from the start; only the fist moves, and its collider ends up in a
    // gate at z = 2.
    struct Case {
        const char* how;
        Vector3 modelAt;
        void (*move)(Transform& fist);
    };
    const Case cases[] = {
        {"local position",
         {0, 0, 0},
         [](Transform& f) {
             f.SetLocalPosition({0, 0, 2});
         }},
        {"world position",
         {0, 0, 0},
         [](Transform& f) {
             f.SetPosition({0, 0, 2});
         }},
        {"translate",
         {0, 0, 0},
         [](Transform& f) {
             f.Translate({0, 0, 2}, Space::World);
         }},
        {"turn",
         {0, 0, -2},
         [](Transform& f) {
             f.Rotate({0, 180, 0}, Space::Self);
         }},
        {"turn in world axes",
         {0, 0, -2},
         [](Transform& f) {
             f.Rotate({0, 180, 0}, Space::World);
         }},
        {"local rotation",
         {0, 0, -2},
         [](Transform& f) {
             f.SetLocalEulerAngles({0, 180, 0});
         }},
        {"local scale",
         {0, 0, 1},
         [](Transform& f) {
             f.SetLocalScale({2, 2, 2});
         }},
        {"new parent",
         {0, 0, 0},
         [](Transform& f) {
             SceneObject* holder = SceneObject::Create("Holder");
             holder->transform().SetParent(f.parent(), false);
             holder->transform().SetLocalPosition({0, 0, 2});
             f.SetParent(&holder->transform(), false);
         }},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        RegisterPhysicsComponents();
        Swarm s(20);
        s.fists[4]->transform().SetLocalPosition({0, 0, 0});
        s.models[4]->transform().SetLocalPosition(c.modelAt);
        Gate* gate = MakeGate("Gate", {0, 0, 2}, {0.6f, 0.6f, 0.6f});
        Steps(2);
        ASSERT_TRUE(gate->log.empty()) << c.how;
        c.move(s.fists[4]->transform());
        ASSERT_LT((s.models[4]->transform().position() - Vector3{0, 0, 2}).magnitude(), 1e-4f) << c.how;
        Steps();
        EXPECT_EQ(gate->log, (std::vector<std::string>{"+M4"})) << c.how;
    }
}

TEST_F(PhysicsSwarm, QuietFistIsLookedAtAgainForEveryChangeOfItsOwn) {
    // A fist of a still swarm that met nothing new for a few steps is skipped by the sync until
    // something about that fist changes: each change below must still reach the contacts. M4 sits
    // just in front of a gate (or inside it) for several steps before the change.
    struct Case {
        const char* what;
        float startZ;  // the fist's z in the swarm
        void (*change)(Swarm& s);
        std::vector<std::string> log;  // the gate's after the change and a few steps
        bool othersMeet = true;        // the other fists can still meet the gate
    };
    const Case cases[] = {
        {"a larger radius",
         1.45f,
         [](Swarm& s) { s.models[4]->GetComponent<SphereCollider>()->SetRadius(0.4f); },
         {"+M4"}},
        {"a new centre",
         1.45f,
         [](Swarm& s) {
             s.models[4]->GetComponent<SphereCollider>()->SetCenter({0, 0, 0.55f});
         },
         {"+M4"}},
        {"moved out, once",
         2.0f,
         [](Swarm& s) {
             s.fists[4]->transform().SetLocalPosition({0, 0, 0});
         },
         {"+M4", "-M4"}},
        {"disabled inside (cut short, no exit)",
         2.0f,
         [](Swarm& s) { s.models[4]->GetComponent<SphereCollider>()->SetEnabled(false); },
         {"+M4"}},
        {"disabled and enabled again",
         2.0f,
         [](Swarm& s) {
             auto* c = s.models[4]->GetComponent<SphereCollider>();
             c->SetEnabled(false);
             Steps(3);
             c->SetEnabled(true);
         },
         {"+M4", "+M4"}},
        {"left and came back",
         2.0f,
         [](Swarm& s) {
             s.fists[4]->transform().SetLocalPosition({0, 0, 0});
             Steps(3);
             s.fists[4]->transform().SetLocalPosition({0, 0, 2});
         },
         {"+M4", "-M4", "+M4"}},
        {"destroyed inside", 2.0f, [](Swarm& s) { DestroyImmediate(s.models[4]); }, {"+M4"}},
        {"disabled inside, a new fist taking its registration's place at once",
         2.0f,
         [](Swarm& s) {
             s.models[4]->GetComponent<SphereCollider>()->SetEnabled(false);
             SceneObject* n = SceneObject::Create("N");
             n->transform().SetParent(&s.root->transform(), false);
             n->transform().SetLocalPosition({0, 0, 2});
             n->AddComponent<SphereCollider>()->SetRadius(0.1f);
             n->GetComponent<SphereCollider>()->SetIsTrigger(true);
         },
         {"+M4", "+N"}},
        {"no longer a trigger",
         1.45f,
         [](Swarm& s) {
             auto* c = s.models[4]->GetComponent<SphereCollider>();
             c->SetIsTrigger(false);
             c->SetRadius(0.4f);
         },
         {"+M4"}},
        {"the swarm's body removed",
         2.0f,
         // Static triggers now, which meet no static trigger.
         [](Swarm& s) { DestroyImmediate(s.root->GetComponent<PhysicsBody>()); },
         {"+M4", "-M4"},
         false},
        {"the swarm turned dynamic",
         2.0f,
         [](Swarm& s) {
             auto* b = s.root->GetComponent<PhysicsBody>();
             b->SetUseGravity(false);
             b->SetIsKinematic(false);
         },
         {"+M4"}},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        RegisterPhysicsComponents();
        Swarm s(20);
        s.fists[4]->transform().SetLocalPosition({0, 0, c.startZ});
        Gate* gate = MakeGate("Gate", {0, 0, 2}, {0.6f, 0.6f, 0.6f});
        Steps(4);
        c.change(s);
        Steps(4);
        EXPECT_EQ(gate->log, c.log) << c.what;
        if (!c.othersMeet) continue;
        // The other fists keep meeting what is there.
        s.fists[5]->transform().SetLocalPosition({0, 0, 2});
        Steps();
        ASSERT_FALSE(gate->log.empty()) << c.what;
        EXPECT_EQ(gate->log.back(), "+M5") << c.what;
    }
}

TEST_F(PhysicsSwarm, TurnedAndScaledSwarmMeetsGatesWhereItsFistsAreInTheWorld) {
    // The swarm under a turned, evenly scaled holder, turned itself: each fist's world place is
    // worked out here from the transforms, and exactly the gates around those places hear of it.
    SceneObject* holder = SceneObject::Create("Holder");
    holder->transform().SetPosition({3, 1, -2});
    holder->transform().SetRotation(Quaternion::Euler({0, 90, 0}));
    holder->transform().SetLocalScale({2, 2, 2});
    Swarm s(16, true, &holder->transform());
    s.root->transform().SetLocalRotation(Quaternion::Euler({0, 0, 30}));
    std::vector<Gate*> gates;
    for (int i = 0; i < 16; i += 3) {
        const Vector3 at = s.models[std::size_t(i)]->transform().position();
        gates.push_back(MakeGate("G" + std::to_string(i), at, {0.3f, 0.3f, 0.3f}));
    }
    Steps();
    for (std::size_t g = 0; g < gates.size(); ++g)
        EXPECT_EQ(gates[g]->log, (std::vector<std::string>{"+M" + std::to_string(g * 3)})) << "gate " << g;
    // Turning the holder a quarter turn more carries every fist away from its gate.
    holder->transform().SetRotation(Quaternion::Euler({0, 180, 0}));
    Steps();
    for (std::size_t g = 0; g < gates.size(); ++g) {
        ASSERT_EQ(gates[g]->log.size(), 2u) << "gate " << g;
        EXPECT_EQ(gates[g]->log[1], "-M" + std::to_string(g * 3));
    }
}

TEST_F(PhysicsSwarm, SwarmUnderAStretchedHolderStillMeetsItsGates) {
    // An uneven scale above the body: the swarm's space is not a rigid one and the colliders are
    // kept in world space instead; the contacts are the same.
    SceneObject* holder = SceneObject::Create("Holder");
    holder->transform().SetLocalScale({3, 1, 1});
    Swarm s(16, true, &holder->transform());
    Gate* gate = MakeGate("Gate", s.models[15]->transform().position(), {0.2f, 0.2f, 0.2f});
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M15"}));
    holder->transform().SetLocalScale({1, 1, 1});  // now rigid: M15 is elsewhere
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M15", "-M15"}));
}

TEST_F(PhysicsSwarm, RaycastHitsTheFistWhereTheSwarmIsNow) {
    Swarm s(20, false);
    Steps();
    s.root->transform().SetPosition({0, 0, 5});
    s.root->transform().SetRotation(Quaternion::Euler({0, 90, 0}));  // the row now runs along z
    Steps();
    const Vector3 target = s.models[2]->transform().position();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(target + Vector3{0, 5, 0}, {0, -1, 0}, hit, 10, ~0, true));
    EXPECT_EQ(hit.collider->name(), "M2");
    EXPECT_NEAR(hit.point.y, target.y + 0.1f, 1e-3f);
    // Where the row used to lie there is nothing any more.
    EXPECT_FALSE(Physics::Raycast({-4.75f, 5, 0}, {0, -1, 0}, hit, 10, ~0, true));
}

TEST_F(PhysicsSwarm, RaycastHeedsAFistsLayerAsItIsNow) {
    // A still swarm's fists are not visited by the sync, so their layer is the one their object
    // has when a query reaches them, even right after a step in which they met a gate.
    Swarm s(20);
    MakeGate("Gate", s.models[2]->transform().position(), {0.3f, 0.3f, 0.3f})->gameObject().SetLayer(3);
    Steps(3);
    const Vector3 above = s.models[2]->transform().position() + Vector3{0, 5, 0};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(above, {0, -1, 0}, hit, 10, Physics::kDefaultRaycastLayers, true));
    EXPECT_EQ(hit.collider->name(), "Gate") << "the gate's box is met first";
    const int notTheGate = ~(1 << 3);
    ASSERT_TRUE(Physics::Raycast(above, {0, -1, 0}, hit, 10, notTheGate, true));
    EXPECT_EQ(hit.collider->name(), "M2");
    s.models[2]->SetLayer(2);  // "Ignore Raycast"
    EXPECT_FALSE(
        Physics::Raycast(above, {0, -1, 0}, hit, 10, notTheGate & Physics::kDefaultRaycastLayers, true));
    ASSERT_TRUE(Physics::Raycast(above, {0, -1, 0}, hit, 10, 1 << 2, true));
    EXPECT_EQ(hit.collider->name(), "M2");
}

TEST_F(PhysicsSwarm, ReparentedFistLeavesTheSwarmAndAFistsLayerIsHeeded) {
    Swarm s(20);
    Gate* gate = MakeGate("Gate", {0, 0, 0}, {12, 1, 1});  // around the whole row
    Steps();
    EXPECT_EQ(gate->log.size(), 20u);
    // Taken out of the swarm (no body above it any more: a static trigger meets no static one),
    // the fist's contact ends.
    s.fists[0]->transform().SetParent(nullptr, true);
    Steps();
    EXPECT_EQ(gate->log.back(), "-M0");
    EXPECT_EQ(s.models[0]->GetComponent<Collider>()->attachedBody(), nullptr);
    // A fist put on a layer the gate's ignores stops meeting it.
    Physics::IgnoreLayerCollision(0, 5, true);
    s.models[7]->SetLayer(5);
    Steps();
    EXPECT_EQ(gate->log.back(), "-M7");
    s.models[7]->SetLayer(0);
    Steps();
    EXPECT_EQ(gate->log.back(), "+M7");
}

// ---- a swarm's spheres against boxes --------------------------------------------------------------

struct BoxCase {
    const char* what;
    bool fistTrigger;
    bool boxTrigger;
    BodyKind boxBody;
    bool told;  // trigger events on both sides
};

class SwarmAgainstBoxes : public PhysicsSwarm, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SwarmAgainstBoxes, FistsMeetEveryKindOfBoxByTheEngineRules) {
    // The swarm's spheres against a box of every kind it may meet: those pairs with a trigger on
    // either side report trigger events as the fists pass in and out, fist by fist, on both
    // sides; a solid fist never meets a solid box that is static or kinematic.
    const BoxCase& c = GetParam();
    Swarm s(20, c.fistTrigger);
    s.models[0]->AddComponent<ContactLog>();
    SceneObject* box = MakeBox("Box", {0, 0, 1}, {12, 1, 0.4f}, c.boxTrigger, c.boxBody);
    box->AddComponent<ContactLog>();
    Gate* gate = box->AddComponent<Gate>();
    Steps();
    EXPECT_TRUE(gate->log.empty()) << c.what;
    // The swarm steps through the box, 0.2 m a step.
    for (int i = 0; i < 12; ++i) {
        s.root->transform().SetPosition({0, 0, 0.2f * float(i + 1)});
        Steps();
    }
    if (!c.told) {
        EXPECT_TRUE(gate->log.empty()) << c.what << ": " << gate->log.front();
        EXPECT_TRUE(g_log.empty()) << c.what;
        return;
    }
    ASSERT_EQ(gate->log.size(), 40u) << c.what;
    std::vector<std::string> entered(gate->log.begin(), gate->log.begin() + 20);
    std::vector<std::string> left(gate->log.begin() + 20, gate->log.end());
    std::sort(entered.begin(), entered.end());
    std::sort(left.begin(), left.end());
    std::vector<std::string> in, out;
    for (int i = 0; i < 20; ++i) in.push_back("+M" + std::to_string(i)), out.push_back("-M" + std::to_string(i));
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    EXPECT_EQ(entered, in) << c.what << ": every fist enters once before any leaves";
    EXPECT_EQ(left, out) << c.what;
    // The fist's own side is told too.
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "M0 trigger+ Box"), g_log.end()) << c.what;
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "M0 trigger- Box"), g_log.end()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SwarmAgainstBoxes,
    ::testing::Values(BoxCase{"trigger fists, static trigger box", true, true, BodyKind::None, true},
                      BoxCase{"solid fists, static trigger box", false, true, BodyKind::None, true},
                      BoxCase{"trigger fists, static solid box", true, false, BodyKind::None, true},
                      BoxCase{"trigger fists, kinematic trigger box", true, true, BodyKind::Kinematic, true},
                      BoxCase{"trigger fists, kinematic solid box", true, false, BodyKind::Kinematic, true},
                      BoxCase{"solid fists, kinematic trigger box", false, true, BodyKind::Kinematic, true},
                      BoxCase{"solid fists, static solid box", false, false, BodyKind::None, false},
                      BoxCase{"solid fists, kinematic solid box", false, false, BodyKind::Kinematic, false}));

TEST_F(PhysicsSwarm, FistStaysInItsGateWhileTheSwarmChangesHowItIsHeld) {
    // A fist at the holder's origin, inside a gate: stretching the holder takes the swarm's
    // colliders out of its own space and back, the fist never moving; its contact goes on.
    // The gate is made first, so that the pair's two sides come in the other order as well.
    SceneObject* holder = SceneObject::Create("Holder");
    Gate* gate = MakeGate("Gate", {0, 0, 0}, {0.2f, 0.2f, 0.2f});  // no other fist within reach
    Swarm s(16, true, &holder->transform());
    s.fists[0]->transform().SetLocalPosition({0, 0, 0});
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M0"}));
    holder->transform().SetLocalScale({3, 1, 1});
    Steps(2);
    holder->transform().SetLocalScale({1, 1, 1});
    Steps(2);
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M0"}));
    s.fists[0]->transform().SetLocalPosition({0, 0, 2});
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M0", "-M0"}));
}

TEST_F(PhysicsSwarm, SweptSwarmPushesADynamicBodyATeleportedOneDoesNot) {
    // Solid fists of a swarm moved by MovePosition carry the velocity of that move into the
    // contact; moved by setting its transform, the swarm is teleported and pushes nothing. The
    // sweep starts where the last step had the swarm, even though its fists met nothing there
    // (their world poses were last needed far away).
    for (bool swept : {true, false}) {
        Engine::Reset();
        RegisterPhysicsComponents();
        Swarm s(20, false);
        s.root->transform().SetPosition({0, 0, -10});
        MakeGate("Far", {0, 0, -10}, {12, 1, 1});
        SceneObject* box = MakeBox("Box", {0, 0, 0.4f}, {0.4f, 0.4f, 0.4f}, false, BodyKind::Dynamic);
        auto* boxBody = box->GetComponent<PhysicsBody>();
        Steps(2);
        s.root->transform().SetPosition({0, 0, -3});  // clear of the box
        Steps(2);
        const Vector3 to{0, 0, 0.15f};  // 3.15 m in one step: 157.5 m/s
        if (swept)
            s.root->GetComponent<PhysicsBody>()->MovePosition(to);
        else
            s.root->transform().SetPosition(to);
        Steps();
        if (swept) {
            EXPECT_GT(boxBody->velocity().z, 50.0f) << "pushed along the sweep";
            EXPECT_LT(boxBody->velocity().z, 250.0f) << "by the move of this step, not one from far away";
        } else {
            EXPECT_LT(std::fabs(boxBody->velocity().z), 5.0f) << "only pushed apart";
        }
        EXPECT_EQ(s.root->transform().position(), to);
    }
}

TEST_F(PhysicsSwarm, SleepingBodyCarriedByItsParentMeetsWhatIsThere) {
    // A body asleep skips the sync while nothing above it moves; once its parent moves it is
    // where the parent took it.
    SceneObject* holder = SceneObject::Create("Holder");
    SceneObject* ball = MakeSphere("Ball", {0, 0, 0}, 0.2f, false, BodyKind::Dynamic);
    ball->transform().SetParent(&holder->transform(), false);
    auto* body = ball->GetComponent<PhysicsBody>();
    body->Sleep();
    Steps(3);
    ASSERT_TRUE(body->IsSleeping());
    Gate* gate = MakeGate("Gate", {0, 0, 6}, {1, 1, 1});
    Steps();
    EXPECT_TRUE(gate->log.empty());
    holder->transform().SetPosition({0, 0, 6});
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+Ball"}));
    EXPECT_EQ(ball->transform().position(), (Vector3{0, 0, 6}));
}

// ---- who hears contact events -----------------------------------------------------------------

/// Listeners taking one message each, and one taking them through its base class.
struct HearsExitOnly : Behaviour {
    std::vector<std::string> log;
    void OnTriggerExit(Collider& other) override { log.push_back("-" + other.name()); }
};
struct HearsThroughItsBase : Gate {};
struct HearsCollisionExitOnly : Behaviour {
    void OnCollisionExit(Collision&) override {}
};
struct HearsNothing : Behaviour {
    void Update() override {}
};

TEST_F(PhysicsSwarm, AClassTakesPhysicsMessagesWhenItOrABaseOverridesAnyOfThem) {
    struct Case {
        const ComponentType& type;
        bool takes;
    };
    const Case cases[] = {
        {TypeOf<Gate>(), true},
        {TypeOf<HearsExitOnly>(), true},
        {TypeOf<HearsThroughItsBase>(), true},
        {TypeOf<HearsCollisionExitOnly>(), true},
        {TypeOf<ContactLog>(), true},
        {TypeOf<HearsNothing>(), false},
        {TypeOf<SphereCollider>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ((c.type.callbacks & kCbPhysicsMessages) != 0, c.takes) << c.type.name;
    SceneObject* o = SceneObject::Create("O");
    o->AddComponent<HearsNothing>();
    EXPECT_FALSE(o->MayTakePhysicsMessages());
    auto* late = o->AddComponent<HearsExitOnly>();
    EXPECT_TRUE(o->MayTakePhysicsMessages());
    DestroyImmediate(late);
    EXPECT_TRUE(o->MayTakePhysicsMessages()) << "a destroyed listener is not forgotten";
}

TEST_F(PhysicsSwarm, ListenerAddedToAFistHearsWhatHappensFromThenOn) {
    // The fists' objects have no listeners while the swarm enters the gate; one added to a fist
    // in contact hears its exit, one given to a fist by the gate's own callback hears that fist's
    // enter in the same step, and listeners of other classes or through a base class hear theirs.
    Swarm s(4);
    Gate* gate = MakeGate("Gate", {0, 0, 3}, {0.8f, 1, 1});  // only M1 and M2 (x = -0.25, 0.25)
    Gate* second = nullptr;
    struct Giver : Behaviour {
        SceneObject* to = nullptr;
        HearsThroughItsBase* given = nullptr;
        void OnTriggerEnter(Collider& other) override {
            if (other.name() == "M1" && !given) given = to->AddComponent<HearsThroughItsBase>();
        }
    };
    auto* giver = gate->gameObject().AddComponent<Giver>();
    giver->to = s.models[2];
    Steps();
    s.root->transform().SetPosition({0, 0, 3});
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+M1", "+M2"}));
    ASSERT_NE(giver->given, nullptr);
    EXPECT_EQ(giver->given->log, (std::vector<std::string>{"+Gate"})) << "told in the same dispatch";
    auto* hears = s.models[1]->AddComponent<HearsExitOnly>();
    second = MakeGate("Second", {0, 0, 0}, {0.8f, 1, 1});
    Steps();
    s.root->transform().SetPosition({0, 0, 0});
    Steps();
    EXPECT_EQ(hears->log, (std::vector<std::string>{"-Gate"}));
    EXPECT_EQ(giver->given->log, (std::vector<std::string>{"+Gate", "-Gate", "+Second"}));
    EXPECT_EQ(second->log, (std::vector<std::string>{"+M1", "+M2"}));
}

// ---- a collider's place among the body-space colliders -----------------------------------------------

TEST_F(PhysicsSwarm, ColliderMadeWhereADestroyedOneWasStartsFromItsOwnPlace) {
    // A fist destroyed while it touches a gate leaves no call behind (its contact ends without an
    // exit); the next fist made takes its registration over and is met where it is, not where
    // its predecessor was.
    Swarm s(20);
    Gate* gate = MakeGate("Gate", {0, 0, 0}, {12, 1, 1});  // around the whole row
    Gate* far = MakeGate("Far", {0, 0, 8}, {12, 1, 1});
    Steps();
    ASSERT_EQ(gate->log.size(), 20u);
    for (int i : {4, 5, 6}) DestroyImmediate(s.models[std::size_t(i)]);
    Steps();
    EXPECT_EQ(gate->log.size(), 20u) << "no exit for a destroyed fist";
    SceneObject* fist = SceneObject::Create("NewFist");
    fist->transform().SetParent(&s.root->transform(), false);
    fist->transform().SetLocalPosition({0, 0, 8});  // in the far gate
    SceneObject* model = SceneObject::Create("N");
    model->transform().SetParent(&fist->transform(), false);
    auto* c = model->AddComponent<SphereCollider>();
    c->SetRadius(0.1f);
    c->SetIsTrigger(true);
    Steps(2);
    EXPECT_EQ(gate->log.size(), 20u) << "the new fist is not where M4 was";
    EXPECT_EQ(far->log, (std::vector<std::string>{"+N"}));
    // The swarm moves on: every fist, the new one too, leaves its gate exactly once.
    s.root->transform().SetPosition({0, 5, 0});
    Steps(3);
    EXPECT_EQ(far->log, (std::vector<std::string>{"+N", "-N"}));
    EXPECT_EQ(
        std::count_if(gate->log.begin(), gate->log.end(), [](const std::string& e) { return e[0] == '-'; }),
        17);
    // And comes back: a fist that left meets its gate again.
    s.root->transform().SetPosition({0, 0, 0});
    Steps();
    EXPECT_EQ(far->log.back(), "+N");
    EXPECT_EQ(gate->log.size(), 20u + 17u + 17u);
}

// ---- a body deep in a hierarchy -------------------------------------------------------------------

TEST_F(PhysicsSwarm, BodyDeepInAChainFollowsEveryChangeAboveIt) {
    // A kinematic body three transforms below a root (a ragdoll's limb) is looked at again only
    // when one of those transforms changed: each change must take its trigger to where the
    // transforms say, and a body made in place of a removed one follows its own chain only.
    struct Case {
        const char* what;
        void (*change)(Transform& root, Transform& middle, Transform& other);
    };
    const Case cases[] = {
        {"the root moved",
         [](Transform& root, Transform&, Transform&) {
             root.SetPosition({0, 0, 4});
         }},
        {"a middle transform moved",
         [](Transform&, Transform& middle, Transform&) {
             middle.SetLocalPosition({0, 0, 4});
         }},
        {"a middle transform turned",
         [](Transform&, Transform& middle, Transform&) {
             middle.SetLocalEulerAngles({0, 90, 0});
         }},
        {"the chain put under another parent",
         [](Transform&, Transform& middle, Transform& other) { middle.SetParent(&other, false); }},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        RegisterPhysicsComponents();
        SceneObject* root = SceneObject::Create("Root");
        SceneObject* middle = SceneObject::Create("Middle");
        middle->transform().SetParent(&root->transform(), false);
        SceneObject* limb = SceneObject::Create("Limb");
        limb->transform().SetParent(&middle->transform(), false);
        limb->transform().SetLocalPosition({0, 0, 0.5f});  // on the z axis: a turn of 90 moves it to x
        limb->AddComponent<PhysicsBody>()->SetIsKinematic(true);
        auto* sphere = limb->AddComponent<SphereCollider>();
        sphere->SetRadius(0.1f);
        sphere->SetIsTrigger(true);
        SceneObject* other = SceneObject::Create("Other");
        other->transform().SetPosition({0, 0, 4});
        Gate* ahead = MakeGate("Ahead", {0, 0, 4.5f}, {0.5f, 0.5f, 0.5f});
        Gate* aside = MakeGate("Aside", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f});
        Steps(3);
        ASSERT_TRUE(ahead->log.empty() && aside->log.empty()) << c.what;
        c.change(root->transform(), middle->transform(), other->transform());
        Steps();
        const bool turned = std::string(c.what) == "a middle transform turned";
        EXPECT_EQ((turned ? aside : ahead)->log, (std::vector<std::string>{"+Limb"})) << c.what;
        EXPECT_TRUE((turned ? ahead : aside)->log.empty()) << c.what;
        const Vector3 expected = turned ? Vector3{0.5f, 0, 0} : Vector3{0, 0, 4.5f};
        EXPECT_LT((limb->transform().position() - expected).magnitude(), 1e-4f) << c.what;
    }
}

TEST_F(PhysicsSwarm, BodyMadeAfterARemovedOneFollowsItsOwnChain) {
    SceneObject* oldRoot = SceneObject::Create("OldRoot");
    SceneObject* a = SceneObject::Create("A");
    a->transform().SetParent(&oldRoot->transform(), false);
    a->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    Steps();
    DestroyImmediate(a->GetComponent<PhysicsBody>());  // its registration is free for the next body
    SceneObject* newRoot = SceneObject::Create("NewRoot");
    SceneObject* b = SceneObject::Create("B");
    b->transform().SetParent(&newRoot->transform(), false);
    b->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    auto* sphere = b->AddComponent<SphereCollider>();
    sphere->SetRadius(0.1f);
    sphere->SetIsTrigger(true);
    Gate* gate = MakeGate("Gate", {0, 0, 3}, {0.5f, 0.5f, 0.5f});
    Steps(2);
    oldRoot->transform().SetPosition({0, 0, 3});  // the removed body's chain: nothing follows
    Steps(2);
    EXPECT_TRUE(gate->log.empty());
    newRoot->transform().SetPosition({0, 0, 3});
    Steps();
    EXPECT_EQ(gate->log, (std::vector<std::string>{"+B"}));
}

}  // namespace
}  // namespace physics_test
