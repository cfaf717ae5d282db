#pragma once
// The base of camera image effects whose shader is chosen in the scene: turns the shader into a
// material once, and only when the device can run it.
#include "render/Material.h"
#include "render/Shader.h"
#include "scene/Behaviour.h"

class ScreenEffectBase : public platform::Behaviour {
public:
    /// The effect's shader (set in the scene).
    platform::Ref<platform::Shader> shader;
    /// The material made from `shader`, created on demand.
    platform::Ref<platform::Material> material;

    /// The material for `shader` (made on first use, stored in `material`); nullptr when the
    /// shader is missing or the device cannot run it.
    platform::Material* Material();
    /// Nothing for a missing or unsupported shader; `material` itself when it already uses the
    /// shader; otherwise a new material of the shader, owned by this component.
    platform::Material* CheckShaderAndCreatMat(platform::Shader* shader, platform::Material* material);

    /// Frees the material this component made.
    void OnDestroy() override;
    /// shader (the fields of derived classes follow).
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Material* _made = nullptr;  // the material this component made, released with it
};
