#include "FrontendSupport.h"
#include "effects/MotionBlurEffects.h"
#include "effects/MotionBlurWithDepthTexCtrl.h"
#include "effects/RadialBlur.h"
#include "render/RenderBackend.h"

namespace fetest {
namespace {

using ImagePassTest = DesktopTest;

/// Black left of `split` (a fraction of the width), white from it on.
std::vector<Color32> Split(int w, int h, float split) {
    std::vector<Color32> px(std::size_t(w) * std::size_t(h), Color32(0, 0, 0, 255));
    for (int y = 0; y < h; ++y)
        for (int x = int(float(w) * split); x < w; ++x)
            px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = Color32(255, 255, 255, 255);
    return px;
}

/// Replaces the camera's image by the split pattern, before the effect under test.
struct PaintSplit : Behaviour, ImageEffect {
    void OnRenderImage(RenderImage&, RenderImage& dst) override {
        dst.WritePixels(Split(dst.width(), dst.height(), 0.5f));
    }
};
/// Notes the image it is handed and passes it on.
struct Observe : Behaviour, ImageEffect {
    std::vector<Color32> seen;
    int width = 0;
    void OnRenderImage(RenderImage& src, RenderImage& dst) override {
        seen = src.ReadPixels();
        width = src.width();
        Graphics::Blit(src, &dst);
    }
    Color32 At(float u, float v) const {
        const int h = int(seen.size()) / width;
        return seen[std::size_t(int(v * float(h))) * std::size_t(width) + std::size_t(int(u * float(width)))];
    }
};

/// White share of ten samples from u towards the centre c covering `reach` of the way, with the
/// image white from 0.5 on: what both blurs compute along a row.
double WhiteShare(double u, double c, double reach) {
    int white = 0;
    for (int i = 0; i < 10; ++i) white += u + (c - u) * reach * i / 9.0 >= 0.5 ? 1 : 0;
    return white / 10.0;
}

TEST_F(ImagePassTest, WithoutAShaderTheImageReachesTheScreenUnchanged) {
    Camera* cam = MakeCamera();
    cam->gameObject().AddComponent<PaintSplit>();
    cam->gameObject().AddComponent<MotionBlurWithDepthTexCtrl>();  // no shader assigned
    auto* after = cam->gameObject().AddComponent<Observe>();
    Frame();
    ASSERT_FALSE(after->seen.empty());
    EXPECT_EQ(after->seen, Split(width, height, 0.5f));
    EXPECT_EQ(pixels, Split(width, height, 0.5f)) << "the screen";
}

TEST_F(ImagePassTest, TheRadialBlurPullsEachPixelTowardsTheCentreByTheFactor) {
    Camera* cam = MakeCamera();
    cam->gameObject().AddComponent<PaintSplit>();
    auto* blur = cam->gameObject().AddComponent<RadialBlur>();
    auto* after = cam->gameObject().AddComponent<Observe>();
    blur->blurFactor = 0;
    Frame();
    ASSERT_TRUE(blur->material()) << "the renderer runs the pass";
    const auto pattern = Split(width, height, 0.5f);
    int off = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) off += Diff(after->seen[i], pattern[i]) > 2 ? 1 : 0;
    EXPECT_EQ(off, 0) << "a factor of 0 leaves the image as it is";

    blur->blurFactor = 0.5f;
    blur->blurCenter = {0.25f, 0.5f};
    Frame();
    for (double u : {0.1, 0.3, 0.52, 0.6, 0.7, 0.9}) {
        const double expected = 255 * WhiteShare(u, 0.25, 0.5);
        EXPECT_NEAR(after->At(float(u), 0.5f).r, expected, 30) << "u " << u;
    }
    EXPECT_EQ(after->At(0.25f, 0.5f).r, 0) << "the centre keeps its colour";
}

TEST_F(ImagePassTest, TheIteratedBlurSmearsAlongTheDirectionFromItsOffsetPoint) {
    Camera* cam = MakeCamera();
    cam->gameObject().AddComponent<PaintSplit>();
    auto* blur = cam->gameObject().AddComponent<MotionBlurEffects>();
    blur->IterationNumber = 10;
    blur->Intensity = 0.5f;
    blur->OffsetX = 0.25f;
    blur->OffsetY = 0.5f;
    auto* after = cam->gameObject().AddComponent<Observe>();
    Frame();
    // Ten samples from u pulled towards 0.25 by up to half the way: the white share along a row.
    for (double u : {0.3, 0.55, 0.6, 0.65, 0.9}) {
        int white = 0;
        for (int i = 0; i < 10; ++i) white += 0.25 + (u - 0.25) * (1 - 0.5 * i / 10.0) >= 0.5 ? 1 : 0;
        EXPECT_NEAR(after->At(float(u), 0.5f).r, 25.5 * white, 30) << "u " << u;
    }
    // Fewer iterations with the same reach: coarser steps, the share changes accordingly.
    MotionBlurEffects::ChangeValue4 = 2;
    Frame();
    EXPECT_EQ(blur->IterationNumber, 2);
    EXPECT_NEAR(after->At(0.6f, 0.5f).r, 255, 3) << "samples at s = 1 and 0.75, both white";
    EXPECT_NEAR(after->At(0.52f, 0.5f).r, 128, 20) << "one of two samples white";
}

/// The share of pixels that differ by more than `by` between two images.
double Changed(const std::vector<Color32>& a, const std::vector<Color32>& b, int by) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += Diff(a[i], b[i]) > by ? 1 : 0;
    return double(n) / double(std::max<std::size_t>(1, a.size()));
}

TEST_F(ImagePassTest, TheDepthBlurSmearsNearGeometryAlongTheCameraMotionOnly) {
    Camera* cam = MakeCamera(Color(0, 0, 0));
    Material* white = Material::Create(Shader::Find("Unlit/Color"));
    white->SetColor("_Color", Color::white());
    MakeMesh("Box", PrimitiveType::Box, {0, 1, 4}, {2, 2, 2}, white);
    auto* before = cam->gameObject().AddComponent<Observe>();
    auto* blur = cam->gameObject().AddComponent<MotionBlurWithDepthTexCtrl>();
    blur->shader = Ref<Shader>(Shader::Find("Hidden/MotionBlurWithDepth"));
    blur->blurSize = 0.5f;
    auto* after = cam->gameObject().AddComponent<Observe>();
    Frame();
    Frame();
    ASSERT_TRUE(blur->Material());
    EXPECT_LT(Changed(before->seen, after->seen, 3), 0.001) << "a still camera blurs nothing";

    // A step sideways: the box, about 13 units away, moves some 30 pixels on screen; the far
    // background hardly moves. Only a blur that reads the depth image smears the box.
    cam->transform().SetPosition(cam->transform().position() + Vector3{1, 0, 0});
    Frame();
    const double smeared = Changed(before->seen, after->seen, 40);
    EXPECT_GT(smeared, 0.01) << "the box's sides are smeared";
    int grey = 0;
    for (const Color32& c : after->seen) grey += c.r > 50 && c.r < 200 ? 1 : 0;
    EXPECT_GT(grey, 500) << "partly covered pixels along the motion";

    Frame();
    EXPECT_LT(Changed(before->seen, after->seen, 3), 0.001) << "standing still again";
}

TEST(ImagePassGles, TheBlurPassesBuildAndRunOnAnOpenGlEs3Context) {
    Engine::Reset();
    RegisterRenderComponents();
    auto d = OpenOffscreen(true);
    ASSERT_TRUE(d);
    Camera* cam = MakeCamera();
    cam->gameObject().AddComponent<PaintSplit>();
    auto* blur = cam->gameObject().AddComponent<RadialBlur>();
    blur->blurFactor = 0.5f;
    blur->blurCenter = {0.25f, 0.5f};
    auto* depth = cam->gameObject().AddComponent<MotionBlurWithDepthTexCtrl>();
    depth->shader = Ref<Shader>(Shader::Find("Hidden/MotionBlurWithDepth"));
    cam->gameObject().AddComponent<MotionBlurEffects>()->Intensity = 0;  // builds, changes nothing
    auto* after = cam->gameObject().AddComponent<Observe>();
    d->Frame(1.0 / 60);
    ASSERT_TRUE(blur->material());
    ASSERT_TRUE(depth->Material());
    EXPECT_NEAR(after->At(0.6f, 0.5f).r, 255 * WhiteShare(0.6, 0.25, 0.5), 40)
        << "the radial blur ran (the other two, still, keep it)";
    d.reset();
    Engine::Reset();
}

}  // namespace
}  // namespace fetest
