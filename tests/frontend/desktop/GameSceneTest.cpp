/*
 * Runs the real game scene on the offscreen desktop and checks that its swarm, enemies and menu
 * show up in the pixels. Set-up registers the game, loads the scene and draws ten frames, so each
 * test starts from a running scene with a filled pixel copy. Tests then find objects through the
 * scene, project them to the screen and compare pixels around a change.
 */
#include "FrontendSupport.h"
#include "app/Application.h"
#include "app/InputScript.h"
#include "assets/Resources.h"
#include "gameplay/Game_Hurt.h"
#include "scene/Scene.h"

namespace fetest {
namespace {

/// The game's own start: its scene, its content, its components.
class GameSceneTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        fistwave::RegisterGame();
        SceneRegistry::LoadSceneNow("Game");
        for (int i = 0; i < 10; ++i) Frame();
        camera = Camera::main();
        // A fatal failure in set-up keeps the test body from running, so the tests can use the
        // camera unchecked.
        ASSERT_NE(camera, nullptr);
    }
    Camera* camera = nullptr;
};

TEST_F(GameSceneTest, TheSwarmIsDrawnInTheLowerHalf) {
    const Material* fist = Resources::Load<Material>("Prefabs/Materials/Fist");
    ASSERT_NE(fist, nullptr);
    const Color lit = fist->GetColor("_Color"), shade = fist->GetColor("_SColor");
    // A fist pixel has either the lit colour or that colour multiplied by the shadow colour, so
    // both count.
    auto isFist = [&](Color32 c) { return Near(c, Color32(lit), 10) || Near(c, Color32(lit * shade), 10); };
    EXPECT_GT(Count(0, 0, width, height / 2, isFist), 200);
    EXPECT_EQ(Count(0, height / 2, width, height, isFist), 0);
}

TEST_F(GameSceneTest, AnEnemyTheGameGreysIsDrawnGrey) {
    // The nearest enemy in front of the camera, greyed the way a beaten enemy is.
    SceneObject* enemy = nullptr;
    float nearest = 1e9f;
    for (Renderer* r : Renderer::All()) {
        Transform* t = &r->transform();
        while (t->parent() && !t->gameObject().GetComponent<Game_Hurt>()) t = t->parent();
        // The climb ends at the closest ancestor with the component or at the root; a renderer
        // without such an ancestor belongs to no enemy.
        if (!t->gameObject().GetComponent<Game_Hurt>()) continue;
        const float z = camera->WorldToScreenPoint(t->position()).z;
        if (z > 0 && z < nearest) nearest = z, enemy = &t->gameObject();
    }
    ASSERT_NE(enemy, nullptr);
    Transform* hips = enemy->transform().Find("Rig/mixamorig:Hips");
    ASSERT_NE(hips, nullptr);
    const Vector3 at = camera->WorldToScreenPoint(hips->position());
    // Checked before painting, so that grey at the same pixel afterwards comes from the paint.
    EXPECT_FALSE(IsGrey(At(at))) << At(at).ToString();
    PaintGrey(SecondChildMaterial(enemy->transform(), "test"));
    Frame();
    EXPECT_TRUE(IsGrey(At(at))) << At(at).ToString();
}

TEST_F(GameSceneTest, TheMenuCaptionIsDrawnOverTheTrack) {
    // The menu opens with the scene's start-up screens and fades in.
    for (int i = 0; i < 90; ++i) Frame();
    SceneObject* caption = SceneObject::Find("mTile");
    ASSERT_NE(caption, nullptr);
    Vector2 centre;
    ASSERT_TRUE(fistwave::FindUiElementCentre("mTile", centre));
    ASSERT_GT(centre.y, height / 2) << "the caption sits in the upper half";
    // A copy is needed because the next Frame overwrites the pixels.
    const std::vector<Color32> withCaption = pixels;
    caption->SetActive(false);
    Frame();
    // Pixels of the caption's box that the caption changed.
    int changed = 0;
    for (int y = int(centre.y) - 40; y <= int(centre.y) + 40; ++y)
        for (int x = int(centre.x) - 150; x <= int(centre.x) + 150; ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // The game moves on by one frame between the images, so the wide tolerance ignores
            // small shifts in colour.
            if (!Near(withCaption[i], pixels[i], 40)) ++changed;
        }
    EXPECT_GT(changed, 800) << "the caption's glyphs stand out from the track behind them";
}

}  // namespace
}  // namespace fetest
