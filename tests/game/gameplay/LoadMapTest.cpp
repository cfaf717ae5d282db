/*
 * Checks that the track loader turns the stored level id into one of five track templates and
 * places an active copy at the origin. The fixture writes five small templates, then LoadLevel
 * stores an id, creates a loader, runs a frame and searches for the resulting clone. The tests
 * also cover the links between a clone's two gates, the level-start event sent through the
 * services bridge, and the errors logged when the bridge or a template is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameplayFixture.h"
#include "base/Log.h"
#include "device/Analytics.h"
#include "gameplay/Game_FractionalBoard.h"
#include "gameplay/LevelManager.h"
#include "gameplay/LoadMap.h"
#include "services/SDKMgr.h"

using namespace gameplaytest;

namespace {

class Tracks : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        // Each layout's template names itself; it is stored inactive and placed off the origin, so
        // the loader's placing and activating show.
        for (int n = 1; n <= 5; ++n) {
            const std::string name = "Track" + std::to_string(n);
            Write("Prefabs/Level/Enemy_" + std::to_string(n) + ".json",
                  R"({"name": ")" + name + R"(", "active": false, "position": [3, 0, 9], "children": [
                    {"name": "Left", "components": [{"type": "Game_FractionalBoard",
                        "fields": {"AddNumber": 10, "otherBoard": {"ref": "Right"}}}]},
                    {"name": "Right", "components": [{"type": "Game_FractionalBoard",
                        "fields": {"AddNumber": -5, "otherBoard": {"ref": "Left"}}}]}]})");
        }
    }
    /// Runs a game scene's track loader with the stored level `id`; returns the track object.
    SceneObject* LoadLevel(int id) {
        // The id must be in the store before the frame below runs, since the loader picks its
        // template from it.
        LevelManager::Ins().SwitchLevel(id);
        SceneObject::Create("LoadMap")->AddComponent<LoadMap>();
        Frames();
        // Returns the first clone found counting up from Track1, so a track left over from an
        // earlier load can hide a later one.
        for (int n = 1; n <= 5; ++n)
            if (SceneObject* t = SceneObject::Find("Track" + std::to_string(n) + "(Clone)")) return t;
        return nullptr;
    }
};

TEST_F(Tracks, TheStoredLevelPicksOneOfFiveLayoutsInACycle) {
    struct Case {
        int id;
        const char* path;
        const char* track;
    };
    for (Case c : {Case{0, "Prefabs/Level/Enemy_1", "Track1"}, Case{4, "Prefabs/Level/Enemy_5", "Track5"},
                   Case{5, "Prefabs/Level/Enemy_1", "Track1"}, Case{7, "Prefabs/Level/Enemy_3", "Track3"}}) {
        // Id 7 gives 7 % 5 + 1 = 3, hence Enemy_3.
        LogCapture log;
        SceneObject* track = LoadLevel(c.id);
        EXPECT_TRUE(log.Has(LogLevel::Info, c.path)) << c.id;
        ASSERT_NE(track, nullptr) << c.id;
        EXPECT_EQ(track->name(), std::string(c.track) + "(Clone)");
        EXPECT_TRUE(track->activeInHierarchy());
        EXPECT_EQ(track->transform().position(), Vector3::zero());
        EXPECT_EQ(LoadMap::Ins().TryGet(), SceneObject::Find("LoadMap")->GetComponent<LoadMap>());
        // Both objects must go before the next pass: a leftover Track1 would be found ahead of
        // Track5, and Find("LoadMap") could return the old loader.
        DestroyImmediate(track);
        DestroyImmediate(SceneObject::Find("LoadMap"));
    }
}

TEST_F(Tracks, AClonedTrackPairsItsOwnGates) {
    SceneObject* track = LoadLevel(0);
    ASSERT_NE(track, nullptr);
    auto* left = track->transform().Find("Left")->gameObject().GetComponent<Game_FractionalBoard>();
    auto* right = track->transform().Find("Right")->gameObject().GetComponent<Game_FractionalBoard>();
    // The template links the gates by name, and the copy's links must lead to the gates inside the
    // same copy.
    EXPECT_EQ(left->otherBoard.TryGet(), right);
    EXPECT_EQ(right->otherBoard.TryGet(), left);
    EXPECT_EQ(left->AddNumber, 10);
}

TEST_F(Tracks, TheLevelStartIsReportedWhenTheServicesBridgeIsThere) {
    SceneObject::Create("SDKMgr")->AddComponent<SDKMgr>();
    LoadLevel(5);
    const auto& events = services::Analytics::Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().status, services::GAProgressionStatus::Start);
    // Id 5 reuses the first layout, but the event carries the running name, 5 + 1 = 6.
    EXPECT_EQ(events.front().level, "Level 6");
}

TEST_F(Tracks, WithoutTheBridgeTheTrackStillLoadsAndAMissingTemplateIsReported) {
    LogCapture log;
    EXPECT_NE(LoadLevel(1), nullptr);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "SDKMgr is missing"));
    EXPECT_TRUE(services::Analytics::Events().empty());

    // Id 3 needs template 3 % 5 + 1 = 4. The track from id 1 is still in the scene, so the result
    // of LoadLevel(3) would say nothing and only the log is checked.
    std::filesystem::remove(std::filesystem::path(Resources::Root()) / "Prefabs/Level/Enemy_4.json");
    log.Clear();
    LoadLevel(3);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Prefabs/Level/Enemy_4"));
}

}  // namespace
