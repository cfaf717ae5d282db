/*
 * Keeps enabled lights in one shared list, in enable order, from which Main picks the first that
 * is active, and supplies a light's direction and its visited fields.
 */
#include "render/Light.h"

#include <algorithm>

#include "base/StaticReset.h"
#include "math/MathJson.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

std::vector<Ref<Light>>& Enabled() {
    static std::vector<Ref<Light>> list;
    static ResetHook reset([] { list.clear(); });
    return list;
}

}  // namespace

Vector3 Light::direction() const { return (transform().rotation() * Vector3::forward()).normalized(); }

Light* Light::Main() {
    for (const Ref<Light>& r : Enabled())
        if (Light* l = r.TryGet(); l && l->isActiveAndEnabled()) return l;
    return nullptr;
}

void Light::OnEnable() {
    auto& list = Enabled();
    Ref<Light> self(this);
    // A light already listed keeps its place, so its rank for Main stays the same.
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
}

void Light::OnDisable() {
    Ref<Light> self(this);
    // Entries that no longer refer to a light go too.
    std::erase_if(Enabled(), [&](const Ref<Light>& l) { return !l || l.SameAs(self); });
}

void Light::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("color", _color);
    v("intensity", _intensity);
}

}  // namespace platform
