// The shipped game content: every template and the game scene load without an error line, and
// each track carries what a run needs of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "animation/Animator.h"
#include "animation/AnimatorController.h"
#include "app/Application.h"
#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "gameplay/Game_FractionalBoard.h"
#include "gameplay/Game_Hurt.h"
#include "gameplay/Game_HurtBoss.h"
#include "gameplay/Game_Level.h"
#include "gameplay/Game_Recovery.h"
#include "gameplay/LevelManager.h"
#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/PhysicsBody.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/TextMesh.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "support/Fresh.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string ErrorLines(const LogCapture& log) {
    std::string out;
    for (const LogEntry& e : log.Entries())
        if (e.level == LogLevel::Error) out += e.text + "\n";
    return out;
}

// Sets up a fresh application and then registers the game in it before each test, and resets the
// engine afterwards, so that a test does not depend on the one before it.
class ShippedContent : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::FreshApplication();
        fistwave::RegisterGame();
        Resources::SetRoot("");
    }
    void TearDown() override { Engine::Reset(); }

    /// Resource paths of every data file under content/Prefabs, with the "kind" each declares
    /// ("" for an object template).
    static std::map<std::string, std::string> PrefabFiles() {
        // The key is the path relative to the resource root without its extension, which is the
        // form Resources::Load is given: Prefabs/Level/Enemy_1.json under the root becomes
        // "Prefabs/Level/Enemy_1". generic_string writes it with forward slashes on any platform.
        std::map<std::string, std::string> out;
        const fs::path root = fs::path(Resources::Root());
        for (const auto& f : fs::recursive_directory_iterator(root / "Prefabs")) {
            if (!f.is_regular_file() || f.path().extension() != ".json") continue;
            std::ifstream in(f.path());
            const nlohmann::json j = nlohmann::json::parse(in);
            std::string path = fs::relative(f.path(), root).replace_extension("").generic_string();
            out[path] = j.value("kind", std::string());
        }
        return out;
    }

    /// A live copy of a track in an empty scene (callbacks before the first frame not yet run).
    static SceneObject* LiveTrack(int n) {
        // Returns an instance of the loaded template, or null when it did not load, so the caller
        // has to check before using it.
        SceneObject* proto = Resources::Load<SceneObject>("Prefabs/Level/Enemy_" + std::to_string(n));
        if (!proto) return nullptr;
        return Instantiate(*proto);
    }
};

TEST_F(ShippedContent, EveryFileLoadsAndEveryTrackStartsWithoutErrorLines) {
    {
        // This capture ends with its block, so errors from loading single files are counted apart
        // from those of the level starts.
        LogCapture log;
        const auto files = PrefabFiles();
        ASSERT_FALSE(files.empty());
        for (const auto& [path, kind] : files) {
            // Stays null for a kind that has no branch below, so a new kind fails the check until
            // it gets its own Load call.
            Object* o = nullptr;
            if (kind.empty())
                o = Resources::Load<SceneObject>(path);
            else if (kind == "Material")
                o = Resources::Load<Material>(path);
            else if (kind == "Mesh")
                o = Resources::Load<Mesh>(path);
            else if (kind == "AnimatorController")
                o = Resources::Load<AnimatorController>(path);
            else if (kind == "AnimationClip")
                o = Resources::Load<AnimationClip>(path);
            EXPECT_NE(o, nullptr) << path << " (kind '" << kind << "')";
        }
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << ErrorLines(log);
    }
    // The whole start of each level: start-up scene, then the game scene with its track, the menu
    // and the first fists.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("track " + std::to_string(n));
        testsupport::FreshApplication();
        fistwave::RegisterGame();
        // Level indices start at 0, so index 0 plays track 1. The switch comes before the scene
        // load, so that the level is already set when the game scene picks its track.
        LevelManager::Ins().SwitchLevel(n - 1);
        LogCapture log;
        ASSERT_TRUE(SceneRegistry::LoadSceneNow("Startup"));
        // 240 frames of 1/60 s are four seconds, which leaves time after the start-up scene for
        // the game scene to place its track and fists.
        for (int i = 0; i < 60 * 4; ++i) Engine::Frame(1.0 / 60);
        EXPECT_EQ(SceneRegistry::ActiveScene().name(), "Game");
        EXPECT_NE(SceneObject::Find("Enemy_" + std::to_string(n) + "(Clone)"), nullptr);
        EXPECT_EQ(SceneObject::FindGameObjectsWithTag("Fist").size(), 20u);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << ErrorLines(log);
    }
}

TEST_F(ShippedContent, TheFistAndTheCharactersCarryTheNamesTheGameLooksFor) {
    SceneObject* fist = Resources::Load<SceneObject>("Prefabs/Fist");
    ASSERT_NE(fist, nullptr);
    // Counts only colliders tagged Fist directly under the root; deeper ones and other tags are
    // passed over. There has to be exactly one, and it has to be a trigger.
    int fistColliders = 0;
    for (Collider* c : fist->GetComponentsInChildren<Collider>())
        if (c->gameObject().tag() == "Fist" && c->transform().parent() == &fist->transform()) {
            ++fistColliders;
            EXPECT_TRUE(c->isTrigger());
        }
    EXPECT_EQ(fistColliders, 1);
    auto* fistAnim = fist->GetComponentInChildren<Animator>();
    ASSERT_TRUE(fistAnim && fistAnim->controller());
    EXPECT_TRUE(fistAnim->controller()->UsesTrigger("hit"));

    struct Character {
        const char* path;
        std::vector<const char*> triggers;
    };
    // The enemy needs only Death while the boss needs BossDeath as well; the checks on layer,
    // body, box and material are the same for both.
    for (const Character& ch :
         {Character{"Prefabs/Enemy", {"Death"}}, Character{"Prefabs/Boss", {"BossDeath", "Death"}}}) {
        SceneObject* o = Resources::Load<SceneObject>(ch.path);
        ASSERT_NE(o, nullptr) << ch.path;
        EXPECT_EQ(Layers::LayerToName(o->layer()), "Enemy") << ch.path;
        auto* anim = o->GetComponent<Animator>();
        ASSERT_TRUE(anim && anim->controller()) << ch.path;
        for (const char* t : ch.triggers)
            EXPECT_TRUE(anim->controller()->UsesTrigger(t)) << ch.path << " " << t;
        auto* body = o->GetComponent<PhysicsBody>();
        ASSERT_NE(body, nullptr) << ch.path;
        EXPECT_FALSE(body->isKinematic()) << ch.path;
        EXPECT_TRUE(body->freezeRotation()) << ch.path;
        auto* box = o->GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr) << ch.path;
        EXPECT_FALSE(box->isTrigger()) << ch.path;
        // The second child has to carry the renderer whose material has _SColor, so the child
        // count is asserted before GetChild(1) is used.
        ASSERT_GE(o->transform().childCount(), 2) << ch.path;
        auto* r = o->transform().GetChild(1)->gameObject().GetComponent<Renderer>();
        ASSERT_TRUE(r && r->sharedMaterial()) << ch.path;
        EXPECT_TRUE(r->sharedMaterial()->HasProperty("_SColor")) << ch.path;
    }
    SceneObject* boss = Resources::Load<SceneObject>("Prefabs/Boss");
    // The tag is spelled "Boos", and lookups by tag use the same spelling, so changing it in one
    // place alone would break them.
    EXPECT_EQ(boss->tag(), "Boos");
    EXPECT_NE(boss->name().find("Boos"), std::string::npos);
    SceneObject* enemy = Resources::Load<SceneObject>("Prefabs/Enemy");
    for (Transform* t : enemy->GetComponentsInChildren<Transform>(true))
        EXPECT_EQ(Layers::LayerToName(t->gameObject().layer()), "Enemy") << t->name();
}

// The knocked-out enemy hands over to its ragdoll: every collider below the hips pushes its own
// body (a touched limb is thrown by it), every body but the hips hangs on a character joint from a
// body above it in the same ragdoll, and the skinned body still follows one bone per limb.
TEST_F(ShippedContent, TheEnemyRagdollIsJointedLimbsEachWithItsOwnBody) {
    SceneRegistry::Register("Empty", [](Scene&) {});
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Empty"));
    SceneObject* proto = Resources::Load<SceneObject>("Prefabs/Enemy");
    ASSERT_NE(proto, nullptr);
    SceneObject* enemy = Instantiate(*proto);
    // Child 0 holds the skeleton and child 1, used further down, the skinned body, so the order of
    // the children matters.
    Transform* hips = enemy->transform().GetChild(0)->Find("mixamorig:Hips");
    ASSERT_NE(hips, nullptr);
    PhysicsBody* hipsBody = hips->gameObject().GetComponent<PhysicsBody>();
    ASSERT_NE(hipsBody, nullptr);

    const auto bodies = hips->gameObject().GetComponentsInChildren<PhysicsBody>(true);
    for (Collider* c : hips->gameObject().GetComponentsInChildren<Collider>(true))
        EXPECT_NE(c->gameObject().GetComponent<PhysicsBody>(), nullptr) << c->name();
    for (PhysicsBody* b : bodies) {
        EXPECT_NE(b->gameObject().GetComponent<Collider>(), nullptr) << b->name();
        // The hips are the root of the ragdoll, so no joint to a body above is asked of them.
        if (b == hipsBody) continue;
        auto* joint = b->gameObject().GetComponent<CharacterJoint>();
        ASSERT_NE(joint, nullptr) << b->name();
        PhysicsBody* other = joint->connectedBody().TryGet();
        ASSERT_NE(other, nullptr) << b->name();
        // The connected body must be one of this instance's own: a joint still pointing into the
        // template would pass the null check but fail here.
        EXPECT_NE(std::find(bodies.begin(), bodies.end(), other), bodies.end()) << b->name();
        // The second condition rules out a joint to its own body, whatever IsChildOf answers for a
        // transform compared with itself.
        EXPECT_TRUE(b->transform().IsChildOf(other->transform()) && other != b) << b->name();
    }
    // A head, a torso, two arms and two legs.
    EXPECT_GE(bodies.size(), 6u);

    // dynamic_cast passes a null pointer through, so the one check below covers both a missing
    // renderer and one of another type.
    auto* skin = dynamic_cast<SkinnedMeshRenderer*>(
        enemy->transform().GetChild(1)->gameObject().GetComponent<Renderer>());
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(skin->sharedMesh(), nullptr);
    EXPECT_EQ(skin->bones().size(), 7u);
    // A bone reference can come up empty, hence the TryGet. The bone must also be this instance's
    // hips or lie below them, or the skin would not follow the ragdoll.
    for (const Ref<Transform>& bone : skin->bones()) {
        Transform* t = bone.TryGet();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t == hips || t->IsChildOf(*hips)) << t->name();
    }
}

TEST_F(ShippedContent, EveryTrackHasPairedGatesEnemiesARecoveryZoneTheBossAndMarkersOneToEight) {
    SceneRegistry::Register("Empty", [](Scene&) {});
    // (z, 'g' for a gate or 'e' for an enemy, its number or blood volume)
    std::set<std::vector<std::tuple<float, char, int>>> layouts;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("track " + std::to_string(n));
        ASSERT_TRUE(SceneRegistry::LoadSceneNow("Empty"));
        SceneObject* track = LiveTrack(n);
        ASSERT_NE(track, nullptr);

        const auto gates = track->GetComponentsInChildren<Game_FractionalBoard>();
        bool negative = false;
        for (Game_FractionalBoard* g : gates) {
            // The link has to go both ways: if gate A names B, B must name A. Their numbers must
            // differ, or the choice between them would mean nothing, and they must share one z so
            // that the swarm meets them together.
            Game_FractionalBoard* other = g->otherBoard.TryGet();
            ASSERT_NE(other, nullptr) << g->name();
            EXPECT_NE(other, g);
            EXPECT_EQ(other->otherBoard.TryGet(), g) << g->name();
            EXPECT_NE(other->AddNumber, g->AddNumber) << g->name();
            EXPECT_FLOAT_EQ(other->transform().position().z, g->transform().position().z);
            EXPECT_LE(std::fabs(g->transform().position().x), 1.5f);
            EXPECT_TRUE(g->text) << g->name();
            negative = negative || g->AddNumber < 0;
            auto* box = g->gameObject().GetComponent<BoxCollider>();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isTrigger());
        }
        // Eight gates make four pairs, and at least one gate of the track must have a negative
        // number.
        EXPECT_GE(gates.size(), 8u);
        EXPECT_TRUE(negative);

        const auto enemies = track->GetComponentsInChildren<Game_Hurt>();
        std::set<int> blood;
        // Ends as the largest z among enemies and gates; the recovery zone further down has to lie
        // beyond it and before the boss.
        float lastObstacle = 0;
        for (Game_Hurt* e : enemies) {
            blood.insert(e->BloodVolume);
            EXPECT_LE(std::fabs(e->transform().position().x), 1.5f);
            lastObstacle = std::max(lastObstacle, e->transform().position().z);
        }
        for (Game_FractionalBoard* g : gates)
            lastObstacle = std::max(lastObstacle, g->transform().position().z);
        EXPECT_GE(enemies.size(), 5u);
        // The set keeps distinct values, so this asks for three different blood volumes, not for
        // three enemies.
        EXPECT_GE(blood.size(), 3u);
        // A gate's fists join the swarm over a few frames: the next enemy stands well after it.
        for (Game_Hurt* e : enemies) {
            const float z = e->transform().position().z;
            // Minus infinity means that no gate stands before this enemy, and isfinite then skips
            // the check. With gates at z 20 and 28 and an enemy at 40, the nearest gate is 28 and
            // the gap of 12 passes; a gate at 32 would leave 8 and fail.
            float gateBefore = -INFINITY;
            for (Game_FractionalBoard* g : gates)
                if (g->transform().position().z < z)
                    gateBefore = std::max(gateBefore, g->transform().position().z);
            if (std::isfinite(gateBefore)) {
                EXPECT_GE(z - gateBefore, 10.0f) << e->name();
            }
        }
        std::vector<std::tuple<float, char, int>> layout;
        for (Game_FractionalBoard* g : gates)
            layout.emplace_back(g->transform().position().z, 'g', g->AddNumber);
        for (Game_Hurt* e : enemies) layout.emplace_back(e->transform().position().z, 'e', e->BloodVolume);
        // Sorting makes the comparison independent of the order in which the components were
        // found; insert then reports false for a layout already in the set.
        std::sort(layout.begin(), layout.end());
        EXPECT_TRUE(layouts.insert(layout).second) << "same gates and enemies as an earlier track";

        const auto bosses = track->GetComponentsInChildren<Game_HurtBoss>();
        ASSERT_EQ(bosses.size(), 1u);
        const float bossZ = bosses[0]->transform().position().z;
        const auto zones = track->GetComponentsInChildren<Game_Recovery>();
        ASSERT_EQ(zones.size(), 1u);
        EXPECT_GT(zones[0]->transform().position().z, lastObstacle);
        EXPECT_LT(zones[0]->transform().position().z, bossZ);

        std::map<int, float> markers;
        for (Game_Level* m : track->GetComponentsInChildren<Game_Level>()) {
            const int number = Game_Level::NumberOf(m->name());
            // emplace reports false when the number is already there, so two markers with the same
            // number are caught here.
            EXPECT_TRUE(markers.emplace(number, m->transform().position().z).second) << m->name();
            auto* box = m->gameObject().GetComponent<BoxCollider>();
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(box->isTrigger());
        }
        ASSERT_EQ(markers.size(), 8u);
        // z starts at the boss and moves up with the markers: with the boss at 100, marker 1 must
        // lie beyond 100, marker 2 beyond marker 1, and so on up to 8.
        float z = bossZ;
        for (int k = 1; k <= 8; ++k) {
            ASSERT_TRUE(markers.count(k)) << k;
            EXPECT_GT(markers[k], z) << k;
            z = markers[k];
        }
    }
}

}  // namespace
