// The finish markers' captions: each marker shows "×N" for the number it registers under in the
// swarm's marker table, on the shipped tracks and on hand-built markers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GameplayFixture.h"
#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "gameplay/Game_Level.h"
#include "gameplay/Game_MarkerLabel.h"
#include "gameplay/LevelManager.h"
#include "gameplay/LoadMap.h"
#include "render/Camera.h"
#include "render/TextMesh.h"

using namespace gameplaytest;

namespace {

/// "×" (U+00D7) in UTF-8, then the number.
std::string Times(int n) { return "\xC3\x97" + std::to_string(n); }

// ---- the shipped tracks -------------------------------------------------------------------------

/// The game's own content folder and a swarm for the markers to register with; the parameter is
/// the stored level, which picks the track layout.
class ShippedMarkers : public GameplayTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        Resources::SetRoot("");
        BuildRig();
    }
};

TEST_P(ShippedMarkers, EveryMarkerIsCaptionedWithTheNumberItRegistersUnder) {
    LevelManager::Ins().SwitchLevel(GetParam());
    SceneObject* loader = SceneObject::Create("LoadMap");
    loader->AddComponent<LoadMap>();
    Frames(2);

    // Every marker on the track, found by its behaviour rather than by a list of names.
    const std::string track = "Enemy_" + std::to_string(GetParam() % 5 + 1) + "(Clone)";
    SceneObject* root = SceneObject::Find(track);
    ASSERT_NE(root, nullptr) << track;
    const std::vector<Game_Level*> markers = root->GetComponentsInChildren<Game_Level>();
    ASSERT_FALSE(markers.empty());
    ASSERT_EQ(swarm->DicLevel.size(), markers.size()) << "every marker registers once";

    for (const auto& [number, where] : swarm->DicLevel) {
        SCOPED_TRACE("marker " + std::to_string(number));
        Transform* t = where.TryGet();
        ASSERT_NE(t, nullptr);
        auto* caption = t->gameObject().GetComponent<Game_MarkerLabel>();
        ASSERT_NE(caption, nullptr) << t->name() << " has no caption";
        TextMesh* label = caption->text.TryGet();
        ASSERT_NE(label, nullptr) << t->name() << "'s caption has no label";
        EXPECT_EQ(label->text(), Times(number)) << t->name();
        // The marker's own label, shown, and no part of the physics: the run stays the same.
        EXPECT_TRUE(label->transform().IsChildOf(*t));
        EXPECT_TRUE(label->isActiveAndEnabled());
        EXPECT_EQ(label->gameObject().GetComponentInChildren<Collider>(true), nullptr);
        EXPECT_EQ(label->gameObject().GetComponentInChildren<PhysicsBody>(true), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, ShippedMarkers, ::testing::Range(0, 5));

// ---- hand-built markers -------------------------------------------------------------------------

class Captions : public GameplayTest {
protected:
    /// A marker called `name` with a caption, wired to a label child unless `wired` is false.
    static TextMesh* Marker(const std::string& name, bool wired = true) {
        SceneObject* m = SceneObject::Create(name);
        SceneObject* child = SceneObject::Create("Caption");
        child->transform().SetParent(&m->transform(), false);
        TextMesh* label = child->AddComponent<TextMesh>();
        label->SetText("unchanged");
        auto* caption = m->AddComponent<Game_MarkerLabel>();
        if (wired) caption->text = Ref(label);
        return label;
    }
};

TEST_F(Captions, TheCaptionFollowsTheDigitThatEndsTheName) {
    // Name -> caption; "" for a name without a marker number. Only the last character counts.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Level_7", Times(7)}, {"Level_0", Times(0)}, {"Level_12", Times(2)}, {"Finish", ""}};
    std::vector<TextMesh*> labels;
    for (const auto& c : cases) labels.push_back(Marker(c.first));
    Frames();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i]->text(), cases[i].second) << cases[i].first;
        // The number the swarm's marker table files the marker under.
        const int n = Game_Level::NumberOf(cases[i].first);
        EXPECT_EQ(labels[i]->text(), n < 0 ? std::string() : Times(n)) << cases[i].first;
    }
}

TEST_F(Captions, AMissingLabelIsReportedAndNothingElseChanges) {
    LogCapture log;
    TextMesh* loose = Marker("Level_4", false);
    Frames();
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Game_MarkerLabel on Level_4: text is missing"));
    EXPECT_EQ(loose->text(), "unchanged");
}

TEST_F(Captions, TheLabelReferenceFollowsACopyOfTheMarker) {
    TextMesh* original = Marker("Level_3");
    SceneObject* copy = Instantiate(original->transform().parent()->gameObject());
    copy->SetName("Level_5");
    Frames();
    TextMesh* copied = copy->GetComponent<Game_MarkerLabel>()->text.TryGet();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original);
    EXPECT_EQ(original->text(), Times(3));
    EXPECT_EQ(copied->text(), Times(5));
}

TEST_F(Captions, TheLabelFacesTheMainCameraAsItTurns) {
    TextMesh* label = Marker("Level_2");
    SceneObject* other = SceneObject::Create("Other Camera");
    other->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    other->AddComponent<Camera>();
    SceneObject* eye = SceneObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>();
    // Two poses of the finale's camera move: the label turns with the main camera each frame,
    // whatever the other camera does, while the marker itself stays put.
    for (const Vector3 euler : {Vector3{32, 0, 0}, Vector3{12, -40, 5}}) {
        eye->transform().SetRotation(Quaternion::Euler(euler.x, euler.y, euler.z));
        Frames();
        const Quaternion want = eye->transform().rotation();
        EXPECT_NEAR(Quaternion::Angle(label->transform().rotation(), want), 0, 0.01f)
            << euler.x << " " << euler.y << " " << euler.z;
        EXPECT_EQ(label->transform().parent()->rotation(), Quaternion::identity());
    }
}

}  // namespace
