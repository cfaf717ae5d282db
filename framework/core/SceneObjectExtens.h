#pragma once
// Get-or-add: the component of a type on a scene object, added when the object has none.
#include <string>
#include <type_traits>

#include "scene/SceneObject.h"
#include "scene/Transform.h"

/// Get-or-add component helpers for scene objects and transforms.
class SceneObjectExtens {
public:
    /// The first live T on `go`, or a new T added to it (its Awake/OnEnable run first when `go` is active).
    template <class T>
    requires std::is_base_of_v<platform::Component, T>
    static T* GetOrAdd(platform::SceneObject& go) {
        if (T* c = go.GetComponent<T>()) return c;
        return go.AddComponent<T>();
    }

    /// GetOrAdd on the scene object of `tr`.
    template <class T>
    requires std::is_base_of_v<platform::Component, T>
    static T* GetOrAdd(platform::Transform& tr) { return GetOrAdd<T>(tr.gameObject()); }

    /// GetOrAdd on the descendant of `tr` at the "/"-separated `path` of child names (relative to
    /// `tr`, as Transform::Find); nullptr, and nothing added, when there is no such descendant.
    template <class T>
    requires std::is_base_of_v<platform::Component, T>
    static T* GetOrAdd(platform::Transform& tr, const std::string& path) {
        platform::Transform* found = tr.Find(path);
        return found ? GetOrAdd<T>(found->gameObject()) : nullptr;
    }

    /// GetOrAdd at `path` below the transform of `go`; nullptr when there is no such descendant.
    template <class T>
    requires std::is_base_of_v<platform::Component, T>
    static T* GetOrAdd(platform::SceneObject& go, const std::string& path) {
        return GetOrAdd<T>(go.transform(), path);
    }
};

/// The same get-or-add under the name GetOrCom.
class SceneObjectExtended {
public:
    /// The first live T on `go`, or a new T added to it.
    template <class T>
    requires std::is_base_of_v<platform::Component, T>
    static T* GetOrCom(platform::SceneObject& go) { return SceneObjectExtens::GetOrAdd<T>(go); }

    /// GetOrCom on the scene object of `tr`.
    template <class T>
    requires std::is_base_of_v<platform::Component, T>
    static T* GetOrCom(platform::Transform& tr) { return SceneObjectExtens::GetOrAdd<T>(tr); }
};
