/*
 * Tests the number gates and the recovery zone on the track. A gate passes its number to the swarm
 * when something enters it, then marks itself and its partner as used, so a crowd of fists
 * triggers a pair once. One test drives the swarm through a gate with real physics; the others
 * call OnTriggerEnter directly with a collider, which isolates the rule under test from movement.
 * Removals show in the table at once, while added fists need further frames to spawn.
 */
#include <gtest/gtest.h>

#include <string>

#include "GameplayFixture.h"
#include "base/Log.h"
#include "gameplay/Game_FractionalBoard.h"
#include "gameplay/Game_Recovery.h"
#include "render/TextMesh.h"

using namespace gameplaytest;

namespace {

class Gates : public GameplayTest {
protected:
    /// A static trigger gate of `number` at `at` with its label.
    Game_FractionalBoard* Gate(const std::string& name, int number, Vector3 at) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition(at);
        auto* box = o->AddComponent<BoxCollider>();
        // 1.5 wide, so two gates centred at x = -0.75 and x = 0.75 meet at 0 and together span
        // -1.5 to 1.5.
        box->SetSize({1.5f, 3, 0.2f});
        box->SetIsTrigger(true);
        auto* gate = o->AddComponent<Game_FractionalBoard>();
        gate->AddNumber = number;
        gate->text = platform::Ref(o->AddComponent<TextMesh>());
        return gate;
    }
    /// Two gates side by side naming each other, left of x = 0 and right of it.
    std::pair<Game_FractionalBoard*, Game_FractionalBoard*> Pair(int left, int right, float z) {
        auto* l = Gate("Left", left, {-0.75f, 0, z});
        auto* r = Gate("Right", right, {0.75f, 0, z});
        // The links run both ways, so whichever gate is entered first can close the other.
        l->otherBoard = platform::Ref(r);
        r->otherBoard = platform::Ref(l);
        return {l, r};
    }
    /// Any collider on an object of the layer `layer`.
    static Collider* Visitor(const std::string& tag, int layer) {
        // Never placed on the track: the collider is handed to OnTriggerEnter by hand, so tag and
        // layer are what matter.
        SceneObject* o = SceneObject::Create("Visitor");
        o->SetTag(tag);
        o->SetLayer(layer);
        return o->AddComponent<SphereCollider>();
    }
};

TEST_F(Gates, LabelsShowTheSignedNumberOrNothing) {
    struct Case {
        int number;
        const char* label;
    };
    for (Case c : {Case{10, "+10"}, Case{-5, "-5"}, Case{-3, "-3"}, Case{0, ""}, Case{1, "+1"}}) {
        auto* gate = Gate("G", c.number, {});
        // Without this text, the empty label expected for 0 could pass without the gate having
        // written anything.
        gate->text->SetText("placeholder");
        Frames();
        EXPECT_EQ(gate->text->text(), c.label) << c.number;
    }
}

TEST_F(Gates, TheFirstOfManyFistsAppliesTheGateOnceAndClosesThePair) {
    BuildRig();
    Spawn(5);
    auto [plus, minus] = Pair(10, -3, 3);
    // Steer the swarm through the left gate.
    player->transform().SetPosition({-0.75f, 0, 0});
    GameControll::SetGameRun(true);
    move->MoveSpeed = 10;
    Frames(40);  // through the gate; the ten new fists are still spawning
    EXPECT_TRUE(plus->isUsing);
    EXPECT_TRUE(minus->isUsing);
    GameControll::SetGameRun(false);
    // With one fist every third frame, ten need about 30 frames; 40 let the spawning finish while
    // the player stands still.
    Frames(40);
    EXPECT_EQ(swarm->_disFist.size(), 15u) << "+10 once, however many fists passed";
    // The other gate of the pair changes nothing afterwards.
    minus->OnTriggerEnter(*HitCollider(FirstFist()));
    EXPECT_EQ(swarm->_disFist.size(), 15u);
}

TEST_F(Gates, TakingTheOtherGateRemovesAndAZeroGateAddsNothing) {
    BuildRig();
    Spawn(5);
    auto [plus, minus] = Pair(10, -3, 3);
    // No frame is needed before the next check: 5 - 3 = 2 holds as soon as the call returns.
    minus->OnTriggerEnter(*HitCollider(FirstFist()));
    EXPECT_EQ(swarm->_disFist.size(), 2u);
    EXPECT_TRUE(plus->isUsing);
    plus->OnTriggerEnter(*HitCollider(FirstFist()));
    // Long enough for the ten fists of the +10 gate to appear if it were still open.
    Frames(40);
    EXPECT_EQ(swarm->_disFist.size(), 2u);

    auto [zero, other] = Pair(0, 0, 9);
    zero->OnTriggerEnter(*HitCollider(FirstFist()));
    Frames(10);
    // A gate of 0 still uses up its pair, although the count stays the same.
    EXPECT_TRUE(zero->isUsing && other->isUsing);
    EXPECT_EQ(swarm->_disFist.size(), 2u);
}

TEST_F(Gates, EnemiesPassGatesAndTheZoneWithoutUsingThem) {
    BuildRig();
    Spawn(2);
    Frames();
    const int enemy = Layers::NameToLayer("Enemy");
    // An unknown layer name would give a negative index, and the visitors below would then prove
    // nothing.
    ASSERT_GE(enemy, 0);
    auto [gate, twin] = Pair(-1, 1, 3);
    auto* zone = SceneObject::Create("Zone")->AddComponent<Game_Recovery>();
    LogCapture log;
    Collider* knocked = Visitor("Untagged", enemy);
    gate->OnTriggerEnter(*knocked);
    zone->OnTriggerEnter(*knocked);
    EXPECT_FALSE(gate->isUsing || twin->isUsing);
    EXPECT_EQ(swarm->_disFist.size(), 2u);
    EXPECT_FALSE(log.Has(LogLevel::Info, "关闭滑动"));
    // Anything on another layer counts, fist or not.
    gate->OnTriggerEnter(*Visitor("Untagged", 0));
    // This visitor has the same tag as the enemy and differs only in its layer, so the layer
    // decides.
    EXPECT_TRUE(gate->isUsing);
    EXPECT_EQ(swarm->_disFist.size(), 1u);
}

TEST_F(Gates, TheRecoveryZoneFiresOnceLoggingAndRecentring) {
    BuildRig();
    Spawn(3);
    auto* zone = SceneObject::Create("Zone")->AddComponent<Game_Recovery>();
    player->transform().SetPosition({1.2f, 0, 0});
    LogCapture log;
    // Three fists enter the same zone, yet one log line is expected below.
    for (auto& [id, fist] : swarm->_disFist) zone->OnTriggerEnter(*HitCollider(fist.TryGet()));
    std::size_t lines = 0;
    // The comparison adds 1 for a matching entry and 0 for any other.
    for (const LogEntry& e : log.Entries()) lines += e.level == LogLevel::Info && e.text == "关闭滑动";
    EXPECT_EQ(lines, 1u);
    GameControll::SetGameRun(true);
    UI_Game::IsDown = true;
    UI_Game::SlefDelta = {1, 0};
    // 300 frames are 6 s, enough to ease from x = 1.2 to within 0.0001 of the centre while the
    // drag is held.
    Frames(300);
    EXPECT_NEAR(player->transform().position().x, 0, 1e-4) << "steering ended; back to the centre";
}

TEST_F(Gates, MissingPairSwarmOrSteeringAreLogged) {
    auto* lone = Gate("Lone", 4, {});
    // Label, partner and swarm are all absent here. Each gap gets its own error line, and the gate
    // still ends up marked as used.
    lone->text = nullptr;
    LogCapture log;
    Frames();
    lone->OnTriggerEnter(*Visitor("Fist", 0));
    EXPECT_TRUE(lone->isUsing);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "text is missing"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "otherBoard is missing"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "GameControll.Game_FistCreate is missing"));
    auto* zone = SceneObject::Create("Zone")->AddComponent<Game_Recovery>();
    // No rig was built, so there is no steering to end; the zone logs its usual line and then the
    // error.
    zone->OnTriggerEnter(*Visitor("Fist", 0));
    EXPECT_TRUE(log.Has(LogLevel::Info, "关闭滑动"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "GameControll.Game_SliderMove is missing"));
}

}  // namespace
