#pragma once
#include <string>
#include <string_view>

#include "scene/ComponentType.h"
#include "scene/Fields.h"
#include "scene/Object.h"

namespace platform {

class SceneObject;
class Transform;

/// A part attached to a scene object. Owned by its scene object; reach it through Ref<T>.
class Component : public Object {
public:
    /// The scene object this component is attached to.
    SceneObject& gameObject() const { return *_owner; }
    /// The scene object's transform.
    Transform& transform() const;
    /// The scene object's name.
    const std::string& name() const override;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;
    /// The registration record of this component's class.
    const ComponentType& Type() const { return *_type; }

    /// Declares the serialised fields once (clone, data loading, dumps). Override and call the base.
    virtual void Fields(FieldVisitor&) {}

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* _owner = nullptr;
    const ComponentType* _type = nullptr;
};

}  // namespace platform
