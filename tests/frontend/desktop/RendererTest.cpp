/*
 * Builds small scenes, draws them with the desktop renderer and judges the result by screen pixels
 * and the renderer's draw statistics. Most tests follow one path: make a camera and objects, call
 * Frame(), then read colours with At() or Count(), with WorldToScreenPoint() giving the pixel
 * where an object should appear. Pixels and statistics describe the last frame drawn, so a scene
 * change shows only after another Frame(). The two tests declared with plain TEST have no fixture
 * and reset the engine themselves at both ends.
 */
#include "FrontendSupport.h"
#include "desktop/GlRenderer.h"
#include "render/ParticleSystem.h"
#include "render/RenderBackend.h"
#include "render/TextMesh.h"

namespace fetest {
namespace {

using RendererTest = DesktopTest;

constexpr Color kFist{0.2f, 0.5f, 1.0f};
constexpr Color kShadow{0.6f, 0.6f, 0.6f};

// Accepts the lit colour and the shadowed one, which is the product of the two constants: (0.12,
// 0.3, 0.6), or about (31, 77, 153) in bytes. Counting only the lit colour would miss the dark
// side of each fist.
bool IsFist(Color32 c) { return Near(c, Color32(kFist), 8) || Near(c, Color32(kFist * kShadow), 8); }

TEST_F(RendererTest, TheSwarmIsOneInstancedDrawInTheLowerHalfWhateverItsSize) {
    for (int count : {1, 200, 2000}) {
        SCOPED_TRACE(count);
        // Each pass needs an empty scene, or the previous swarm would still be drawn and raise the
        // instance count.
        Engine::Reset();
        MakeCamera();
        MakeMesh("Ground", PrimitiveType::Plane, {0, 0, 10}, {1, 1, 4},
                 ToonMaterial(Color(0.4f, 0.8f, 0.4f)));
        // Each fist has a material of its own with the same colour, as clones of one template do.
        SceneObject* swarm = MakeSwarm(count, ToonMaterial(kFist, kShadow));
        // The result is dropped on purpose: the call itself gives the renderer its own material.
        // One draw for all fists is then possible only if batching compares what materials
        // contain, not which object they are.
        for (Transform* t : swarm->transform().Children())
            t->gameObject().GetComponent<MeshRenderer>()->material();
        Frame();
        const auto& stats = desktop->renderer().lastStats();
        // The extra instance is the ground, so 2000 fists give 2001 instances while the draw calls
        // stay at 2.
        EXPECT_EQ(stats.instances, count + 1);
        EXPECT_EQ(stats.drawCalls, 2) << "the ground and one draw for every fist";
        // Screen rows count from the bottom, so the range from 0 to height / 2 is the lower half.
        const int lower = Count(0, 0, width, height / 2, IsFist);
        const int upper = Count(0, height / 2, width, height, IsFist);
        EXPECT_GT(lower, 20);
        EXPECT_EQ(upper, 0);
    }
}

TEST_F(RendererTest, AnEnemyGreyedThroughItsOwnMaterialIsDrawnGreyWhileItsTwinKeepsItsColour) {
    Camera* cam = MakeCamera();
    Material* red = ToonMaterial(Color(0.9f, 0.1f, 0.1f));
    MeshRenderer* a = MakeMesh("EnemyA", PrimitiveType::Capsule, {-1.5f, 1, 6}, {1, 1, 1}, red);
    MeshRenderer* b = MakeMesh("EnemyB", PrimitiveType::Capsule, {1.5f, 1, 6}, {1, 1, 1}, red);
    // Both points stay valid for all three frames because neither the camera nor the capsules
    // move.
    const Vector3 pa = cam->WorldToScreenPoint(a->transform().position());
    const Vector3 pb = cam->WorldToScreenPoint(b->transform().position());
    Frame();
    EXPECT_GT(At(pa).r, 150);
    EXPECT_LT(At(pa).g, 60);
    // Up to here both renderers share one material. Asking for material() splits this one off, so
    // the new colour must not reach the twin.
    a->material()->SetColor("_Color", Color(0.5f, 0.5f, 0.5f));
    Frame();
    EXPECT_TRUE(IsGrey(At(pa))) << At(pa).ToString();
    EXPECT_GT(At(pb).r, 150) << "the twin shares the template's material";
    EXPECT_LT(At(pb).g, 60);
    a->material()->SetColor("_Color", Color(1.0f, 0.85f, 0.2f));  // lit up again
    Frame();
    // Green tells the three states apart: about 25 for the red, 128 for the grey and 217 for this
    // yellow, so a leftover of either earlier colour fails.
    EXPECT_GT(At(pa).g, 150);
}

TEST_F(RendererTest, TheSideAwayFromTheLightTakesTheShadowColour) {
    // A black background matches neither white nor red, so both counts below come from the ball
    // alone.
    MakeCamera(Color(0, 0, 0));
    // White, with a pure red shadow colour: lit pixels are white, shadowed ones red.
    MakeMesh("Ball", PrimitiveType::Sphere, {0, 1, 2}, {3, 3, 3}, ToonMaterial(Color::white(), Color::red()));
    Frame();
    const int lit =
        Count(0, 0, width, height, [](Color32 c) { return Near(c, Color32(255, 255, 255, 255)); });
    const int shadowed =
        Count(0, 0, width, height, [](Color32 c) { return Near(c, Color32(255, 0, 0, 255)); });
    EXPECT_GT(lit, 1000);
    EXPECT_GT(shadowed, 1000);
    // The light comes from the right: the shadowed side is on the left of the ball.
    const int shadowRight =
        Count(width / 2, 0, width, height, [](Color32 c) { return Near(c, Color32(255, 0, 0, 255)); });
    // Some red may cross the middle, as the light need not come exactly from the side. With 4000
    // shadowed pixels, fewer than 1000 may lie in the right half.
    EXPECT_LT(shadowRight, shadowed / 4);
}

TEST_F(RendererTest, CullingMaskLayersAndTransparencyDecideWhatShowsThrough) {
    Camera* cam = MakeCamera(Color(0, 0, 1));
    MeshRenderer* hidden =
        MakeMesh("Hidden", PrimitiveType::Box, {-1.5f, 1, 4}, {1, 1, 1}, ToonMaterial(Color::red()));
    hidden->gameObject().SetLayer(8);
    // Clears bit 8 and keeps every other layer visible, so just the box on layer 8 disappears.
    cam->SetCullingMask(~(1 << 8));
    Material* glass = Material::Create(Shader::Find("Unlit/Color"));
    glass->SetColor("_Color", Color(1, 0, 0, 0.5f));
    MeshRenderer* pane = MakeMesh("Glass", PrimitiveType::Box, {1.5f, 1, 4}, {1, 1, 1}, glass);
    Frame();
    const Color32 atHidden = At(cam->WorldToScreenPoint(hidden->transform().position()));
    EXPECT_TRUE(Near(atHidden, Color32(0, 0, 255, 255))) << atHidden.ToString();
    const Color32 atGlass = At(cam->WorldToScreenPoint(pane->transform().position()));
    // Half-transparent red over the blue background blends to 0.5 * 255, about 128, in both
    // channels. An opaque pane would give pure red.
    EXPECT_TRUE(Near(atGlass, Color32(128, 0, 128, 255), 10)) << atGlass.ToString();
    // Only the glass pane counts: a renderer removed by the culling mask is not submitted at all,
    // rather than drawn and hidden.
    EXPECT_EQ(desktop->renderer().lastStats().instances, 1);
}

TEST_F(RendererTest, ALabelIsDrawnCentredOnItsAnchorInItsColour) {
    Camera* cam = MakeCamera(Color(0, 0, 0));
    SceneObject* o = SceneObject::Create("Gate Number");
    o->transform().SetPosition({0, 1, 4});
    TextMesh* label = o->AddComponent<TextMesh>();
    label->SetText("x20");
    label->SetAnchor(TextAnchor::MiddleCenter);
    label->SetAlignment(TextAlignment::Center);
    label->SetFontSize(40);
    label->SetCharacterSize(0.25f);
    label->SetColor(Color::red());
    Frame();
    const Vector3 centre = cam->WorldToScreenPoint({0, 1, 4});
    // The loose limits also take in glyph edge pixels that are partly blended with the black
    // background.
    auto red = [](Color32 c) { return c.r > 128 && c.g < 60 && c.b < 60; };
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (red(At(x, y))) sx += x, sy += y, ++n;
    // Has to stop the test here, since the averages below divide by n.
    ASSERT_GT(n, 100);
    // The mean position of the red pixels stands for the label's centre. A label anchored at a
    // corner would shift it by about half the text's size, beyond the 12 pixels allowed.
    EXPECT_NEAR(double(sx) / double(n), centre.x, 12);
    EXPECT_NEAR(double(sy) / double(n), centre.y, 12);
    // Empty text must also remove what the previous frame drew, not leave the old glyphs in place.
    label->SetText("");
    Frame();
    EXPECT_EQ(Count(0, 0, width, height, red), 0);
}

TEST_F(RendererTest, ParticlesAreDrawnAroundTheirSystemFacingTheCamera) {
    Camera* cam = MakeCamera(Color(0, 0, 0));
    SceneObject* o = SceneObject::Create("Hit");
    o->transform().SetPosition({0, 1, 4});
    auto* ps = o->AddComponent<ParticleSystem>();
    // With no continuous emission, the 30 particles from Emit() are the only ones on screen.
    ps->SetRateOverTime(0);
    ps->SetStartSpeed(1);
    ps->SetStartSize(0.5f);
    ps->SetStartColor(Color::yellow());
    ps->Emit(30);
    Frame();
    const Vector3 centre = cam->WorldToScreenPoint({0, 1, 4});
    auto yellow = [](Color32 c) { return c.r > 100 && c.g > 90 && c.b < 40; };
    EXPECT_GT(Count(int(centre.x) - 80, int(centre.y) - 80, int(centre.x) + 80, int(centre.y) + 80, yellow),
              200);
    // Looks at the rows more than 150 pixels below the system, where slow, newly emitted particles
    // cannot have arrived.
    EXPECT_EQ(Count(0, 0, width, int(centre.y) - 150, yellow), 0);
    ps->Clear();
    Frame();
    EXPECT_EQ(Count(0, 0, width, height, yellow), 0);
}

TEST(ParticleNumbers, LiveParticlesKeepTheirNumberWhileOlderOnesDie) {
    // The renderer places particle number k the same way every frame; the number of live
    // particle i is emittedCount() - particleCount() + i.
    Engine::Reset();
    auto* ps = SceneObject::Create("Sparks")->AddComponent<ParticleSystem>();
    ps->SetRateOverTime(0);
    ps->SetStartLifetime(1);
    ps->Emit(3);
    // The first three reach age 0.6 here and 1.1 after the later step, past their lifetime of 1.
    // The two emitted in between are then only 0.5 old.
    ps->Simulate(0.6f);
    ps->Emit(2);
    EXPECT_EQ(ps->emittedCount(), 5u);
    ps->Simulate(0.5f);  // the first three die
    ASSERT_EQ(ps->particleCount(), 2);
    EXPECT_EQ(ps->emittedCount() - std::uint64_t(ps->particleCount()), 3u)
        << "the survivors are numbers 3 and 4";
    EXPECT_FLOAT_EQ(ps->particleAges()[0], 0.5f);
    EXPECT_EQ(ParticleSystem::All(), std::vector<ParticleSystem*>{ps});
    // All() lists active systems only, so deactivating the object takes its system out without
    // destroying it.
    ps->gameObject().SetActive(false);
    EXPECT_TRUE(ParticleSystem::All().empty());
    Engine::Reset();
}

TEST_F(RendererTest, ASkinnedMeshFollowsTheBoneNamedInItsMesh) {
    Camera* cam = MakeCamera(Color(0, 0, 0));
    // A unit quad facing the camera, every vertex bound to the bone "Hand".
    auto mesh = std::make_unique<Mesh>();
    mesh->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    mesh->SetTriangles({0, 1, 2, 2, 3, 0});
    mesh->SetNormals(std::vector<Vector3>(4, Vector3{0, 0, -1}));
    // An identity bind pose means the vertices are already in the bone's space, so the quad's
    // centre lands exactly on the bone.
    mesh->SetBindposes({Matrix4x4::identity()});
    // The renderer is given no bone transforms; this name is the only link to the child object
    // created below.
    mesh->SetBoneNames({"Hand"});
    BoneWeight w;
    w.weight = {1, 0, 0, 0};
    mesh->SetBoneWeights(std::vector<BoneWeight>(4, w));
    SceneObject* root = SceneObject::Create("Boss");
    root->transform().SetPosition({0, 0, 4});
    SceneObject* hand = SceneObject::Create("Hand");
    hand->transform().SetParent(&root->transform(), false);
    auto* skin = root->AddComponent<SkinnedMeshRenderer>();
    skin->SetSharedMesh(mesh.get());
    Material* m = Material::Create(Shader::Find("Unlit/Color"));
    m->SetColor("_Color", Color::green());
    skin->SetSharedMaterial(m);
    auto green = [](Color32 c) { return c.g > 200 && c.r < 40; };
    // The second position proves that the bone is read again for each frame, not just when the
    // mesh is first drawn.
    for (Vector3 at : {Vector3{-1.5f, 1, 0}, Vector3{1.5f, 2, 0}}) {
        hand->transform().SetLocalPosition(at);
        Frame();
        // Adding the offset is enough because the root is neither rotated nor scaled: (0, 0, 4)
        // plus (-1.5, 1, 0) is (-1.5, 1, 4).
        const Vector3 p = cam->WorldToScreenPoint(root->transform().position() + at);
        EXPECT_TRUE(green(At(p))) << At(p).ToString();
        // All 2500 pixels around the bone must be green, which a collapsed or misplaced quad would
        // not fill.
        EXPECT_EQ(Count(int(p.x) - 25, int(p.y) - 25, int(p.x) + 25, int(p.y) + 25, green), 50 * 50);
    }
}

/// Copies the camera's image through, noting a pixel of what it was given.
class PassThrough : public Behaviour, public ImageEffect {
public:
    // The effect stands between the camera and the screen, so it must write the destination
    // itself; without the Blit the camera's image would go no further.
    void OnRenderImage(RenderImage& source, RenderImage& destination) override {
        corner = source.ReadPixels().front();
        Graphics::Blit(source, &destination);
    }
    Color32 corner;
};

TEST_F(RendererTest, ACameraWithAnImageEffectDrawsThroughARenderImageToTheScreen) {
    Camera* cam = MakeCamera(Color(1, 0.5f, 0));
    auto* fx = cam->gameObject().AddComponent<PassThrough>();
    MeshRenderer* box =
        MakeMesh("Box", PrimitiveType::Box, {0, 1, 4}, {1, 1, 1}, ToonMaterial(Color::blue()));
    Frame();
    // The effect must receive the camera's finished image, here its background: 0.5 becomes 128.
    // The next check finds the same colour on the screen, so the copy neither loses nor alters it.
    EXPECT_TRUE(Near(fx->corner, Color32(255, 128, 0, 255))) << fx->corner.ToString();
    EXPECT_TRUE(Near(At(2, 2), Color32(255, 128, 0, 255))) << At(2, 2).ToString();
    const Color32 c = At(cam->WorldToScreenPoint(box->transform().position()));
    EXPECT_GT(c.b, 100);
    EXPECT_LT(c.r, 30);
}

TEST(RendererGles, TheSameProgramsRunOnAnOpenGlEs3Context) {
    Engine::Reset();
    RegisterRenderComponents();
    auto d = OpenOffscreen(true);
    ASSERT_TRUE(d);
    MakeCamera();
    MakeSwarm(50, ToonMaterial(kFist, kShadow));
    d->Frame(1.0 / 60);
    const auto px = d->ReadScreen();
    const long fists = std::count_if(px.begin(), px.end(), IsFist);
    EXPECT_GT(fists, 100);
    // There is no ground in this scene, so the 50 fists are the one draw call.
    EXPECT_EQ(d->renderer().lastStats().drawCalls, 1);
    // Destroys the desktop while the engine's scene still exists; left to the end of the scope, it
    // would go after the reset.
    d.reset();
    Engine::Reset();
}

}  // namespace
}  // namespace fetest
