#pragma once
// Scene objects: a name, a tag, a layer, an active flag, a transform and components.
#include <string>
#include <string_view>
#include <vector>

#include "scene/Behaviour.h"
#include "scene/Component.h"
#include "scene/Transform.h"

namespace platform {

class Scene;

class SceneObject final : public Object {
public:
    /// A new, active, empty object at the root of the active scene.
    static SceneObject* Create(std::string name = "New Game Object");
    /// The same with a RectTransform, for UI elements.
    static SceneObject* CreateUI(std::string name = "New Game Object");

    const std::string& name() const override { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    const std::string& tag() const { return _tag; }
    void SetTag(std::string t) { _tag = std::move(t); }
    bool CompareTag(std::string_view t) const { return _tag == t; }
    /// Layer index 0..31 (see Layers).
    int layer() const { return _layer; }
    void SetLayer(int l) { _layer = l; }

    bool activeSelf() const { return _activeSelf; }
    /// Active itself, every parent active, and in a scene (a template's objects never are).
    bool activeInHierarchy() const { return _activeInHierarchy; }
    /// Activates or deactivates; the subtree's behaviours get Awake/OnEnable or OnDisable now.
    void SetActive(bool on);

    Transform& transform() const { return *_transform; }
    /// The scene holding the object (nullptr for a template's objects).
    Scene* scene() const { return _scene; }
    /// True for the objects of a loaded template (prototypes, never live).
    bool IsTemplate() const { return _scene == nullptr; }

    /// First component of class T (or derived), or nullptr.
    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    /// First T on this object or a descendant (depth first); inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    /// First T on this object or a parent.
    template <class T>
    T* GetComponentInParent() const;

    /// Adds a new T; when the object is active its Awake and OnEnable run before this returns.
    template <class T>
    T* AddComponent();
    /// The same for a class known by its registration record.
    Component* AddComponent(const ComponentType& type);

    /// Components in the order added (the transform first).
    const std::vector<Component*>& Components() const { return _components; }
    /// Whether a behaviour whose class takes trigger or collision messages was ever attached (one
    /// destroyed since still counts): when false, contact events have nobody to call here.
    bool MayTakePhysicsMessages() const { return _physicsMessages; }

    /// First active object in the loaded scenes with this name, or a "/"-path from a root.
    static SceneObject* Find(std::string_view nameOrPath);
    /// Active objects with the tag, in hierarchy order.
    static std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag);
    static SceneObject* FindWithTag(std::string_view tag);

    ~SceneObject() override;

private:
    friend class Engine;
    friend class Transform;
    friend class Scene;
    friend class Template;
    friend class TemplateBuilder;
    SceneObject(std::string name, bool rect, Scene* scene);
    void AttachComponent(Component* c, const ComponentType& type);
    /// Moves the object under `parent` (or to its scene's roots), keeping local values.
    void ReparentInternal(Transform* parent);
    /// The list this object's transform sits in: its parent's children or its scene's roots.
    std::vector<Transform*>& SiblingList();
    /// Moves a root object and its subtree to another scene's roots.
    void ReparentToScene(Scene& scene);
    static void SetSceneOfTree(Transform* t, Scene* s);
    friend void DontDestroyOnLoad(Object* o);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _dying = false;  // being destroyed: callbacks see it inactive
    bool _physicsMessages = false;  // see MayTakePhysicsMessages
    Scene* _scene = nullptr;
    Transform* _transform = nullptr;
    /// Owned: deleted with the object, or handed to the engine when a component is destroyed alone.
    std::vector<Component*> _components;
};

/// The 32 layer names; "Enemy" is layer 8.
class Layers {
public:
    /// Index of the layer, or -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    /// Name of the layer, or "" when unnamed.
    static const std::string& LayerToName(int layer);
    /// Names a user layer (8..31).
    static void SetName(int layer, std::string name);
};

/// Queues destruction for the end of the frame (or after `delay` seconds of game time); a scene
/// object takes its whole subtree with it. Null or already destroyed objects are ignored.
void Destroy(Object* o, float delay = 0);
void Destroy(const RefBase& r, float delay = 0);
/// Destroys now: callbacks run and every handle reads null before this returns.
void DestroyImmediate(Object* o);
/// Keeps the scene object (or a component's object) of `o` alive across scene loads; it must be a root.
void DontDestroyOnLoad(Object* o);

// ---- templates --------------------------------------------------------------------------------

template <class T>
const ComponentType& TypeOf() {
    static_assert(std::is_base_of_v<Component, T>, "TypeOf<T> needs a Component class");
    static const ComponentType* type = [] {
        auto* t = new ComponentType{DottedTypeName(typeid(T)), std::type_index(typeid(T)), nullptr};
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            t->create = []() -> Component* { return new T(); };
        }
        if constexpr (std::is_base_of_v<Behaviour, T>) {
            t->isBehaviour = true;
            t->executionOrder = T::kExecutionOrder;
            uint32_t m = 0;
            // A class overrides a callback when `&T::X` no longer names Behaviour's own member.
            if constexpr (!std::is_same_v<decltype(&T::Awake), decltype(&Behaviour::Awake)>) m |= kCbAwake;
            if constexpr (!std::is_same_v<decltype(&T::OnEnable), decltype(&Behaviour::OnEnable)>)
                m |= kCbOnEnable;
            if constexpr (!std::is_same_v<decltype(&T::Start), decltype(&Behaviour::Start)>) m |= kCbStart;
            if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Behaviour::Update)>) m |= kCbUpdate;
            if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Behaviour::LateUpdate)>)
                m |= kCbLateUpdate;
            if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Behaviour::FixedUpdate)>)
                m |= kCbFixedUpdate;
            if constexpr (!std::is_same_v<decltype(&T::OnGUI), decltype(&Behaviour::OnGUI)>) m |= kCbOnGUI;
            if constexpr (!std::is_same_v<decltype(&T::OnDisable), decltype(&Behaviour::OnDisable)>)
                m |= kCbOnDisable;
            if constexpr (!std::is_same_v<decltype(&T::OnDestroy), decltype(&Behaviour::OnDestroy)>)
                m |= kCbOnDestroy;
            if constexpr (!std::is_same_v<decltype(&T::OnApplicationQuit),
                                          decltype(&Behaviour::OnApplicationQuit)>)
                m |= kCbOnApplicationQuit;
            if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter),
                                          decltype(&Behaviour::OnTriggerEnter)> ||
                          !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Behaviour::OnTriggerExit)> ||
                          !std::is_same_v<decltype(&T::OnCollisionEnter),
                                          decltype(&Behaviour::OnCollisionEnter)> ||
                          !std::is_same_v<decltype(&T::OnCollisionExit),
                                          decltype(&Behaviour::OnCollisionExit)>)
                m |= kCbPhysicsMessages;
            t->callbacks = m;
        }
        ComponentTypes::Add(t);
        return t;
    }();
    return *type;
}

/// Registers T so data files can name it (also done by its first AddComponent).
template <class T>
void RegisterComponent() {
    (void)TypeOf<T>();
}

template <class T>
T* SceneObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent<T> needs a Component class");
    static_assert(!std::is_base_of_v<Transform, T>, "a scene object's transform is created with it");
    T* c = new T();
    AttachComponent(c, TypeOf<T>());
    return c;
}

template <class T>
void SceneObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !_activeInHierarchy && !IsTemplate()) return;
    for (auto& c : _components) {
        if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (Transform* child : _transform->Children()) {
        child->gameObject().CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const Transform* t = _transform; t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return _owner->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return _owner->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return _owner->GetComponentInParent<T>();
}

}  // namespace platform
