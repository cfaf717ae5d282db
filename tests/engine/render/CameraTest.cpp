/*
 * Checks a camera's mapping between world points and screen pixels, its matrices and rays, the
 * choice of the main camera, and loading from JSON followed by cloning. Each test starts from a
 * reset engine and a 1080 x 1920 screen, then places cameras through a shared helper and compares
 * results with values worked out by hand. The cameras, the screen size and the main camera are
 * engine-wide state, so the reset before and after each test keeps one test's objects out of the
 * next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "assets/Template.h"
#include "render/Camera.h"
#include "render/RenderComponents.h"
#include "scene/Engine.h"
#include "scene/Screen.h"

using namespace platform;

namespace {

// Expected pixels are worked out from the view geometry of a 1080 x 1920 portrait screen:
// aspect 0.5625; a 60° perspective camera sees tan 30° = 0.57735 of the depth above the centre
// and 0.57735 x 0.5625 of it to the right; an orthographic size 5 sees 5 up and 2.8125 right.
constexpr float kTan30 = 0.57735027f;
constexpr float kAspect = 1080.0f / 1920.0f;

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        RegisterRenderComponents();
        Screen::SetSize(1080, 1920);
    }
    void TearDown() override { Engine::Reset(); }

    // Sets no lens values, so the expected numbers in the tests rest on the camera's defaults: a
    // 60° perspective view and a near plane at 0.3. Every call adds another camera to the scene,
    // and earlier ones stay there until the engine is reset.
    static Camera* Make(Vector3 pos = {}, Vector3 euler = {}) {
        SceneObject* o = SceneObject::Create("Camera");
        o->transform().SetPosition(pos);
        o->transform().SetEulerAngles(euler);
        return o->AddComponent<Camera>();
    }
};

void ExpectNear(Vector3 got, Vector3 want, float tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST_F(CameraTest, WorldToScreenInPerspective) {
    Camera* cam = Make();
    EXPECT_FLOAT_EQ(cam->aspect(), kAspect);
    struct Case {
        const char* what;
        Vector3 world, screen;
    };
    // Screen z carries the depth in world units. For the lower-left quarter, the view at depth 5
    // reaches 5 x tan 30° down, and the point lies half that far: 960 - 480 = 480 in y, and
    // likewise 540 - 270 = 270 in x.
    const Case cases[] = {
        {"centre", {0, 0, 10}, {540, 960, 10}},
        {"top edge", {0, 10 * kTan30, 10}, {540, 1920, 10}},
        {"right edge", {10 * kTan30 * kAspect, 0, 10}, {1080, 960, 10}},
        {"lower-left quarter", {-2.5f * kTan30 * kAspect, -2.5f * kTan30, 5}, {270, 480, 5}},
        {"bottom-left corner far away", {-500 * kTan30 * kAspect, -500 * kTan30, 500}, {0, 0, 500}},
    };
    for (const Case& c : cases) {
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 0.05f, c.what);
        // The tolerance grows with depth because a pixel covers more of the world further away:
        // about 0.011 at depth 10, but 0.5 at depth 500.
        ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f * (1 + c.world.z), c.what);
    }
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).z, 0) << "behind the camera: negative depth";
    // This point has depth 0, where a plain perspective divide would be a division by zero.
    const Vector3 onPlane = cam->WorldToScreenPoint({1, 0, 0});
    EXPECT_TRUE(std::isfinite(onPlane.x) && std::isfinite(onPlane.y))
        << "a point beside the camera stays finite";

    // Placed and turned: from (0, 10, -10) tilted 45° down, the origin is in the centre at depth √200.
    Camera* tilted = Make({0, 10, -10}, {45, 0, 0});
    ExpectNear(tilted->WorldToScreenPoint({0, 0, 0}), {540, 960, std::sqrt(200.0f)}, 0.05f, "tilted");
    // Turned 180° about y, it looks down -z, so +x is on its left.
    Camera* back = Make({}, {0, 180, 0});
    ExpectNear(back->WorldToScreenPoint({10 * kTan30 * kAspect, 0, -10}), {0, 960, 10}, 0.05f,
               "turned round");
}

TEST_F(CameraTest, WorldToScreenInOrthographicAndViewports) {
    Camera* cam = Make({0, 0, -10});
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(5);
    struct Case {
        Vector3 world, screen;
    };
    // The camera stands at z = -10, so depth is world z + 10: z = 3 gives 13 and z = -9 gives 1.
    // Unlike in perspective, the edges stay at 5 and 2.8125 whatever the depth.
    for (const Case& c :
         {Case{{0, 0, 0}, {540, 960, 10}}, Case{{0, 5, 3}, {540, 1920, 13}},
          Case{{5 * kAspect, 0, 20}, {1080, 960, 30}}, Case{{-5 * kAspect, -5, -9}, {0, 0, 1}}}) {
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 0.05f, "orthographic");
        ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f, "orthographic back");
    }
    const Ray ray = cam->ScreenPointToRay({1080, 1920, 0});
    ExpectNear(ray.origin, {5 * kAspect, 5, -10 + 0.3f}, 1e-4f, "ray from the near plane");
    ExpectNear(ray.direction, {0, 0, 1}, 1e-6f, "parallel rays");

    // The right half of the screen: 540 x 1920 pixels, so an aspect of 0.28125.
    Camera* half = Make();
    // The rect is x, y, width and height as fractions of the screen. The viewport starts at pixel
    // 540 and is 540 wide, so its centre is at 540 + 270 = 810.
    half->SetRect({0.5f, 0, 0.5f, 1});
    EXPECT_FLOAT_EQ(half->aspect(), 0.28125f);
    ExpectNear(half->WorldToScreenPoint({0, 0, 10}), {810, 960, 10}, 0.05f, "viewport centre");
    ExpectNear(half->WorldToScreenPoint({10 * kTan30 * 0.28125f, 0, 10}), {1080, 960, 10}, 0.05f,
               "viewport edge");
    // A set aspect replaces the one derived from the viewport but leaves the viewport's pixels
    // alone: the view is now as wide as it is high, and its right edge still lands on 1080.
    half->SetAspect(1);
    ExpectNear(half->WorldToScreenPoint({10 * kTan30, 0, 10}), {1080, 960, 10}, 0.05f, "fixed aspect");
    half->ResetAspect();
    EXPECT_FLOAT_EQ(half->aspect(), 0.28125f);
}

TEST_F(CameraTest, MatricesAndRays) {
    Camera* cam = Make({1, 2, 3});
    const Matrix4x4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
    // The point is straight ahead of the camera at (1, 2, 3), so its depth is 13 - 3 = 10 and its
    // clip x is 0.
    const Vector4 clip = vp * Vector4(1, 2, 13, 1);
    EXPECT_NEAR(clip.w, 10, 1e-4f) << "perspective w is the depth";
    EXPECT_NEAR(clip.x, 0, 1e-4f);
    const Vector3 view = cam->worldToCameraMatrix().MultiplyPoint({1, 2, 13});
    EXPECT_NEAR(view.z, -10, 1e-4f) << "view space looks down -z";
    ExpectNear(cam->cameraToWorldMatrix().MultiplyPoint(view), {1, 2, 13}, 1e-4f, "and back");

    const Ray centre = cam->ScreenPointToRay({540, 960, 0});
    ExpectNear(centre.origin, {1, 2, 3.3f}, 1e-4f, "centre ray starts on the near plane");
    ExpectNear(centre.direction, {0, 0, 1}, 1e-6f, "centre ray");
    const Ray top = cam->ScreenPointToRay({540, 1920, 0});
    ExpectNear(top.direction, Vector3(0, kTan30, 1).normalized(), 1e-5f, "top ray");
}

TEST_F(CameraTest, MainCameraAndDepthImageRequest) {
    // Created first and left untagged, so picking simply the earliest camera would fail the check
    // below.
    Camera* plain = Make();
    EXPECT_EQ(Camera::main(), nullptr) << "only a camera tagged MainCamera is the main one";
    Camera* a = Make();
    a->gameObject().SetTag("MainCamera");
    Camera* b = Make();
    b->gameObject().SetTag("MainCamera");
    EXPECT_EQ(Camera::main(), a);
    a->SetEnabled(false);
    EXPECT_EQ(Camera::main(), b);
    b->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    a->SetEnabled(true);
    EXPECT_EQ(Camera::main(), a);
    // The two are the untagged camera and the re-enabled one; the camera on the inactive object is
    // not counted.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    (void)plain;

    // The setter replaces the whole set of flags, so adding or withdrawing one means combining it
    // with the current value.
    a->SetDepthTextureMode(DepthTextureMode::MotionVectors);
    a->SetDepthTextureMode(a->depthTextureMode() | DepthTextureMode::Depth);
    a->SetDepthTextureMode(a->depthTextureMode() & ~DepthTextureMode::Depth);
    EXPECT_EQ(a->depthTextureMode(), DepthTextureMode::MotionVectors)
        << "withdrawing depth keeps other flags";
}

TEST_F(CameraTest, LoadsFromDataAndClones) {
    SceneObject* proto = Template::Build(nlohmann::json::parse(R"({"name": "Rig", "tag": "MainCamera",
        "components": [{"type": "Camera", "fields": {"fieldOfView": 45, "nearClipPlane": 1, "clearFlags": "SolidColor",
            "backgroundColor": "#FF0000", "depthTextureMode": ["Depth"], "rect": [0, 0, 1, 0.5]}}]})"),
                                         "test");
    ASSERT_NE(proto, nullptr);
    SceneObject* clone = Instantiate(*proto);
    Camera* cam = clone->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    // The prototype carries the same tag and still exists here, so this also shows that a built
    // template does not count as the main camera, only its clone.
    EXPECT_EQ(Camera::main(), cam);
    EXPECT_EQ(cam->fieldOfView(), 45);
    EXPECT_EQ(cam->nearClipPlane(), 1);
    EXPECT_EQ(cam->clearFlags(), CameraClearFlags::SolidColor);
    EXPECT_EQ(cam->backgroundColor(), Color::red());
    EXPECT_EQ(cam->depthTextureMode(), DepthTextureMode::Depth);
    // The rect keeps the full width and half the height, 1080 x 960 pixels, which gives 1.125.
    EXPECT_FLOAT_EQ(cam->aspect(), 1080.0f / 960.0f);
    Engine::DeleteSilently(*proto);
}

}  // namespace
