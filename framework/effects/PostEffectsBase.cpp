/*
 * Turns a shader into a material, reusing the one passed in when it fits, and releases its latest
 * own material on destruction.
 */
#include "effects/PostEffectsBase.h"

#include "base/Log.h"

platform::Material* PostEffectsBase::CheckShaderAndCreateMaterial(platform::Shader* shader,
                                                                  platform::Material* material) {
    if (!shader) return nullptr;
    const bool supported = shader->isSupported();
    // The shader is compared too, so a material built for another shader is not handed back.
    if (supported && material && material->shader() == shader) return material;
    if (!supported) {
        platform::Log::Info("isSupported is false");
        return nullptr;
    }
    if (_made && _made != material) platform::Material::Release(_made);
    _made = platform::Material::Create(shader);
    _made->SetName(shader->name() + " (effect)");
    return _made;
}

void PostEffectsBase::OnDestroy() {
    if (_made) platform::Material::Release(_made);
    _made = nullptr;
}
