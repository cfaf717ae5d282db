/*
 * Keeps a material's values in one map from name to variant, whatever their kind. The typed
 * setters all funnel into Set, which stores the value and takes a new change stamp; the typed
 * getters go through Find and fall back to a zero value when the name or the kind doesn't match.
 * SetShader and Clone write the map directly, so they take the stamp themselves. Materials from
 * Create live in a registry that is emptied on reset, while Clone and FromJson hand ownership to
 * the caller. ToJson and FromJson sort the same map into one JSON group per kind.
 */
#include "render/Material.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/Json.h"
#include "base/StaticReset.h"
#include "math/MathJson.h"

namespace platform {
namespace {

struct Registry {
    std::vector<std::unique_ptr<Material>> materials;
};

// The hook is registered on the first call, so a run that never creates a material has nothing to
// clear. After a reset, pointers returned earlier by Create are dangling.
Registry& Owned() {
    static Registry r;
    static ResetHook reset([] { r.materials.clear(); });
    return r;
}

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

}  // namespace

Material::Material(Shader* shader) { SetShader(shader); }

// The constructor first fills in the shader's defaults, then the whole map is replaced by the
// source's. That assignment bypasses Set, hence the explicit Changed.
std::unique_ptr<Material> Material::Clone(const Material& source) {
    auto m = std::make_unique<Material>(source.shader());
    m->_properties = source._properties;
    m->Changed();
    m->SetName(source.name() + " (Instance)");
    return m;
}

Material* Material::Create(Shader* shader) {
    auto& list = Owned().materials;
    list.push_back(std::make_unique<Material>(shader));
    // The vector holds pointers, so this address stays valid when the list grows and moves its
    // elements.
    return list.back().get();
}

Material* Material::Create(const Material& source) {
    auto& list = Owned().materials;
    list.push_back(Clone(source));
    // Clone has added " (Instance)" to the name; a registry copy takes the plain name back.
    list.back()->SetName(source.name());
    return list.back().get();
}

void Material::Release(Material* material) {
    auto& list = Owned().materials;
    // Matches by address, so null or a material owned elsewhere removes nothing.
    std::erase_if(list, [material](const std::unique_ptr<Material>& m) { return m.get() == material; });
}

void Material::SetShader(Shader* shader) {
    _shader = Ref<Shader>(shader);
    // With null the old properties stay and no new stamp is taken.
    if (!shader) return;
    // try_emplace leaves an existing entry alone, even one that was merely the previous shader's
    // default: if the old shader gave a name 0.5 and the new one declares 1, it stays 0.5.
    for (const ShaderProperty& p : shader->properties()) _properties.try_emplace(p.name, p.value);
    Changed();
}

// The map's transparent comparator allows lookup by string_view without building a string. The
// pointer refers into the map, so a later Set of that name changes what it points to.
const MaterialValue* Material::Find(std::string_view name) const {
    auto it = _properties.find(name);
    return it == _properties.end() ? nullptr : &it->second;
}

// Replacing a value may also change its kind: a float set over a colour makes GetColor return
// clear from then on.
void Material::Set(std::string_view name, MaterialValue value) {
    auto it = _properties.find(name);
    if (it == _properties.end())
        _properties.emplace(std::string(name), std::move(value));
    else
        it->second = std::move(value);
    Changed();
}

bool Material::HasProperty(std::string_view name) const { return Find(name) != nullptr; }

void Material::SetFloat(std::string_view name, float value) { Set(name, value); }

float Material::GetFloat(std::string_view name) const {
    const MaterialValue* v = Find(name);
    return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : 0.0f;
}

// Integers are stored as floats, so they are exact up to 16777216; 16777217 would read back as
// 16777216.
int Material::GetInt(std::string_view name) const { return Mathf::RoundToInt(GetFloat(name)); }

void Material::SetColor(std::string_view name, Color value) { Set(name, value); }

Color Material::GetColor(std::string_view name) const {
    const MaterialValue* v = Find(name);
    if (!v) return Color::clear();
    if (auto* c = std::get_if<Color>(v)) return *c;
    // The stored value keeps its kind; the conversion happens on each read. A vector (0.5, 0.5, 0,
    // 0) reads as red 0.5, green 0.5 and alpha 0.
    if (auto* q = std::get_if<Vector4>(v)) return {q->x, q->y, q->z, q->w};
    return Color::clear();
}

void Material::SetVector(std::string_view name, Vector4 value) { Set(name, value); }

Vector4 Material::GetVector(std::string_view name) const {
    const MaterialValue* v = Find(name);
    if (!v) return Vector4::zero();
    if (auto* q = std::get_if<Vector4>(v)) return *q;
    if (auto* c = std::get_if<Color>(v)) return static_cast<Vector4>(*c);
    return Vector4::zero();
}

void Material::SetMatrix(std::string_view name, const Matrix4x4& value) { Set(name, value); }

Matrix4x4 Material::GetMatrix(std::string_view name) const {
    const MaterialValue* v = Find(name);
    return v && std::holds_alternative<Matrix4x4>(*v) ? std::get<Matrix4x4>(*v) : Matrix4x4::identity();
}

// Null still stores an entry, so HasProperty is true afterwards although GetTexture gives null.
void Material::SetTexture(std::string_view name, Texture* texture) { Set(name, Ref<Texture>(texture)); }

Texture* Material::GetTexture(std::string_view name) const {
    const MaterialValue* v = Find(name);
    return v && std::holds_alternative<Ref<Texture>>(*v) ? std::get<Ref<Texture>>(*v).TryGet() : nullptr;
}

// Merges rather than replaces: names missing from the source keep their values here. Each copied
// property takes its own stamp.
void Material::CopyPropertiesFromMaterial(const Material& source) {
    for (const auto& [name, value] : source._properties) Set(name, value);
}

// ---- JSON ----------------------------------------------------------------------------------------

nlohmann::json Material::ToJson() const {
    nlohmann::json j = nlohmann::json::object();
    if (const Shader* s = shader()) j["shader"] = s->name();
    // All five groups start as empty objects and are written even when nothing falls into them.
    nlohmann::json colors = nlohmann::json::object(), floats = colors, vectors = colors, matrices = colors,
                   textures = colors;
    for (const auto& [name, value] : _properties) {
        if (auto* f = std::get_if<float>(&value))
            floats[name] = *f;
        else if (auto* c = std::get_if<Color>(&value))
            colors[name] = *c;
        else if (auto* q = std::get_if<Vector4>(&value))
            vectors[name] = *q;
        else if (auto* m = std::get_if<Matrix4x4>(&value)) {
            // Element (r, col) lands at index r * 4 + col, so (1, 2) is cell 6; FromJson relies on
            // the same order.
            nlohmann::json rows = nlohmann::json::array();
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col) rows.push_back((*m)(r, col));
            matrices[name] = rows;
        } else if (auto* t = std::get_if<Ref<Texture>>(&value)) {
            const Texture* tex = t->TryGet();
            // A texture is saved by path. One without a path becomes null, which keeps the name
            // but loads back as no texture.
            textures[name] = tex && !tex->path().empty() ? nlohmann::json(tex->path()) : nlohmann::json();
        }
    }
    j["colors"] = colors;
    j["floats"] = floats;
    j["vectors"] = vectors;
    j["matrices"] = matrices;
    j["textures"] = textures;
    return j;
}

std::unique_ptr<Material> Material::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("material", "must be an object");
    Shader* shader = nullptr;
    // A missing or null shader is allowed, but a name that isn't found is an error.
    if (j.contains("shader") && !j["shader"].is_null()) {
        if (!j["shader"].is_string()) Bad("shader", "must be a shader name");
        const std::string name = j["shader"].get<std::string>();
        shader = Shader::Find(name);
        if (!shader) Bad("shader", "no shader named '" + name + "'");
    }
    // Shader defaults go in here, so the groups read below override them.
    auto m = std::make_unique<Material>(shader);
    auto each = [&](const char* group, auto&& read) {
        if (!j.contains(group)) return;
        const auto& g = j[group];
        if (!g.is_object()) Bad(group, "must be an object of named values");
        for (auto it = g.begin(); it != g.end(); ++it) {
            // Conversion errors gain the group and key, such as "floats._Glossiness". A plain
            // runtime_error from Bad inside a reader already carries its place and passes through.
            try {
                read(it.key(), it.value());
            } catch (const nlohmann::json::exception& e) {
                Bad(std::string(group) + "." + it.key(), e.what());
            } catch (const JsonError& e) {
                Bad(std::string(group) + "." + it.key(), e.what());
            }
        }
    };
    // The groups share one map, so a name in two of them keeps the later kind: "_Color" under both
    // colors and vectors ends as a vector.
    each("colors",
         [&](const std::string& name, const nlohmann::json& v) { m->SetColor(name, v.get<Color>()); });
    each("floats", [&](const std::string& name, const nlohmann::json& v) {
        m->SetFloat(name, FromJsonValue<float>(v));
    });
    each("vectors",
         [&](const std::string& name, const nlohmann::json& v) { m->SetVector(name, v.get<Vector4>()); });
    each("matrices", [&](const std::string& name, const nlohmann::json& v) {
        const auto cells = FromJsonValue<std::vector<float>>(v);
        // Checked before the loop below, which indexes all 16 cells.
        if (cells.size() != 16) Bad(std::string("matrices.") + name, "must be 16 numbers, row by row");
        Matrix4x4 mat;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) mat(r, c) = cells[static_cast<std::size_t>(r * 4 + c)];
        m->SetMatrix(name, mat);
    });
    each("textures", [&](const std::string& name, const nlohmann::json& v) {
        if (v.is_null()) {
            m->SetTexture(name, nullptr);
            return;
        }
        if (!v.is_string()) Bad(std::string("textures.") + name, "must be a texture path or null");
        Texture* t = Resources::Load<Texture>(v.get<std::string>());
        if (!t) Bad(std::string("textures.") + name, "no texture '" + v.get<std::string>() + "'");
        m->SetTexture(name, t);
    });
    return m;
}

}  // namespace platform
