/*
 * Gives the blur shader the view-projection of the last blurred frame and the inverse of the
 * current one. OnEnable seeds the stored matrix; each blur pass hands it over and then replaces it
 * with the current one.
 */
#include "effects/MotionBlurWithDepthTexCtrl.h"

#include "scene/SceneObject.h"

using platform::DepthTextureMode;
using platform::Matrix4x4;

platform::Camera& MotionBlurWithDepthTexCtrl::MyCamera() {
    if (!myCamera) myCamera = platform::Ref<platform::Camera>(gameObject().GetComponent<platform::Camera>());
    return *myCamera;  // a missing camera is a missing-reference error for the frame guard
}

void MotionBlurWithDepthTexCtrl::OnEnable() {
    platform::Camera& cam = MyCamera();
    cam.SetDepthTextureMode(cam.depthTextureMode() | DepthTextureMode::Depth);
    // Seeded with the current pose, so the first blurred frame does not measure motion from the
    // identity matrix or from the pose before a pause.
    preViewMatrix = cam.projectionMatrix() * cam.worldToCameraMatrix();
}

void MotionBlurWithDepthTexCtrl::OnDisable() {
    platform::Camera& cam = MyCamera();
    cam.SetDepthTextureMode(cam.depthTextureMode() & ~DepthTextureMode::Depth);
}

void MotionBlurWithDepthTexCtrl::OnRenderImage(platform::RenderImage& source,
                                               platform::RenderImage& destination) {
    platform::Material* m = Material();
    if (!m) {
        platform::Graphics::Blit(source, &destination);
        return;
    }
    m->SetFloat(_BlurSize, blurSize);
    // Must come before preViewMatrix is overwritten below, or both matrices would describe the
    // same pose and show no motion.
    m->SetMatrix(_PreViewMatrix, preViewMatrix);
    platform::Camera& cam = MyCamera();
    const Matrix4x4 current = cam.projectionMatrix() * cam.worldToCameraMatrix();
    preViewMatrix = current;
    m->SetMatrix(_CurViewInserseMatrix, current.inverse());
    platform::Graphics::Blit(source, &destination, *m);
}

void MotionBlurWithDepthTexCtrl::Fields(platform::FieldVisitor& v) {
    ScreenEffectBase::Fields(v);
    v("blurSize", blurSize);
}
