#pragma once
// Blurs a camera's image towards a centre point, more the farther a pixel is from it.
#include "effects/PostEffectsBase.h"
#include "render/RenderBackend.h"

class RadialBlur : public PostEffectsBase, public platform::ImageEffect {
public:
    /// The shader found before the first frame.
    static constexpr const char* kShaderName = "Hidden/RadialBlur";

    /// The radial blur shader.
    platform::Ref<platform::Shader> gaussianBlurShader;
    /// Blur strength, "_BlurFactor" (0 none).
    float blurFactor = 0;
    /// Centre of the blur in viewport fractions, "_BlurCenter".
    platform::Vector2 blurCenter{0.5f, 0.5f};

    /// The material of the shader (made on first use); nullptr without a usable shader.
    platform::Material* material();

    /// Finds the shader by name.
    void Start() override;
    /// The blur pass, or a plain copy without a usable material.
    void OnRenderImage(platform::RenderImage& source, platform::RenderImage& destination) override;
    /// blurFactor, blurCenter.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Ref<platform::Material> mat;
};
