#pragma once
// Shaders as the engine sees them: a name, the properties a material made from it starts with,
// and whether it is a full-screen image pass. The program itself belongs to the render backend,
// which also answers whether a shader can run on this device (Shader::isSupported).
//
// Shaders live in one registry for the whole run and are found by name. The engine registers:
//   "Standard"                _Color (white), _MainTex, _Glossiness (0.5), _Metallic (0)
//   "Unlit/Color"             _Color (white)
//   "Unlit/Texture"           _MainTex
//   "Toon/Lit"                _Color (white), _SColor (shadow colour, grey), _MainTex
//   "Text/3D"                 _Color (white), _MainTex
//   "Hidden/MotionBlurWithDepth"  image pass: _BlurSize (0.5), _PreViewMatrix, _CurViewInserseMatrix
//   "Hidden/RadialBlur"           image pass: _BlurFactor (0), _BlurCenter (0.5, 0.5, 0, 0)
//   "Hidden/IteratedMotionBlur"   image pass: _IterationNumber (15), _Value (0.125), _Value2 (0.5),
//                                 _Value3 (0.5), _ScreenResolution
// A front-end may register more (with their programs) before content is loaded.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/Resources.h"
#include "math/Math.h"
#include "render/Texture.h"

namespace platform {

/// A material property value: float, colour, vector, matrix or texture.
using MaterialValue = std::variant<float, Color, Vector4, Matrix4x4, Ref<Texture>>;

struct ShaderProperty {
    std::string name;     ///< "_Color"
    MaterialValue value;  ///< the kind and the default
};

class Shader : public Asset {
public:
    /// The registered shader of that name, or nullptr.
    static Shader* Find(std::string_view name);
    /// Registers (or replaces the declaration of) a shader; returns it. Handles stay valid.
    static Shader* Register(const std::string& name, std::vector<ShaderProperty> properties,
                            bool imagePass = false, int passCount = 1);

    /// Whether the current render backend can run it (image passes need full-screen pass support).
    bool isSupported() const;
    /// True for full-screen image passes (effects), false for surface shaders.
    bool isImagePass() const { return _imagePass; }
    /// Passes a full-screen draw may pick from.
    int passCount() const { return _passCount; }
    /// Declared properties with their defaults, in declaration order.
    const std::vector<ShaderProperty>& properties() const { return _properties; }
    /// The declared property of that name, or nullptr.
    const ShaderProperty* FindProperty(std::string_view name) const;

private:
    std::vector<ShaderProperty> _properties;
    bool _imagePass = false;
    int _passCount = 1;
};

}  // namespace platform
