/*
 * Draws the camera's image through the radial blur material, or copies it unchanged when there is
 * none. Each draw passes the stored material back to the base class for checking, so it is reused
 * while the shader stays the same.
 */
#include "effects/RadialBlur.h"

platform::Material* RadialBlur::material() {
    platform::Material* m = CheckShaderAndCreateMaterial(gaussianBlurShader.TryGet(), mat.TryGet());
    mat = platform::Ref<platform::Material>(m);
    return m;
}

void RadialBlur::Start() {
    gaussianBlurShader = platform::Ref<platform::Shader>(platform::Shader::Find(kShaderName));
}

void RadialBlur::OnRenderImage(platform::RenderImage& source, platform::RenderImage& destination) {
    platform::Material* m = material();
    if (!m) {
        platform::Graphics::Blit(source, &destination);
        return;
    }
    m->SetFloat("_BlurFactor", blurFactor);
    m->SetVector("_BlurCenter", platform::Vector4(blurCenter.x, blurCenter.y, 0, 0));
    platform::Graphics::Blit(source, &destination, *m);
}

void RadialBlur::Fields(platform::FieldVisitor& v) {
    v("blurFactor", blurFactor);
    v("blurCenter", blurCenter);
}
