#include <algorithm>

#include "PhysicsSupport.h"
#include "base/Log.h"

using namespace physics_test;

namespace {

using Log = std::vector<std::string>;

class PhysicsContacts : public PhysicsFixture {};

// ---- which pairs report what ----------------------------------------------------------------------

struct RuleCase {
    const char* what;
    bool triggerA;
    BodyKind bodyA;
    bool triggerB;
    BodyKind bodyB;
    const char* expected;  // "trigger", "collision" or "none"
};

class PhysicsContactRules : public PhysicsContacts, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PhysicsContactRules, OverlappingPairReportsByTheEngineRules) {
    const RuleCase& c = GetParam();
    MakeBox("A", {0, 0, 0}, {1, 1, 1}, c.triggerA, c.bodyA);
    MakeBox("B", {0.5f, 0, 0}, {1, 1, 1}, c.triggerB, c.bodyB);
    Steps();
    const std::string kind = c.expected;
    if (kind == "none") {
        EXPECT_TRUE(g_log.empty()) << c.what << ": " << (g_log.empty() ? "" : g_log.front());
    } else {
        // Both sides are told, the first-enabled collider first.
        EXPECT_EQ(g_log, (Log{"A " + kind + "+ B", "B " + kind + "+ A"})) << c.what;
    }
    g_log.clear();
    Steps(3);
    EXPECT_TRUE(g_log.empty()) << c.what << ": a lasting contact is reported once";
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsPairs, PhysicsContactRules,
    ::testing::Values(
        RuleCase{"trigger vs static collider", true, BodyKind::None, false, BodyKind::None, "none"},
        RuleCase{"two static triggers", true, BodyKind::None, true, BodyKind::None, "none"},
        RuleCase{"static trigger vs kinematic", true, BodyKind::None, false, BodyKind::Kinematic, "trigger"},
        RuleCase{"static trigger vs dynamic", true, BodyKind::None, false, BodyKind::Dynamic, "trigger"},
        RuleCase{"kinematic trigger vs static", true, BodyKind::Kinematic, false, BodyKind::None, "trigger"},
        RuleCase{"two kinematic triggers", true, BodyKind::Kinematic, true, BodyKind::Kinematic, "trigger"},
        RuleCase{"dynamic trigger vs static", true, BodyKind::Dynamic, false, BodyKind::None, "trigger"},
        RuleCase{"two kinematic colliders", false, BodyKind::Kinematic, false, BodyKind::Kinematic, "none"},
        RuleCase{"kinematic vs static collider", false, BodyKind::Kinematic, false, BodyKind::None, "none"},
        RuleCase{"dynamic vs static", false, BodyKind::Dynamic, false, BodyKind::None, "collision"},
        RuleCase{"dynamic vs kinematic", false, BodyKind::Dynamic, false, BodyKind::Kinematic, "collision"},
        RuleCase{"two dynamic", false, BodyKind::Dynamic, false, BodyKind::Dynamic, "collision"}));

TEST_F(PhysicsContacts, SeparatedShapesDoNotTouch) {
    // Bullet keeps contact points a little apart; a trigger must not count those.
    MakeBox("Gate", {0, 0, 0}, {1, 1, 1}, true);
    MakeSphere("Fist", {0.52f, 0, 0}, 0.01f, false, BodyKind::Kinematic);
    Steps(2);
    EXPECT_TRUE(g_log.empty());
}

// ---- moving in and out ----------------------------------------------------------------------------

TEST_F(PhysicsContacts, KinematicThroughTriggerEntersOnceAndExitsOnceOnBothSides) {
    MakeBox("Gate", {0, 0, 5}, {4, 2, 0.5f}, true);
    SceneObject* fist = MakeSphere("Fist", {0, 0, 0}, 0.2f, false, BodyKind::Kinematic);
    std::vector<std::pair<int, std::string>> seen;
    for (int frame = 0; frame < 60; ++frame) {
        fist->transform().Translate({0, 0, 0.2f}, Space::World);
        g_log.clear();
        Steps();
        for (auto& line : g_log) seen.emplace_back(frame, line);
    }
    // Both sides, the gate (enabled first) first.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].second, "Gate trigger+ Fist");
    EXPECT_EQ(seen[1].second, "Fist trigger+ Gate");
    EXPECT_EQ(seen[2].second, "Gate trigger- Fist");
    EXPECT_EQ(seen[3].second, "Fist trigger- Gate");
    // The sphere (radius 0.2) touches the slab (z 4.75..5.25) from z 4.55 to 5.45.
    EXPECT_EQ(seen[0].first, 22);  // z = 4.6 at frame 22
    EXPECT_EQ(seen[2].first, 27);  // z = 5.6 at frame 27: the first step past 5.45
}

TEST_F(PhysicsContacts, ManyEntersAndExitsOfOneStepComeInColliderOrderWhateverOrderPairsWereFound) {
    // Two gates that a row of fists crosses in one step, one made before the fists and one after.
    // Their broadphase pairs (and Bullet's manifolds) are made in the reverse order first, each
    // fist brought near a corner of the gates, within their bounds but not touching: the events
    // must still follow the colliders' order. A short row and a long one (a swarm's crossing).
    for (const int fistCount : {5, 150}) {
        Engine::Reset();
        RegisterPhysicsComponents();
        g_log.clear();
        auto at = [](int i) { return float(i) * 0.5f - 40; };
        MakeBox("Gate", {0, 0, 0}, {1, 1, 90}, true);
        std::vector<SceneObject*> fists;
        for (int i = 0; i < fistCount; ++i)
            fists.push_back(
                MakeSphere("F" + std::to_string(i), {5, 5, at(i)}, 0.2f, false, BodyKind::Kinematic));
        MakeBox("Back", {0, 0, 0}, {1, 1, 90}, true);
        Steps();
        for (int i = fistCount - 1; i >= 0; --i) {
            fists[std::size_t(i)]->transform().SetPosition({0.66f, 0.66f, at(i)});
            Steps();
        }
        ASSERT_TRUE(g_log.empty()) << "near the corner, no fist touches: " << g_log.front();
        // By pair: the gate's pairs (it has the lowest serial) by fist, then each fist's with the back.
        std::vector<std::string> enters, exits;
        for (const char* side : {"Gate", "Back"}) {
            const std::string g = side;
            for (int i = 0; i < fistCount; ++i) {
                const std::string f = "F" + std::to_string(i);
                const bool gateFirst = g == "Gate";
                enters.push_back(gateFirst ? g + " trigger+ " + f : f + " trigger+ " + g);
                enters.push_back(gateFirst ? f + " trigger+ " + g : g + " trigger+ " + f);
                exits.push_back(gateFirst ? g + " trigger- " + f : f + " trigger- " + g);
                exits.push_back(gateFirst ? f + " trigger- " + g : g + " trigger- " + f);
            }
        }
        for (int i = fistCount - 1; i >= 0; --i)
            fists[std::size_t(i)]->transform().SetPosition({0, 0, at(i)});
        Steps();
        EXPECT_EQ(g_log, enters) << fistCount << " fists";
        g_log.clear();
        Steps(2);
        EXPECT_TRUE(g_log.empty()) << fistCount << " fists: a lasting overlap is reported once";
        for (int i = fistCount - 1; i >= 0; --i)
            fists[std::size_t(i)]->transform().SetPosition({5, 5, at(i)});
        Steps();
        EXPECT_EQ(g_log, exits) << fistCount << " fists";
    }
}

TEST_F(PhysicsContacts, DynamicOnStaticGroundCollidesAndExitsWhenLifted) {
    Physics::SetGravity({0, -9.81f, 0});
    SceneObject* ground = MakeBox("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = MakeSphere("Ball", {0, 1, 0}, 0.5f, false, BodyKind::Dynamic);
    ball->GetComponent<PhysicsBody>()->SetUseGravity(true);
    int enteredAt = -1;
    for (int i = 0; i < 60 && enteredAt < 0; ++i) {
        Steps();
        if (!g_log.empty()) enteredAt = i;
    }
    ASSERT_GE(enteredAt, 0);
    EXPECT_EQ(g_log, (Log{"Ground collision+ Ball", "Ball collision+ Ground"}));

    const Collision& onBall = ball->GetComponent<ContactLog>()->lastEnter;
    EXPECT_EQ(onBall.gameObject->name(), "Ground");
    EXPECT_FALSE(onBall.body);  // the ground has no body
    ASSERT_GT(onBall.contactCount(), 0);
    EXPECT_NEAR(onBall.GetContact(0).normal.y, 1.0f, 1e-3f);  // from the ground towards the ball
    EXPECT_NEAR(onBall.GetContact(0).point.y, 0.0f, 0.05f);
    EXPECT_TRUE(onBall.GetContact(0).thisCollider == Ref<Collider>(ball->GetComponent<Collider>()));
    EXPECT_GT(onBall.relativeVelocity.y, 1.0f);  // the ground "comes up" at the falling ball
    EXPECT_GT(onBall.impulse.y, 0.0f);
    const Collision& onGround = ground->GetComponent<ContactLog>()->lastEnter;
    EXPECT_EQ(onGround.gameObject->name(), "Ball");
    EXPECT_TRUE(onGround.body == Ref<PhysicsBody>(ball->GetComponent<PhysicsBody>()));
    EXPECT_NEAR(onGround.GetContact(0).normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(onGround.relativeVelocity.y, -onBall.relativeVelocity.y, 1e-5f);

    // Resting: no further events.
    g_log.clear();
    Steps(30);
    EXPECT_TRUE(g_log.empty());
    // Teleported up: the contact ends on both sides.
    ball->transform().SetPosition({0, 5, 0});
    Steps();
    EXPECT_EQ(g_log, (Log{"Ground collision- Ball", "Ball collision- Ground"}));
}

TEST_F(PhysicsContacts, CompoundBodyReportsEachChildColliderAndTellsTheBodyObject) {
    Physics::SetGravity({0, -9.81f, 0});
    MakeBox("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* bot = SceneObject::Create("Bot");
    bot->transform().SetPosition({0, 0.6f, 0});
    bot->AddComponent<PhysicsBody>()->SetFreezeRotation(true);
    bot->AddComponent<ContactLog>();
    for (const char* foot : {"LeftFoot", "RightFoot"}) {
        SceneObject* f = SceneObject::Create(foot);
        f->transform().SetParent(&bot->transform(), false);
        f->transform().SetLocalPosition({foot[0] == 'L' ? -1.0f : 1.0f, 0, 0});
        f->AddComponent<BoxCollider>()->SetSize({0.5f, 0.2f, 0.5f});
        f->AddComponent<ContactLog>();
    }
    for (int i = 0; i < 50 && g_log.size() < 6; ++i) Steps();
    std::sort(g_log.begin(), g_log.end());
    // Each foot hears about the ground, the body's object hears for both feet, and the ground
    // is told about each foot separately.
    EXPECT_EQ(g_log, (Log{"Bot collision+ Ground", "Bot collision+ Ground", "Ground collision+ LeftFoot",
                          "Ground collision+ RightFoot", "LeftFoot collision+ Ground",
                          "RightFoot collision+ Ground"}));
    // The body rests on its feet: its origin sits 0.1 above the ground.
    EXPECT_NEAR(bot->transform().position().y, 0.1f, 0.03f);
    EXPECT_NEAR(bot->transform().position().x, 0.0f, 1e-3f);
}

// ---- layers ---------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, LayerMatrixIsSymmetricAndSilencesPairs) {
    const int enemy = Layers::NameToLayer("Enemy");
    ASSERT_EQ(enemy, 8);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(enemy, 0));
    Physics::IgnoreLayerCollision(enemy, 0);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(0, enemy));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(enemy, enemy));
    {
        LogCapture capture;
        Physics::IgnoreLayerCollision(32, 0);
        EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(32, 0));
    }

    MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* fist = MakeSphere("Fist", {0, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    fist->SetLayer(enemy);
    Steps(2);
    EXPECT_TRUE(g_log.empty());
    // Meeting again starts the contact; ignoring it again ends it like a separation.
    Physics::IgnoreLayerCollision(enemy, 0, false);
    Steps();
    EXPECT_EQ(g_log, (Log{"Gate trigger+ Fist", "Fist trigger+ Gate"}));
    g_log.clear();
    Physics::IgnoreLayerCollision(enemy, 0, true);
    Steps();
    EXPECT_EQ(g_log, (Log{"Gate trigger- Fist", "Fist trigger- Gate"}));
}

TEST_F(PhysicsContacts, IgnoredLayerLetsADynamicBodyFallThrough) {
    // The body's colliders form one compound; layers are checked per child collider.
    Physics::SetGravity({0, -9.81f, 0});
    const int enemy = Layers::NameToLayer("Enemy");
    Physics::IgnoreLayerCollision(enemy, 0);
    MakeBox("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ghost = MakeSphere("Ghost", {0, 1, 0}, 0.5f, false, BodyKind::Dynamic);
    ghost->SetLayer(enemy);
    ghost->GetComponent<PhysicsBody>()->SetUseGravity(true);
    SceneObject* ball = MakeSphere("Ball", {3, 1, 0}, 0.5f, false, BodyKind::Dynamic);
    ball->GetComponent<PhysicsBody>()->SetUseGravity(true);
    Steps(60);
    EXPECT_LT(ghost->transform().position().y, -5.0f);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "Ghost collision+ Ground"), 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "Ball collision+ Ground"), 1);
}

// ---- the swarm ------------------------------------------------------------------------------------

struct GateCounter : Behaviour {
    std::vector<std::string> entered;
    int exits = 0;
    void OnTriggerEnter(Collider& other) override { entered.push_back(other.name()); }
    void OnTriggerExit(Collider&) override { ++exits; }
};

TEST_F(PhysicsContacts, ChildCollidersOfAMovingKinematicParentPassStaticTriggers) {
    // The swarm: one moving object with a kinematic body, fists as children, each fist's
    // collider on a child of the fist, moved only through the parent's transform.
    SceneObject* swarm = SceneObject::Create("Swarm");
    swarm->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    std::vector<SceneObject*> fists;
    for (int i = 0; i < 20; ++i) {
        SceneObject* fist = SceneObject::Create("Fist" + std::to_string(i));
        fist->transform().SetParent(&swarm->transform(), false);
        fist->transform().SetLocalPosition({float(i % 5) * 0.4f - 0.8f, float(i / 5) * 0.4f, 0});
        SceneObject* model = SceneObject::Create("Model" + std::to_string(i));
        model->SetTag("Fist");
        model->transform().SetParent(&fist->transform(), false);
        model->AddComponent<SphereCollider>()->SetRadius(0.15f);
        fists.push_back(model);
    }
    std::vector<GateCounter*> gates;
    for (int g = 0; g < 3; ++g) {
        SceneObject* gate = SceneObject::Create("Gate" + std::to_string(g));
        gate->transform().SetPosition({0, 0, 4.0f + g * 4.0f});
        auto* box = gate->AddComponent<BoxCollider>();
        box->SetSize({4, 4, 0.5f});
        box->SetIsTrigger(true);
        gates.push_back(gate->AddComponent<GateCounter>());
    }
    for (int frame = 0; frame < 100; ++frame) {
        swarm->transform().Translate({0, 0, 0.15f}, Space::World);
        Steps();
    }
    for (GateCounter* g : gates) {
        std::vector<std::string> names = g->entered;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names.size(), 20u);
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "each fist enters a gate once";
        EXPECT_EQ(g->exits, 20);
    }
    EXPECT_EQ(fists[7]->GetComponent<Collider>()->attachedBody(), swarm->GetComponent<PhysicsBody>());
    EXPECT_EQ(PhysicsWorld::Get().GetStats().colliders, 23u);
}

struct PairCounter : Behaviour {
    static inline std::vector<std::pair<std::string, std::string>> pairs;
    void OnTriggerEnter(Collider& other) override {
        pairs.emplace_back(gameObject().transform().parent()->name(),
                           other.transform().parent() ? other.transform().parent()->name() : other.name());
    }
};

TEST_F(PhysicsContacts, SwarmTriggersMeetOtherBodiesButNeverEachOther) {
    // Two dense swarms of trigger spheres on kinematic bodies (big enough for trees of their own),
    // overlapping each other, and a lone kinematic trigger inside the first one.
    PairCounter::pairs.clear();
    auto swarm = [](const char* name, float x) {
        SceneObject* s = SceneObject::Create(name);
        s->transform().SetPosition({x, 0, 0});
        s->AddComponent<PhysicsBody>()->SetIsKinematic(true);
        for (int i = 0; i < 24; ++i) {
            SceneObject* f = SceneObject::Create("F");
            f->transform().SetParent(&s->transform(), false);
            f->transform().SetLocalPosition({float(i % 4) * 0.1f, float(i / 4) * 0.1f, 0});
            auto* c = f->AddComponent<SphereCollider>();
            c->SetRadius(0.3f);
            c->SetIsTrigger(true);
            f->AddComponent<PairCounter>();
        }
    };
    swarm("A", 0);
    swarm("B", 0.5f);
    SceneObject* lone = MakeSphere("Lone", {0.1f, 0.2f, 0}, 0.05f, true, BodyKind::Kinematic);
    (void)lone;
    Steps();
    std::size_t ab = 0, ba = 0, aLone = 0, same = 0;
    for (auto& [self, other] : PairCounter::pairs) {
        if (self == other) ++same;
        if (self == "A" && other == "B") ++ab;
        if (self == "B" && other == "A") ++ba;
        if (self == "A" && other == "Lone") ++aLone;
    }
    EXPECT_EQ(same, 0u) << "colliders of one body never meet";
    EXPECT_GT(ab, 0u);
    EXPECT_EQ(ab, ba) << "both sides told";
    EXPECT_GT(aLone, 0u);
    // Every A-B overlap is found: spheres 0.6 across, centres 0.5 apart along x plus the grid.
    std::size_t expected = 0;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            const float dx = 0.5f + float(j % 4 - i % 4) * 0.1f, dy = float(j / 4 - i / 4) * 0.1f;
            if (dx * dx + dy * dy <= 0.6f * 0.6f) ++expected;
        }
    EXPECT_EQ(ab, expected);
}

TEST_F(PhysicsContacts, AttachmentFollowsAddedBodiesReparentingAndRemovedBodies) {
    MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* holder = SceneObject::Create("Holder");
    SceneObject* fist = MakeSphere("Fist", {0, 0, 0}, 0.3f);
    Steps();
    EXPECT_TRUE(g_log.empty()) << "static against static trigger";
    // A fist made at the root and then put under a moving body joins that body.
    auto* body = holder->AddComponent<PhysicsBody>();
    body->SetIsKinematic(true);
    Steps();
    EXPECT_TRUE(g_log.empty()) << "the body is not above the fist yet";
    fist->transform().SetParent(&holder->transform(), true);
    Steps();
    EXPECT_EQ(g_log, (Log{"Gate trigger+ Fist", "Fist trigger+ Gate"}));
    EXPECT_EQ(fist->GetComponent<Collider>()->attachedBody(), body);
    // Without the body the pair is static against static again: it ends like a separation.
    g_log.clear();
    DestroyImmediate(body);
    Steps();
    EXPECT_EQ(g_log, (Log{"Gate trigger- Fist", "Fist trigger- Gate"}));
    EXPECT_EQ(fist->GetComponent<Collider>()->attachedBody(), nullptr);
}

// ---- contacts cut short ---------------------------------------------------------------------------

TEST_F(PhysicsContacts, DisablingOrDeactivatingEndsTriggerContactsWithoutExit) {
    SceneObject* gate = MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* fist = MakeSphere("Fist", {0, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    Steps();
    ASSERT_EQ(g_log.size(), 2u);
    g_log.clear();

    auto* collider = fist->GetComponent<Collider>();
    collider->SetEnabled(false);
    Steps(2);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(PhysicsWorld::Get().GetStats().touching, 0u);
    // Enabled again while still inside: a fresh contact.
    collider->SetEnabled(true);
    Steps();
    EXPECT_EQ(g_log, (Log{"Gate trigger+ Fist", "Fist trigger+ Gate"}));

    g_log.clear();
    gate->SetActive(false);
    Steps();
    EXPECT_TRUE(g_log.empty());
    gate->SetActive(true);
    Steps();
    EXPECT_EQ(g_log, (Log{"Fist trigger+ Gate", "Gate trigger+ Fist"}));  // the gate was enabled last now
}

TEST_F(PhysicsContacts, DisablingEndsCollisionsWithExitDestroyingEndsThemSilently) {
    Physics::SetGravity({0, -9.81f, 0});
    SceneObject* ground = MakeBox("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = MakeSphere("Ball", {0, 0.5f, 0}, 0.5f, false, BodyKind::Dynamic);
    SceneObject* crate = MakeBox("Crate", {3, 0.5f, 0}, {1, 1, 1}, false, BodyKind::Dynamic);
    ball->GetComponent<PhysicsBody>()->SetUseGravity(true);
    crate->GetComponent<PhysicsBody>()->SetUseGravity(true);
    Steps(3);
    ASSERT_EQ(g_log.size(), 4u);
    g_log.clear();

    ground->GetComponent<Collider>()->SetEnabled(false);
    Steps();
    std::sort(g_log.begin(), g_log.end());
    EXPECT_EQ(g_log, (Log{"Ball collision- Ground", "Crate collision- Ground", "Ground collision- Ball",
                          "Ground collision- Crate"}));
    ground->GetComponent<Collider>()->SetEnabled(true);
    ball->transform().SetPosition({0, 0.5f, 0});
    crate->transform().SetPosition({3, 0.5f, 0});
    ball->GetComponent<PhysicsBody>()->SetVelocity({});
    crate->GetComponent<PhysicsBody>()->SetVelocity({});
    Steps(2);
    g_log.clear();

    Destroy(ball);
    Steps(2);
    EXPECT_TRUE(g_log.empty()) << "nobody hears about a destroyed collider";
    DestroyImmediate(crate->GetComponent<Collider>());
    Steps(2);
    EXPECT_TRUE(g_log.empty());
}

struct Destroyer : Behaviour {
    Ref<SceneObject> victim;
    void OnTriggerEnter(Collider& other) override {
        g_log.push_back(name() + " trigger+ " + other.name());
        DestroyImmediate(victim.TryGet());
    }
};

TEST_F(PhysicsContacts, ObjectDestroyedDuringDeliveryHearsNothingMore) {
    SceneObject* a = MakeSphere("A", {0, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    SceneObject* b = MakeSphere("B", {0.1f, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    SceneObject* gate = SceneObject::Create("Gate");
    auto* box = gate->AddComponent<BoxCollider>();
    box->SetSize({2, 2, 2});
    box->SetIsTrigger(true);
    gate->AddComponent<Destroyer>()->victim = platform::Ref(b);
    const Ref<SceneObject> bRef(b);
    LogCapture capture;
    Steps();
    // A-Gate is delivered first (A was enabled first); the gate's reaction destroys B before the
    // B-Gate pair is delivered, so B hears nothing and the gate hears about A only.
    EXPECT_EQ(g_log, (Log{"A trigger+ Gate", "Gate trigger+ A"}));
    EXPECT_FALSE(bRef);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
    (void)a;
}

TEST_F(PhysicsContacts, ReceiverDestroyingTheOtherSideStopsThatEvent) {
    SceneObject* gate = MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* fist = SceneObject::Create("Fist");
    fist->AddComponent<SphereCollider>()->SetRadius(0.3f);
    fist->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    fist->AddComponent<Destroyer>()->victim = platform::Ref(gate);
    fist->AddComponent<ContactLog>();
    Steps();
    // The gate was enabled first, so it is told first; then the fist's Destroyer removes the gate
    // and the fist's ContactLog, next in line, is not called.
    EXPECT_EQ(g_log, (Log{"Gate trigger+ Fist", "Fist trigger+ Gate"}));
}

struct Thrower : Behaviour {
    void OnTriggerEnter(Collider&) override { throw std::runtime_error("bad reaction"); }
};

TEST_F(PhysicsContacts, ThrowingReceiverIsLoggedAndOthersStillHear) {
    SceneObject* gate = MakeBox("Gate", {0, 0, 0}, {2, 2, 2}, true);
    gate->AddComponent<Thrower>();
    gate->AddComponent<ContactLog>();
    MakeSphere("Fist", {0, 0, 0}, 0.3f, false, BodyKind::Kinematic);
    LogCapture capture;
    Steps();
    EXPECT_TRUE(capture.HasPart(LogLevel::Error, "bad reaction"));
    EXPECT_TRUE(capture.HasPart(LogLevel::Error, "OnTriggerEnter"));
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "Gate trigger+ Fist"), 2);  // both ContactLogs
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "Fist trigger+ Gate"), 1);
}

}  // namespace
