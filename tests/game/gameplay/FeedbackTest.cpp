// The run's visual feedback: the enemy's flash and push, the floating gate number and the win's
// confetti are seen only in the drawn picture or on objects the run never reads.
#include <gtest/gtest.h>

#include <vector>

#include "gameplay/Game_Confetti.h"
#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FloatText.h"
#include "gameplay/Game_Hurt.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "render/TextMesh.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"
#include "support/Fresh.h"

namespace {

using namespace platform;

constexpr Color kRed{0.9f, 0.2f, 0.2f, 1};

/// Records the enemy's position and body colour in the frame's callbacks.
struct Watch : Behaviour {
    // The enemy's own material instance, set by the fixture before the first frame, since Look()
    // reads it without a check.
    Ref<Material> material;
    std::vector<Vector3> positions;
    std::vector<Color> colours;
    // Update and LateUpdate are where game code would read the enemy, so a flash or push still
    // applied in either shows up here.
    void Update() override { Look(); }
    void LateUpdate() override { Look(); }
    void Look() {
        positions.push_back(transform().position());
        colours.push_back(material->color());
    }
};

// Samples the enemy at two points of each frame: Watch sees what the game sees, the render hook
// what the cameras draw. Feedback is right when only the second one changes.
class Feedback : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::FreshApplication();
        // An enemy as the template lays it out: the rig first, the body's renderer second.
        _enemy = SceneObject::Create("Enemy");
        _enemy->transform().SetPosition({0, 0, 10});
        SceneObject::Create("Rig")->transform().SetParent(&_enemy->transform(), false);
        SceneObject* body = SceneObject::Create("Body");
        body->transform().SetParent(&_enemy->transform(), false);
        Material* shared = Material::Create(nullptr);
        shared->SetColor(kRed);
        auto* r = body->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(shared);
        // Asks for the renderer's material rather than keeping the shared one, so the colours are
        // read from what this enemy is drawn with.
        _material = Ref<Material>(r->material());
        _watch = _enemy->AddComponent<Watch>();
        _watch->material = _material;
        // Runs in the render stage at the cameras' place in the order, so it records the picture's
        // state. It reads _enemy and _material in every frame, so both must refer to live objects
        // whenever a frame runs.
        Engine::AddHook(
            FrameStage::Render,
            [this] {
                _drawnPositions.push_back(_enemy->transform().position());
                _drawnColours.push_back(_material->color());
            },
            HookOrder::Cameras);
        // Lets the components start before a test begins. It also records one drawn sample, which
        // is why the tests clear the lists first.
        Engine::Frame(0.02);
    }
    void TearDown() override { Engine::Reset(); }

    SceneObject* _enemy = nullptr;
    Ref<Material> _material;
    Watch* _watch = nullptr;
    std::vector<Vector3> _drawnPositions;
    std::vector<Color> _drawnColours;
};

TEST_F(Feedback, AHitEnemyFlashesAndIsPushedAwayOnlyInTheDrawnPicture) {
    _drawnPositions.clear();
    _drawnColours.clear();
    // Hit from behind (smaller z): pushed forward, whiter, both fading within a fifth of a second.
    Game_Feedback::EnemyHit(_enemy->transform(), {0, 0, 9}, false);
    for (int i = 0; i < 15; ++i) Engine::Frame(0.02);
    // Asserted rather than expected, as the checks below index into the list.
    ASSERT_EQ(_drawnPositions.size(), 15u);
    EXPECT_GT(_drawnPositions[0].z, 10.1f);
    EXPECT_EQ(_drawnPositions[0].x, 0.0f);
    // The body's own green is 0.2, so a value above 0.6 can only come from the flash.
    EXPECT_GT(_drawnColours[0].g, 0.6f) << "flashed towards white";
    EXPECT_LT(_drawnPositions[3].z, _drawnPositions[0].z) << "the push eases back";
    // Ten frames of 0.02 s make the fifth of a second, so from index 10 on the enemy is drawn
    // exactly as it was, with no remainder left over.
    for (std::size_t i = 10; i < 15; ++i) {
        EXPECT_EQ(_drawnPositions[i], (Vector3{0, 0, 10})) << i;
        EXPECT_EQ(_drawnColours[i], kRed) << i;
    }
    // Covers every sample since the fixture's first frame, including those taken while the flash
    // was at its strongest.
    for (const Vector3& p : _watch->positions) EXPECT_EQ(p, (Vector3{0, 0, 10}));
    for (const Color& c : _watch->colours) EXPECT_EQ(c, kRed);
}

TEST_F(Feedback, TheFlashPutsBackWhatTheGameSetMeanwhileAndAKnockoutIsNotPushed) {
    Game_Feedback::EnemyHit(_enemy->transform(), {0, 0, 9}, true);
    Engine::Frame(0.02);
    // The knocked-out enemy greys in the middle of its flash (as its routine does): grey stays.
    PaintGrey(_material.TryGet());
    _drawnPositions.clear();
    _drawnColours.clear();
    // With the frame before the greying this makes 0.26 s, past the end of the flash, so the last
    // sample shows what was put back.
    for (int i = 0; i < 12; ++i) Engine::Frame(0.02);
    EXPECT_EQ(_drawnPositions.front(), (Vector3{0, 0, 10})) << "no push on the knockout";
    EXPECT_NE(_drawnColours.front(), Color::grey()) << "still flashing";
    EXPECT_EQ(_drawnColours.back(), Color::grey());
    // Read outside the drawing as well: restoring the red remembered at the hit would undo the
    // greying for good.
    EXPECT_EQ(_material->color(), Color::grey());
    // An enemy destroyed while it flashes: the flash ends without touching it.
    Game_Feedback::EnemyHit(_enemy->transform(), {0, 0, 9}, false);
    Engine::Frame(0.02);
    DestroyImmediate(_enemy);
    _enemy = SceneObject::Create("Other");
    _material = Ref<Material>(Material::Create(nullptr));
    for (int i = 0; i < 3; ++i) Engine::Frame(0.02);
}

TEST(FeedbackEffects, TheGateNumberStaysAtTheGateRisesFadesAndGoes) {
    testsupport::FreshApplication();
    SceneObject* swarm = SceneObject::Create("Swarm");
    swarm->transform().SetPosition({0.5f, 0, 40});
    SceneObject* go = SceneObject::Create("FX_GainText");
    auto* label = go->AddComponent<TextMesh>();
    auto* text = go->AddComponent<Game_FloatText>();
    text->Show("+10", Color::green(), swarm->transform().position());
    EXPECT_EQ(label->text(), "+10");
    EXPECT_EQ(label->color(), Color::green());
    const Vector3 start = Vector3{0.5f, 0, 40} + text->offset;
    EXPECT_EQ(go->transform().position(), start);
    EXPECT_EQ(swarm->transform().childCount(), 0) << "the swarm's children stay its fists";
    // Turns false once the object is destroyed, so the end of the text can be seen without
    // touching a dead pointer.
    Ref<SceneObject> alive(go);
    float lastY = start.y, lastAlpha = 1;
    // 40 frames are 0.8 s. Should the text go early, the loop breaks before reading it and the
    // check after the loop reports it.
    for (int i = 0; i < 40; ++i) {
        swarm->transform().SetPosition({0.5f, 0, 40.0f + float(i)});  // the swarm runs on
        Engine::Frame(0.02);
        if (!alive) break;
        const Vector3 p = go->transform().position();
        EXPECT_EQ(p.x, start.x);
        EXPECT_EQ(p.z, start.z) << "stays at the gate";
        // Rise and fade are checked as one-way movements within their limits, so the easing curve
        // can change without breaking the test.
        EXPECT_GE(p.y, lastY);
        EXPECT_LE(p.y, start.y + text->rise + 1e-5f);
        EXPECT_LE(label->color().a, lastAlpha);
        lastY = p.y;
        lastAlpha = label->color().a;
    }
    EXPECT_TRUE(alive) << "still there after 0.8 s";
    EXPECT_GT(lastY, start.y);
    EXPECT_LT(lastAlpha, 0.3f);
    // Brings the total to 1 s, so the lifetime has to end between 0.8 s and 1 s.
    for (int i = 0; i < 10; ++i) Engine::Frame(0.02);
    EXPECT_FALSE(alive) << "gone after its lifetime";
    Engine::Reset();
}

TEST(FeedbackEffects, ConfettiFallsAndGoesWithoutTouchingTheGamesRandomStream) {
    testsupport::FreshApplication();
    Random::InitState(5);
    // The second number after seed 5, worked out in advance. The stream is then seeded again and
    // moved on by one, so that the next draw gives this number unless something else drew or
    // reseeded in between.
    const uint32_t expected = [] {
        Random::InitState(5);
        Random::NextUInt();
        return Random::NextUInt();
    }();
    Random::InitState(5);
    Random::NextUInt();

    SceneObject* go = SceneObject::Create("FX_Confetti");
    auto* c = go->AddComponent<Game_Confetti>();
    // Set before the first frame, in which the pieces are made.
    c->count = 30;
    Ref<SceneObject> alive(go);
    Engine::Frame(0.02);
    EXPECT_EQ(c->Pieces(), 30);
    EXPECT_EQ(go->transform().childCount(), 30);
    float highest = 0;
    for (int i = 0; i < 40; ++i) {
        Engine::Frame(0.02);
        for (int k = 0; k < go->transform().childCount(); ++k)
            highest = std::max(highest, go->transform().GetChild(k)->position().y);
    }
    EXPECT_GT(highest, 1.0f) << "thrown up";
    // Heights are summed over all pieces, as single ones may still be rising or be thrown
    // differently. The second sum is taken 0.8 s later.
    float sum = 0;
    for (int k = 0; k < go->transform().childCount(); ++k) sum += go->transform().GetChild(k)->position().y;
    for (int i = 0; i < 40; ++i) Engine::Frame(0.02);
    float later = 0;
    for (int k = 0; k < go->transform().childCount(); ++k) later += go->transform().GetChild(k)->position().y;
    EXPECT_LT(later, sum) << "falling";
    EXPECT_EQ(Random::NextUInt(), expected) << "the confetti drew from the game's stream";
    // Waits at most another 1.2 s, about 2.8 s from the start, and stops as soon as the object is
    // gone.
    for (int i = 0; i < 60 && alive; ++i) Engine::Frame(0.02);
    EXPECT_FALSE(alive);
    Engine::Reset();
}

}  // namespace
