#pragma once
// Materials: a shader and named property values (floats, colours, vectors, matrices, textures).
//
// A material starts with its shader's declared properties at their defaults; setting a property
// the shader does not declare adds it. Colours and vectors are one kind of value seen two ways (a
// colour reads as the vector (r, g, b, a) and back), as are floats and integers. Reading a property
// that is missing, or of another kind, gives the kind's zero (clear, 0, zero vector, identity,
// no texture). The main colour is "_Color", the main texture "_MainTex".
//
// Who owns a material: one loaded from a data file belongs to the built-in resources; a renderer's
// own instance belongs to the renderer; one made in code with Create belongs to the material
// registry until Release (or the application reset).
//
// Data file (a built-in resource, e.g. "Materials/Enemy.json"):
//   { "kind": "Material", "shader": "Toon/Lit",
//     "colors":   { "_Color": [1, 1, 1, 1], "_SColor": "#808080" },
//     "floats":   { "_Glossiness": 0.2 },
//     "vectors":  { "_BlurCenter": [0.5, 0.5, 0, 0] },
//     "matrices": { "_M": [16 numbers, row by row] },
//     "textures": { "_MainTex": "TexturePacker/Skin/skin" } }      (every member optional)
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "render/Shader.h"

namespace platform {

class Material : public Asset {
public:
    /// A material of `shader` (may be null) with the shader's default properties.
    explicit Material(Shader* shader = nullptr);

    /// A new material with the same shader and property values, named "<name> (Instance)".
    static std::unique_ptr<Material> Clone(const Material& source);
    /// A material made in code, owned by the material registry until Release or the application reset.
    static Material* Create(Shader* shader);
    /// The same, as a copy of `source`.
    static Material* Create(const Material& source);
    /// Destroys a material made by Create now (handles to it read null); others are left alone.
    static void Release(Material* material);

    /// The shader (may be null).
    Shader* shader() const { return _shader.TryGet(); }
    /// Changes the shader; values already set stay, the new shader's missing properties get their defaults.
    void SetShader(Shader* shader);

    /// "_Color".
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    /// "_MainTex".
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(Texture* t) { SetTexture("_MainTex", t); }

    /// True when the material holds a value of that name (its shader's or one set on it).
    bool HasProperty(std::string_view name) const;
    /// Named values of each kind; see the file comment for shared kinds and missing names.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
    /// The float value rounded to the nearest integer.
    int GetInt(std::string_view name) const;
    void SetColor(std::string_view name, Color value);
    Color GetColor(std::string_view name) const;
    void SetVector(std::string_view name, Vector4 value);
    Vector4 GetVector(std::string_view name) const;
    void SetMatrix(std::string_view name, const Matrix4x4& value);
    Matrix4x4 GetMatrix(std::string_view name) const;
    void SetTexture(std::string_view name, Texture* texture);
    Texture* GetTexture(std::string_view name) const;
    /// Copies every property value of `source` (the shader stays).
    void CopyPropertiesFromMaterial(const Material& source);

    /// A number that moves on with every change of a property value (each set, even of the same
    /// value) and that no other material has had: a reader that looks often at materials that
    /// seldom change (a replay's colours) keeps the one it saw and compares, and a material put in
    /// another's place reads as changed too.
    uint64_t ChangeStamp() const { return _changeStamp; }

    /// Every property by name.
    const std::map<std::string, MaterialValue, std::less<>>& properties() const { return _properties; }

    /// The data form of the file comment (without "kind").
    nlohmann::json ToJson() const;
    /// Builds a material from the data form; throws std::runtime_error naming the member that is
    /// wrong. Texture paths load from the built-in resources.
    static std::unique_ptr<Material> FromJson(const nlohmann::json& j);

private:
    const MaterialValue* Find(std::string_view name) const;
    void Set(std::string_view name, MaterialValue value);

    void Changed() { _changeStamp = ++_stamps; }

    Ref<Shader> _shader;
    std::map<std::string, MaterialValue, std::less<>> _properties;
    static inline uint64_t _stamps = 0;  // the last stamp handed out
    uint64_t _changeStamp = ++_stamps;
};

}  // namespace platform
