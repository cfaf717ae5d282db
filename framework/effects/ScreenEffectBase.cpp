/*
 * Makes the material for a shader chosen in the scene and checks it again on each request. The
 * answer is stored, null included, so a shader changed or cleared while running takes effect at
 * the next call.
 */
#include "effects/ScreenEffectBase.h"

using platform::Shader;

platform::Material* ScreenEffectBase::Material() {
    platform::Material* m = CheckShaderAndCreatMat(shader.TryGet(), material.TryGet());
    material = platform::Ref<platform::Material>(m);
    return m;
}

platform::Material* ScreenEffectBase::CheckShaderAndCreatMat(Shader* s, platform::Material* m) {
    if (!s || !s->isSupported()) return nullptr;
    // The usual case: the stored material comes back and nothing is created.
    if (m && m->shader() == s) return m;
    // A material made for an earlier shader goes: nothing else holds it.
    if (_made && _made != m) platform::Material::Release(_made);
    _made = platform::Material::Create(s);
    _made->SetName(s->name() + " (effect)");
    return _made;
}

void ScreenEffectBase::OnDestroy() {
    if (_made) platform::Material::Release(_made);
    _made = nullptr;
}

void ScreenEffectBase::Fields(platform::FieldVisitor& v) { v("shader", shader); }
