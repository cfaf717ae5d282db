/*
 * Tests camera image effects in two ways on a tiny 8 by 4 screen. Without a usable shader, Paint
 * writes a known pattern ahead of the effects and Observe reads what arrives behind them, so an
 * unchanged image shows that the effects copied it. With RecordingBackend installed, every pass is
 * accepted and its material values are stored, so the tests can check what the effects hand to
 * their shaders. The fixture builds one camera per test, and an engine frame drives the effects.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "effects/EffectsComponents.h"
#include "effects/MotionBlurEffects.h"
#include "effects/MotionBlurWithDepthTexCtrl.h"
#include "effects/RadialBlur.h"
#include "render/Camera.h"
#include "render/RenderBackend.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace {

using namespace platform;

// Small enough for the pattern's channels to fit in a byte: at x = 7 and y = 3 they are 210, 180
// and 115.
constexpr int kW = 8, kH = 4;

/// A pattern no blur leaves as it is: every pixel different.
std::vector<Color32> Pattern() {
    // Filled row by row, so the pixel at x, y has the index y * kW + x; the result holds 32
    // pixels.
    std::vector<Color32> px;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            px.push_back(Color32(uint8_t(x * 30), uint8_t(y * 60), uint8_t(255 - x * 20), 255));
    return px;
}

/// Writes the pattern as the camera's image, before the effects under test.
struct Paint : Behaviour, ImageEffect {
    // Ignores the incoming image, so the effects get the same input whatever the camera drew.
    void OnRenderImage(RenderImage&, RenderImage& dst) override { dst.WritePixels(Pattern()); }
};
/// Records what the effects under test passed on.
struct Observe : Behaviour, ImageEffect {
    std::vector<Color32> seen;
    int calls = 0;
    void OnRenderImage(RenderImage& src, RenderImage& dst) override {
        // Counted because an Observe that was not called would leave seen empty for a reason
        // unrelated to the effects.
        ++calls;
        seen = src.ReadPixels();
        Graphics::Blit(src, &dst);
    }
};

/// A backend that runs every pass by recording the material's values and copying the image, so
/// the values the effects hand to their shaders can be checked.
struct RecordingBackend : RenderBackend {
    // Holds copies of the shader name and the values, so a later change to the same material does
    // not alter passes already recorded.
    struct Pass {
        std::string shader;
        std::map<std::string, MaterialValue, std::less<>> values;
    };
    std::vector<Pass> passes;
    std::string name() const override { return "Recording"; }
    bool SupportsImageEffects() const override { return true; }
    bool SupportsShader(const Shader&) const override { return true; }
    std::vector<Color32> ReadPixels(const RenderImage& i) override { return i.backendData().pixels; }
    void WritePixels(RenderImage& i, const std::vector<Color32>& p) override { i.backendData().pixels = p; }
    // Draws nothing: the tests using this backend look at the material values, not at a scene.
    void RenderCamera(const Camera&, RenderImage*) override {}
    // The destination may be null, in which case nothing is copied; DrawPass relies on this,
    // having recorded its pass beforehand.
    void Copy(const RenderImage& s, RenderImage* d) override {
        if (d) d->backendData().pixels = s.backendData().pixels;
    }
    // Ignores the pass index and reports success. A material without a shader is recorded under an
    // empty name.
    bool DrawPass(const RenderImage& s, RenderImage* d, const Material& m, int) override {
        passes.push_back({m.shader() ? m.shader()->name() : "", m.properties()});
        Copy(s, d);
        return true;
    }
};

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Screen::SetSize(kW, kH);
        RegisterEffectsComponents();
        cameraObject = SceneObject::Create("Main Camera");
        camera = cameraObject->AddComponent<Camera>();
        camera->SetClearFlags(CameraClearFlags::SolidColor);
        camera->SetBackgroundColor(Color::red());
    }
    // Removes a backend that the test installed, so the next test does not start with it;
    // references from InstallRecording end here.
    void TearDown() override {
        RenderBackend::SetCurrent(nullptr);
        Engine::Reset();
    }
    // Ownership moves to RenderBackend, so the raw pointer is taken before the move. The returned
    // reference is valid while this backend stays current.
    RecordingBackend& InstallRecording() {
        auto owned = std::make_unique<RecordingBackend>();
        RecordingBackend* b = owned.get();
        RenderBackend::SetCurrent(std::move(owned));
        return *b;
    }
    static void Frame() { Engine::Frame(1.0 / 60); }
    // The order matters: a point goes through the camera's view first and its projection second,
    // so the projection stands on the left.
    static Matrix4x4 ViewProj(const Camera& c) { return c.projectionMatrix() * c.worldToCameraMatrix(); }
    // Compares element by element with a tolerance, since a matrix times its computed inverse
    // gives the identity only up to rounding.
    static void ExpectMatrix(const Matrix4x4& a, const Matrix4x4& b, float eps = 1e-4f) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), eps) << r << "," << c;
    }

    SceneObject* cameraObject = nullptr;
    Camera* camera = nullptr;
};

TEST_F(Effects, WithoutAUsableShaderEveryEffectPassesTheImageOnUnchangedOnRealPixels) {
    // Headless: image passes are not supported, so the blurs copy; the depth blur has no shader.
    cameraObject->AddComponent<Paint>();
    // The effects sit between Paint, added before them, and Observe, added after them; the order
    // of the components is the order in which the image passes through.
    auto* depthBlur = cameraObject->AddComponent<MotionBlurWithDepthTexCtrl>();
    auto* radial = cameraObject->AddComponent<RadialBlur>();
    radial->blurFactor = 0.8f;
    cameraObject->AddComponent<MotionBlurEffects>();
    auto* observe = cameraObject->AddComponent<Observe>();
    LogCapture log;
    Frame();
    // Checked first, because the comparison of pixels means something only if the image reached
    // Observe.
    ASSERT_EQ(observe->calls, 1);
    EXPECT_EQ(observe->seen, Pattern());
    EXPECT_EQ(depthBlur->Material(), nullptr);
    EXPECT_EQ(radial->material(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);

    // Now a shader is set, but the headless backend does not support it, so Material() still
    // yields null and the image is copied as before.
    depthBlur->shader = Ref<Shader>(Shader::Find("Hidden/MotionBlurWithDepth"));
    Frame();
    EXPECT_EQ(observe->seen, Pattern()) << "an unsupported shader copies too";
    EXPECT_EQ(depthBlur->Material(), nullptr);
}

TEST_F(Effects, TheMaterialIsMadeOnceForASupportedShaderAndAgainForANewOne) {
    InstallRecording();
    auto* fx = cameraObject->AddComponent<MotionBlurWithDepthTexCtrl>();
    EXPECT_EQ(fx->Material(), nullptr) << "no shader";
    Shader* blur = Shader::Find("Hidden/MotionBlurWithDepth");
    fx->shader = Ref<Shader>(blur);
    // Material() builds the material on demand, and the field material holds the result, so later
    // calls return the same one until the shader changes.
    Material* first = fx->Material();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->shader(), blur);
    EXPECT_EQ(fx->material.TryGet(), first);
    EXPECT_EQ(fx->Material(), first) << "reused";
    Shader* radial = Shader::Find("Hidden/RadialBlur");
    fx->shader = Ref<Shader>(radial);
    Material* second = fx->Material();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->shader(), radial);
    // A handle that reads false once its object is destroyed, which the plain pointer could not
    // tell.
    Ref<Material> kept(second);
    DestroyImmediate(fx);
    EXPECT_FALSE(kept) << "the component's material goes with it";
}

TEST_F(Effects, TheDepthBlurRequestsADepthImageWhileEnabledKeepingOtherFlags) {
    // Set beforehand so that the test can tell adding the Depth flag from overwriting the whole
    // mode; disabling must likewise take away Depth alone.
    camera->SetDepthTextureMode(DepthTextureMode::MotionVectors);
    auto* fx = cameraObject->AddComponent<MotionBlurWithDepthTexCtrl>();
    EXPECT_EQ(camera->depthTextureMode(), DepthTextureMode::MotionVectors | DepthTextureMode::Depth);
    // The matrix is already stored when the component is added, before any frame has run.
    ExpectMatrix(fx->preViewMatrix, ViewProj(*camera));
    fx->SetEnabled(false);
    EXPECT_EQ(camera->depthTextureMode(), DepthTextureMode::MotionVectors);
    EXPECT_EQ(&fx->MyCamera(), camera);
}

TEST_F(Effects, TheDepthBlurHandsLastFramesMatrixAndTheInverseOfThisFramesToItsShader) {
    RecordingBackend& backend = InstallRecording();
    // Raised and tilted by 30 degrees, so the view matrix contains both a rotation and an offset.
    cameraObject->transform().SetPosition({0, 6, -8});
    cameraObject->transform().SetEulerAngles({30, 0, 0});
    auto* fx = cameraObject->AddComponent<MotionBlurWithDepthTexCtrl>();
    fx->shader = Ref<Shader>(Shader::Find("Hidden/MotionBlurWithDepth"));
    fx->blurSize = 0.8f;
    const Matrix4x4 still = ViewProj(*camera);

    // A still camera: the stored matrix and the current one agree every frame.
    for (int i = 0; i < 2; ++i) {
        Frame();
        // One pass per frame: the size is 1 after the first round and 2 after the second.
        ASSERT_EQ(backend.passes.size(), std::size_t(i + 1));
        const auto& v = backend.passes.back().values;
        EXPECT_EQ(backend.passes.back().shader, "Hidden/MotionBlurWithDepth");
        EXPECT_FLOAT_EQ(std::get<float>(v.at("_BlurSize")), 0.8f);
        ExpectMatrix(std::get<Matrix4x4>(v.at("_PreViewMatrix")), still);
        // Tests the inverse through its definition: multiplied by the matrix it should invert, it
        // must give the identity.
        ExpectMatrix(std::get<Matrix4x4>(v.at("_CurViewInserseMatrix")) * still, Matrix4x4::identity());
        ExpectMatrix(fx->preViewMatrix, still);
    }

    // The camera moves: the shader gets the matrix of the frame before and this frame's inverse.
    cameraObject->transform().SetPosition({1, 6, -6});
    // Computed after the move and before the frame, so it is the matrix the frame itself will use.
    const Matrix4x4 moved = ViewProj(*camera);
    Frame();
    {
        const auto& v = backend.passes.back().values;
        ExpectMatrix(std::get<Matrix4x4>(v.at("_PreViewMatrix")), still);
        ExpectMatrix(std::get<Matrix4x4>(v.at("_CurViewInserseMatrix")) * moved, Matrix4x4::identity());
        // The pass received the old matrix while the field now holds the new one, so the field has
        // to be updated after its value is handed to the material.
        ExpectMatrix(fx->preViewMatrix, moved);
    }

    // Off, a move while off, on again: the stored matrix is the camera's current one, not stale.
    fx->SetEnabled(false);
    cameraObject->transform().SetPosition({-2, 5, -4});
    Frame();
    // Two still frames and one moved frame make 3; the frame run while disabled adds none.
    EXPECT_EQ(backend.passes.size(), 3u) << "no pass while off";
    fx->SetEnabled(true);
    const Matrix4x4 back = ViewProj(*camera);
    // Enabling stores the matrix afresh. Otherwise the next pass would blur across the whole move
    // from {1, 6, -6} to {-2, 5, -4}.
    ExpectMatrix(fx->preViewMatrix, back);
    Frame();
    ExpectMatrix(std::get<Matrix4x4>(backend.passes.back().values.at("_PreViewMatrix")), back);
}

// The test assigns no shader, so the effect has to find it by itself. The two-part centre travels
// as a Vector4 whose last two parts are zero.
TEST_F(Effects, TheRadialBlurFindsItsShaderAndHandsItsFactorAndCentre) {
    RecordingBackend& backend = InstallRecording();
    auto* fx = cameraObject->AddComponent<RadialBlur>();
    fx->blurFactor = 0.3f;
    fx->blurCenter = {0.25f, 0.75f};
    Frame();
    ASSERT_EQ(backend.passes.size(), 1u);
    EXPECT_EQ(backend.passes[0].shader, RadialBlur::kShaderName);
    EXPECT_FLOAT_EQ(std::get<float>(backend.passes[0].values.at("_BlurFactor")), 0.3f);
    EXPECT_EQ(std::get<Vector4>(backend.passes[0].values.at("_BlurCenter")), Vector4(0.25f, 0.75f, 0, 0));
    Material* m = fx->material();
    Frame();
    EXPECT_EQ(fx->material(), m) << "one material, reused";
}

TEST_F(Effects, AnUnsupportedShaderIsReportedAsSuch) {
    auto* fx = cameraObject->AddComponent<RadialBlur>();
    // No recording backend is installed here, so the shader is found but refused; the capture
    // starts before the frame, which is when the refusal is logged.
    LogCapture log;
    Frame();
    EXPECT_TRUE(fx->gaussianBlurShader);
    EXPECT_TRUE(log.Has(LogLevel::Info, "isSupported is false"));
    EXPECT_EQ(fx->material(), nullptr);
}

// Values flow both ways. The first frame leaves the instance's fields in the shared ChangeValue
// statics and hands them to the shader. Once code changes the statics, the next frame takes the
// count and offsets back from them.
TEST_F(Effects, TheIteratedBlurSharesItsValuesAndDropsItsMaterialWhenDisabled) {
    RecordingBackend& backend = InstallRecording();
    auto* a = cameraObject->AddComponent<MotionBlurEffects>();
    a->IterationNumber = 9;
    a->Intensity = 0.4f;
    a->OffsetX = 0.2f;
    a->OffsetY = 0.7f;
    Frame();
    EXPECT_EQ(MotionBlurEffects::ChangeValue, 0.4f);
    EXPECT_EQ(MotionBlurEffects::ChangeValue2, 0.2f);
    EXPECT_EQ(MotionBlurEffects::ChangeValue3, 0.7f);
    EXPECT_EQ(MotionBlurEffects::ChangeValue4, 9.0f);
    ASSERT_EQ(backend.passes.size(), 1u);
    const auto& v = backend.passes[0].values;
    EXPECT_EQ(backend.passes[0].shader, MotionBlurEffects::kShaderName);
    EXPECT_EQ(std::get<float>(v.at("_IterationNumber")), 9.0f);
    EXPECT_EQ(std::get<float>(v.at("_Value")), 0.4f);
    EXPECT_EQ(std::get<float>(v.at("_Value2")), 0.2f);
    EXPECT_EQ(std::get<float>(v.at("_Value3")), 0.7f);
    EXPECT_EQ(std::get<Vector4>(v.at("_ScreenResolution")), Vector4(float(kW), float(kH), 0, 0))
        << "the image's size in pixels";

    // Code steering the shared values steers the count and offsets of every instance, not the
    // intensity.
    MotionBlurEffects::ChangeValue = 0.9f;
    MotionBlurEffects::ChangeValue2 = 0.1f;
    MotionBlurEffects::ChangeValue3 = 0.3f;
    MotionBlurEffects::ChangeValue4 = 4;
    Frame();
    EXPECT_EQ(a->IterationNumber, 4.0f);
    EXPECT_EQ(a->OffsetX, 0.1f);
    EXPECT_EQ(a->OffsetY, 0.3f);
    // ChangeValue was set to 0.9, yet the intensity keeps its 0.4: this one value is not read back
    // from the shared field.
    EXPECT_EQ(a->Intensity, 0.4f);
    EXPECT_EQ(std::get<float>(backend.passes.back().values.at("_IterationNumber")), 4.0f);

    // Taken before disabling, so the check below can see the material go without a frame in
    // between.
    Ref<Material> m(a->material());
    ASSERT_TRUE(m);
    a->SetEnabled(false);
    EXPECT_FALSE(m) << "destroyed at once";
    const std::size_t before = backend.passes.size();
    Frame();
    EXPECT_EQ(backend.passes.size(), before) << "no pass while off";
}

}  // namespace
