/*
 * Runs the real game scene and judges it by the pixels drawn. The fixture registers the game,
 * loads its scene and lets ten frames pass before it looks up the camera. One test counts pixels
 * in the colours of a material, the other samples a point on an enemy before and after it is
 * greyed.
 */
#include "FrontendSupport.h"
#include "app/Application.h"
#include "gameplay/Game_Hurt.h"
#include "platform/Resources.h"
#include "platform/Scene.h"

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
        // A fatal failure here keeps the test body from running, so the tests can use the camera
        // unchecked.
        ASSERT_NE(camera, nullptr);
    }
    Camera* camera = nullptr;
};

TEST_F(GameSceneTest, TheSwarmIsDrawnInTheLowerHalf) {
    const Material* fist = Resources::Load<Material>("Prefabs/Materials/Fist");
    ASSERT_NE(fist, nullptr);
    const Color lit = fist->GetColor("_Color"), shade = fist->GetColor("_SColor");
    // A pixel counts in the material's plain colour or in that colour multiplied by its shade,
    // each with a tolerance of 10.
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
        // The climb also stops at the root, so the component has to be checked again.
        if (!t->gameObject().GetComponent<Game_Hurt>()) continue;
        const float z = camera->WorldToScreenPoint(t->position()).z;
        // A depth of 0 or less lies behind the camera and cannot be seen.
        if (z > 0 && z < nearest) nearest = z, enemy = &t->gameObject();
    }
    ASSERT_NE(enemy, nullptr);
    Transform* hips = enemy->transform().Find("Rig/mixamorig:Hips");
    ASSERT_NE(hips, nullptr);
    const Vector3 at = camera->WorldToScreenPoint(hips->position());
    EXPECT_FALSE(IsGrey(At(at))) << At(at).ToString();
    PaintGrey(SecondChildMaterial(enemy->transform(), "test"));
    // One frame redraws the enemy, and the same screen point is sampled again.
    Frame();
    EXPECT_TRUE(IsGrey(At(at))) << At(at).ToString();
}

}  // namespace
}  // namespace fetest
