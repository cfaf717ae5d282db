#pragma once
// Blurs a camera's image along the camera's own motion since the previous frame: the shader
// rebuilds each pixel's world point from the depth image with the inverse of this frame's
// view-projection and projects it with the previous frame's.
#include "effects/ScreenEffectBase.h"
#include "render/Camera.h"
#include "render/RenderBackend.h"

class MotionBlurWithDepthTexCtrl : public ScreenEffectBase, public platform::ImageEffect {
public:
    static constexpr const char* _BlurSize = "_BlurSize";
    static constexpr const char* _PreViewMatrix = "_PreViewMatrix";
    static constexpr const char* _CurViewInserseMatrix = "_CurViewInserseMatrix";

    /// Blur strength handed to the shader (0 none).
    float blurSize = 0.5f;
    /// Projection x world-to-camera of the camera at the previous frame the effect ran.
    platform::Matrix4x4 preViewMatrix = platform::Matrix4x4::identity();

    /// The camera on this object, looked up once; throws MissingReferenceError when there is none.
    platform::Camera& MyCamera();

    /// Asks the camera for a depth image and takes its current view-projection.
    void OnEnable() override;
    /// Withdraws the depth image request (other flags stay).
    void OnDisable() override;
    /// The blur pass, or a plain copy without a usable material.
    void OnRenderImage(platform::RenderImage& source, platform::RenderImage& destination) override;
    /// shader, blurSize.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Ref<platform::Camera> myCamera;
};
