#pragma once
// A small base of full-screen effects whose shader is found by name.
#include "render/Material.h"
#include "render/Shader.h"
#include "scene/Behaviour.h"

class PostEffectsBase : public platform::Behaviour {
public:
    /// Frees the materials this component made.
    void OnDestroy() override;

protected:
    /// Nothing to prepare in the base.
    virtual void CheckResources() {}
    /// Always true: every device the engine runs on has the basics.
    bool CheckSupport() { return true; }
    /// Turns the effect off.
    void NotSupported() { SetEnabled(false); }
    /// Nothing for a missing shader; `material` when it already uses the supported shader;
    /// nothing, with "isSupported is false" logged, for a shader the device cannot run;
    /// otherwise a new material of the shader, owned by this component.
    platform::Material* CheckShaderAndCreateMaterial(platform::Shader* shader, platform::Material* material);

private:
    platform::Material* _made = nullptr;
};
