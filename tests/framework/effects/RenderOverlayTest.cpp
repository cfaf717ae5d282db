// Render-time overlays and the camera shake built on them: what the cameras draw moves, what the
// frame's callbacks read does not.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/CameraShake.h"
#include "effects/RenderOverlay.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"
#include "scene/Transform.h"

namespace {

using namespace platform;

/// Records its object's position in every callback of the frame that is not the drawing.
struct Probe : Behaviour {
    // Fixed steps need not match frames one to one, so the tests check every entry's position and
    // not how many there are.
    std::vector<Vector3> seen;
    void FixedUpdate() override { seen.push_back(transform().position()); }
    void Update() override { seen.push_back(transform().position()); }
    void LateUpdate() override { seen.push_back(transform().position()); }
};

// Keeps two records of one object: _drawn holds its position at drawing time, and the probe holds
// what the frame's callbacks saw. An overlay works when the first moves and the second does not.
class RenderOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        _object = SceneObject::Create("Shaken");
        _object->transform().SetPosition({1, 2, 3});
        _probe = _object->AddComponent<Probe>();
        // Where the cameras draw: after the overlays' apply, before their undo.
        Engine::AddHook(
            FrameStage::Render, [this] { _drawn.push_back(_object->transform().position()); },
            HookOrder::Cameras);
    }
    void TearDown() override { Engine::Reset(); }

    SceneObject* _object = nullptr;
    Probe* _probe = nullptr;
    std::vector<Vector3> _drawn;
};

TEST_F(RenderOverlayTest, ApplyHoldsOnlyWhileTheFrameIsDrawnAndEndsWhenItSaysSo) {
    Transform* t = &_object->transform();
    int frames = 0, undos = 0;
    Vector3 saved;
    RenderOverlay::Add(
        [&] {
            // The counter goes up before the test, so calls 1 to 3 apply and call 4 returns false,
            // which ends the overlay. Frames 5 and 6 run without it.
            if (++frames > 3) return false;
            // Saved anew in every frame and restored by the undo, which brings the exact position
            // back without the rounding of a subtraction.
            saved = t->position();
            t->SetPosition(saved + Vector3{0, 1, 0});
            return true;
        },
        [&] {
            ++undos;
            t->SetPosition(saved);
        });
    for (int i = 0; i < 6; ++i) Engine::Frame(0.02);
    // Asserted because the loops below index _drawn up to 5.
    ASSERT_EQ(_drawn.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(_drawn[std::size_t(i)], (Vector3{1, 3, 3})) << "frame " << i;
    for (int i = 3; i < 6; ++i) EXPECT_EQ(_drawn[std::size_t(i)], (Vector3{1, 2, 3})) << "frame " << i;
    EXPECT_EQ(undos, 3) << "an overlay that ended is not undone for the frame it did not apply";
    for (const Vector3& p : _probe->seen) EXPECT_EQ(p, (Vector3{1, 2, 3}));
    EXPECT_EQ(t->position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(RenderOverlay::Count(), 0);
}

// Each overlay doubles the position it finds, so {1, 2, 3} becomes {2, 4, 6} and then {4, 8, 12}.
// Undoing the second first gives {2, 4, 6} and then {1, 2, 3}; in the opposite order the object
// would be left at {2, 4, 6}.
TEST_F(RenderOverlayTest, OverlaysOnOneObjectUnwindInReverseAndRemoveWaitsForTheUndo) {
    Transform* t = &_object->transform();
    // Sized up front, as the lambdas index it by reference; both overlays are removed before it
    // goes out of scope.
    std::vector<Vector3> saved(2);
    int ids[2];
    for (int k = 0; k < 2; ++k)
        ids[k] = RenderOverlay::Add(
            [t, &saved, k] {
                saved[std::size_t(k)] = t->position();
                t->SetPosition(saved[std::size_t(k)] * 2.0f);
                return true;
            },
            [t, &saved, k] { t->SetPosition(saved[std::size_t(k)]); });
    Engine::Frame(0.02);
    EXPECT_EQ(_drawn.back(), (Vector3{4, 8, 12}));
    EXPECT_EQ(t->position(), (Vector3{1, 2, 3})) << "undone last to first";
    // Removed between frames, when nothing is applied. The remaining overlay now starts from {1,
    // 2, 3}, so the next drawing shows a single doubling.
    RenderOverlay::Remove(ids[0]);
    Engine::Frame(0.02);
    EXPECT_EQ(_drawn.back(), (Vector3{2, 4, 6}));
    RenderOverlay::Remove(ids[1]);
    Engine::Frame(0.02);
    EXPECT_EQ(_drawn.back(), (Vector3{1, 2, 3}));
    EXPECT_EQ(RenderOverlay::Count(), 0);
}

TEST_F(RenderOverlayTest, CameraShakeMovesOnlyTheDrawnPictureAndFadesOut) {
    auto* shake = _object->AddComponent<CameraShake>();
    Engine::Frame(0.02);
    shake->Shake(0.2f, 0.3f);
    EXPECT_FLOAT_EQ(shake->CurrentAmplitude(), 0.2f);
    shake->Shake(0.1f, 1.0f);  // weaker while it runs: ignored
    EXPECT_FLOAT_EQ(shake->CurrentAmplitude(), 0.2f);
    // Clears the frames before the shake, so index 0 is the first shaken one. At 0.02 s per frame,
    // 0.3 s covers 15 frames, and the picture must be still from index 15 on.
    _drawn.clear();
    _probe->seen.clear();
    for (int i = 0; i < 30; ++i) Engine::Frame(0.02);
    int moved = 0;
    float largest = 0;
    for (std::size_t i = 0; i < _drawn.size(); ++i) {
        const float d = (_drawn[i] - Vector3{1, 2, 3}).magnitude();
        largest = std::max(largest, d);
        if (d > 0) ++moved;
        if (i >= 15) {
            EXPECT_EQ(d, 0.0f) << "still after its 0.3 s, frame " << i;
        }
    }
    // Asks for 10 of the 15 frames and not all of them, which leaves room for offsets that happen
    // to be zero.
    EXPECT_GE(moved, 10) << "the drawn picture shakes during the shake";
    // 0.2 times the root of 2, about 0.283, is the length of an offset of 0.2 along each of two
    // axes; the small extra covers rounding.
    EXPECT_LE(largest, 0.2f * std::sqrt(2.0f) + 1e-4f) << "never beyond its amplitude";
    for (const Vector3& p : _probe->seen) EXPECT_EQ(p, (Vector3{1, 2, 3}));
    EXPECT_EQ(_object->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(shake->CurrentAmplitude(), 0.0f);
    EXPECT_EQ(RenderOverlay::Count(), 0) << "an ended shake leaves no overlay behind";

    // A shake of a destroyed camera ends with it.
    shake->Shake(0.2f, 1.0f);
    // Runs one frame of the new shake, so it is under way when its object is destroyed.
    Engine::Frame(0.02);
    DestroyImmediate(_object);
    // The render hook reads _object in every frame, so it needs a living object before the next
    // one runs.
    _object = SceneObject::Create("Other");
    Engine::Frame(0.02);
    EXPECT_EQ(RenderOverlay::Count(), 0);
}

}  // namespace
