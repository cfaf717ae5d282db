/*
 * Draws a camera's image through a blur material, with the iteration count and offsets steered by
 * static values shared between instances. Start publishes this instance's fields and Update copies
 * three of them back each frame, so the instance that published last sets them for the others. The
 * strength is not copied back: each instance draws with its own Intensity.
 */
#include "effects/MotionBlurEffects.h"

#include "base/StaticReset.h"

namespace {

// The shared values are application state: a reset starts them over.
void WatchResets() {
    // A function-local static, so the hook is registered once, however often OnValidate runs.
    static platform::ResetHook reset([] {
        MotionBlurEffects::ChangeValue = MotionBlurEffects::ChangeValue2 = 0;
        MotionBlurEffects::ChangeValue3 = MotionBlurEffects::ChangeValue4 = 0;
    });
}

}  // namespace

platform::Material* MotionBlurEffects::material() {
    if (!CurMaterial) {
        CurMaterial = platform::Material::Create(CurShader.TryGet());
        CurMaterial->SetName("MotionBlurEffects (effect)");
    }
    return CurMaterial;
}

void MotionBlurEffects::OnValidate() {
    WatchResets();
    ChangeValue = Intensity;
    ChangeValue2 = OffsetX;
    ChangeValue3 = OffsetY;
    ChangeValue4 = IterationNumber;
}

void MotionBlurEffects::Start() {
    OnValidate();
    CurShader = platform::Ref<platform::Shader>(platform::Shader::Find(kShaderName));
}

void MotionBlurEffects::Update() {
    IterationNumber = ChangeValue4;
    OffsetX = ChangeValue2;
    OffsetY = ChangeValue3;
}

// Clearing the pointer lets OnDestroy call this again without a second release, and a component
// that is enabled again gets a new material at its next draw.
void MotionBlurEffects::OnDisable() {
    if (CurMaterial) platform::Material::Release(CurMaterial);
    CurMaterial = nullptr;
}

void MotionBlurEffects::OnDestroy() { OnDisable(); }

void MotionBlurEffects::OnRenderImage(platform::RenderImage& source, platform::RenderImage& destination) {
    if (!CurShader) {
        platform::Graphics::Blit(source, &destination);
        return;
    }
    platform::Material* m = material();
    m->SetFloat("_IterationNumber", IterationNumber);
    m->SetFloat("_Value", Intensity);
    m->SetFloat("_Value2", OffsetX);
    m->SetFloat("_Value3", OffsetY);
    ScreenResolution = platform::Vector4(float(source.width()), float(source.height()), 0, 0);
    m->SetVector("_ScreenResolution", ScreenResolution);
    platform::Graphics::Blit(source, &destination, *m);
}

void MotionBlurEffects::Fields(platform::FieldVisitor& v) {
    v("IterationNumber", IterationNumber);
    v("Intensity", Intensity);
    v("OffsetX", OffsetX);
    v("OffsetY", OffsetY);
}
