/*
 * Keeps the table of shaders by name, with the properties and pass count each declares. The table
 * fills itself with the built-in shaders the first time it is touched, so Find and Register need
 * no set-up call before them. Whether a shader can be drawn is left to the current render backend.
 */
#include "render/Shader.h"

#include <memory>

#include "render/RenderBackend.h"

namespace platform {
namespace {

struct Registry {
    // Held by pointer so that a Shader keeps its address when the vector grows; Find and Register
    // hand that address out.
    std::vector<std::unique_ptr<Shader>> shaders;
};

Shader* FindIn(Registry& r, std::string_view name) {
    for (auto& s : r.shaders)
        if (s->name() == name) return s.get();
    return nullptr;
}

// Shaders are program set-up, like loaders: they outlive an application reset.
void AddBuiltins() {
    const Color white = Color::white();
    const Ref<Texture> none;
    Shader::Register("Standard",
                     {{"_Color", white}, {"_MainTex", none}, {"_Glossiness", 0.5f}, {"_Metallic", 0.0f}});
    Shader::Register("Unlit/Color", {{"_Color", white}});
    Shader::Register("Unlit/Texture", {{"_MainTex", none}});
    Shader::Register("Toon/Lit", {{"_Color", white}, {"_SColor", Color::grey()}, {"_MainTex", none}});
    Shader::Register("Text/3D", {{"_Color", white}, {"_MainTex", none}});
    // The trailing `true` marks this shader and the two after it as image passes.
    Shader::Register("Hidden/MotionBlurWithDepth",
                     {{"_MainTex", none},
                      {"_BlurSize", 0.5f},
                      {"_PreViewMatrix", Matrix4x4::identity()},
                      {"_CurViewInserseMatrix", Matrix4x4::identity()}},
                     true);
    Shader::Register("Hidden/RadialBlur",
                     {{"_MainTex", none}, {"_BlurFactor", 0.0f}, {"_BlurCenter", Vector4(0.5f, 0.5f, 0, 0)}},
                     true);
    Shader::Register("Hidden/IteratedMotionBlur",
                     {{"_MainTex", none},
                      {"_IterationNumber", 15.0f},
                      {"_Value", 0.125f},
                      {"_Value2", 0.5f},
                      {"_Value3", 0.5f},
                      {"_ScreenResolution", Vector4()}},
                     true);
}

Registry& Shaders() {
    static Registry r;
    static bool seeded = false;
    if (!seeded) {
        // Set before the call below: Register comes back here for the table and would otherwise
        // start the seeding again without end.
        seeded = true;
        AddBuiltins();  // re-enters Shaders(), which now returns at once
    }
    return r;
}

}  // namespace

Shader* Shader::Find(std::string_view name) { return FindIn(Shaders(), name); }

Shader* Shader::Register(const std::string& name, std::vector<ShaderProperty> properties, bool imagePass,
                         int passCount) {
    Registry& r = Shaders();
    Shader* s = FindIn(r, name);
    if (!s) {
        r.shaders.push_back(std::make_unique<Shader>());
        s = r.shaders.back().get();
        s->SetName(name);
    }
    // Registering a known name updates the same Shader object, so pointers to it stay good, but
    // pointers from FindProperty into the old list do not.
    s->_properties = std::move(properties);
    s->_imagePass = imagePass;
    // Zero or a negative count becomes 1, so a shader has at least one pass.
    s->_passCount = passCount > 0 ? passCount : 1;
    return s;
}

bool Shader::isSupported() const { return RenderBackend::Current().SupportsShader(*this); }

const ShaderProperty* Shader::FindProperty(std::string_view name) const {
    for (const ShaderProperty& p : _properties)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace platform
