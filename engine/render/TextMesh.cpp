/*
 * Keeps a list of enabled text labels for a renderer to draw, and converts text alignment to and
 * from JSON names. OnEnable and OnDisable maintain the list, and All reads it, filtering once more
 * by the current state.
 */
#include "render/TextMesh.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/StaticReset.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

// Holds Ref handles rather than raw pointers, so a label destroyed while listed reads as null
// instead of dangling. The reset hook empties the list between runs.
std::vector<Ref<TextMesh>>& Enabled() {
    static std::vector<Ref<TextMesh>> list;
    static ResetHook reset([] { list.clear(); });
    return list;
}

// Indexed by the enumerator's value in both directions, so the order must match TextAlignment.
constexpr const char* kAlignments[] = {"Left", "Center", "Right"};

template <class E, std::size_t N>
void ReadName(const nlohmann::json& j, E& out, const char* const (&names)[N], const char* what) {
    if (j.is_string())
        for (std::size_t i = 0; i < N; ++i)
            if (j.get_ref<const std::string&>() == names[i]) {
                out = static_cast<E>(i);
                return;
            }
    throw nlohmann::json::type_error::create(302, std::string("not a ") + what + ": " + j.dump(), &j);
}

}  // namespace

void to_json(nlohmann::json& j, TextAlignment a) { j = kAlignments[static_cast<int>(a)]; }
void from_json(const nlohmann::json& j, TextAlignment& a) { ReadName(j, a, kAlignments, "text alignment"); }

void TextMesh::OnEnable() {
    auto& list = Enabled();
    Ref<TextMesh> self(this);
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
}

void TextMesh::OnDisable() {
    Ref<TextMesh> self(this);
    // Drops dead handles along with this label, so the list does not collect them.
    std::erase_if(Enabled(), [&](const Ref<TextMesh>& t) { return !t || t.SameAs(self); });
}

void TextMesh::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("text", _text);
    v("fontSize", _fontSize);
    v("characterSize", _characterSize);
    v("lineSpacing", _lineSpacing);
    v("anchor", _anchor);
    v("alignment", _alignment);
    v("color", _color);
}

std::vector<TextMesh*> TextMesh::All() {
    std::vector<TextMesh*> out;
    for (const Ref<TextMesh>& t : Enabled())
        if (TextMesh* p = t.TryGet(); p && p->isActiveAndEnabled()) out.push_back(p);
    return out;
}

}  // namespace platform
