#pragma once
// Object templates: deep clones of a hierarchy, and building hierarchies from data files.
//
// A clone copies every object's name, tag, layer, active flag and every declared field of every
// component; a reference that points inside the cloned hierarchy is remapped to its clone, one that
// points outside is kept. The clone is built away from any scene, then brought to life at once, so
// every Awake of the clone sees all its fields and objects in place.
//
// Data format of an object (JSON):
//   { "name": "Fist", "tag": "Fist", "layer": "Enemy" (name or index), "active": true,
//     "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees) or [x,y,z,w], "scale": [x,y,z],
//     "rect": { "anchorMin": [..], "anchorMax": [..], "pivot": [..], "anchoredPosition": [..],
//               "sizeDelta": [..] }                 (makes the transform a RectTransform)
//     "template": "Prefabs/Gate",                   (optional: start from a copy of another template;
//                                                    the keys here then override it)
//     "components": [ { "type": "BoxCollider", "enabled": true, "fields": { "size": [1,1,1] } } ],
//     "children": [ ...objects... ] }
// A reference field holds null, { "ref": "Child/Sub" } (a "/"-path from the file's root object, ""
// for the root; in a scene file the path starts with a root's name) with an optional
// "component": "ClassName", or { "asset": "Prefabs/Fist" } (a built-in resource).
// A scene file is { "objects": [ ...objects... ] }. Objects nest at most kMaxDepth levels, and a file
// at most kMaxJsonDepth levels of JSON (assets/JsonLimits.h).
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

#include "math/Math.h"
#include "scene/SceneObject.h"

namespace platform {

class Scene;

class Template {
public:
    /// Deepest nesting of objects a data file may build, counting the levels of templates it
    /// copies; deeper objects are left out with one error naming the file.
    static constexpr std::size_t kMaxDepth = 64;

    /// A template-mode copy of `original` (not in any scene, no callbacks run).
    static SceneObject* CloneTree(const SceneObject& original);
    /// Builds a template-mode tree from an object definition; problems are logged naming `source`.
    static SceneObject* Build(const nlohmann::json& def, const std::string& source);
    /// Builds the objects of a scene file into `scene` and brings them to life.
    static void BuildScene(const std::string& resourcePath, Scene& scene);
};

/// A live clone of `original` in the active scene (or under `parent`). With `worldPositionStays`
/// the clone keeps the original's world placement, else its local values are taken relative to `parent`.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr,
                         bool worldPositionStays = false);
/// A live clone placed at a world position and rotation.
SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent = nullptr);
/// Clones the component's scene object and returns the clone's matching component.
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T& original, Transform* parent = nullptr,
                                                        bool worldPositionStays = false) {
    const SceneObject& src = original.gameObject();
    std::size_t index = 0;
    for (auto& c : src.Components()) {
        if (c == &original) break;
        ++index;
    }
    SceneObject* clone = Instantiate(src, parent, worldPositionStays);
    return clone && index < clone->Components().size() ? dynamic_cast<T*>(clone->Components()[index])
                                                       : nullptr;
}

}  // namespace platform
