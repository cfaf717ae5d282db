#pragma once
// An iterated directional blur of a camera's image. The iteration count and the offsets can be
// steered for every instance at once through the shared static values.
#include "render/Material.h"
#include "render/RenderBackend.h"
#include "render/Shader.h"
#include "scene/Behaviour.h"

class MotionBlurEffects : public platform::Behaviour, public platform::ImageEffect {
public:
    /// The shader found before the first frame.
    static constexpr const char* kShaderName = "Hidden/IteratedMotionBlur";

    /// The blur shader.
    platform::Ref<platform::Shader> CurShader;
    /// Samples along the blur, "_IterationNumber".
    float IterationNumber = 15;
    /// Blur strength, "_Value".
    float Intensity = 0.125f;
    /// Direction offsets, "_Value2" and "_Value3".
    float OffsetX = 0.5f;
    float OffsetY = 0.5f;

    /// Shared copies of Intensity, OffsetX, OffsetY and IterationNumber, one set for all instances;
    /// every frame each instance takes IterationNumber, OffsetX and OffsetY from them.
    static inline float ChangeValue = 0;
    static inline float ChangeValue2 = 0;
    static inline float ChangeValue3 = 0;
    static inline float ChangeValue4 = 0;

    /// The material of CurShader, made on first use.
    platform::Material* material();

    /// Copies this instance's values into the shared ones (as an edit in the scene does).
    void OnValidate();
    /// Publishes the values, then finds the shader by name.
    void Start() override;
    /// Takes the iteration count and offsets from the shared values.
    void Update() override;
    /// Destroys the material at once.
    void OnDisable() override;
    void OnDestroy() override;
    /// The blur pass, or a plain copy without a shader.
    void OnRenderImage(platform::RenderImage& source, platform::RenderImage& destination) override;
    /// IterationNumber, Intensity, OffsetX, OffsetY.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Vector4 ScreenResolution;
    platform::Material* CurMaterial = nullptr;
};
