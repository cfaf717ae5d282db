/*
 * Builds scene objects with their transform, attaches components and keeps the hierarchy, scene
 * membership and active state in step. A transform is listed in its parent's children, or in its
 * scene's roots when it has no parent; reparenting unlinks it from one list before linking it into
 * another. Changes that affect callbacks or activity are passed on to Engine. Searches walk those
 * same lists, the active scene before the kept one, and pass over inactive objects.
 */
#include "scene/SceneObject.h"

#include <algorithm>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Scene.h"

namespace platform {

// ---- Component / Behaviour ---------------------------------------------------------------------

Transform& Component::transform() const { return _owner->transform(); }
const std::string& Component::name() const { return _owner->name(); }
const std::string& Component::tag() const { return _owner->tag(); }
bool Component::CompareTag(std::string_view t) const { return _owner->CompareTag(t); }

void Behaviour::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    // A destroyed behaviour still stores the flag, but Engine is no longer told.
    if (!_destroyed) Engine::OnEnabledChanged(*this);
}

bool Behaviour::isActiveAndEnabled() const { return _enabled && gameObject().activeInHierarchy(); }

// ---- SceneObject -------------------------------------------------------------------------------

SceneObject::SceneObject(std::string name, bool rect, Scene* scene) : _name(std::move(name)), _scene(scene) {
    Transform* t = rect ? new RectTransform() : new Transform();
    t->_owner = this;
    t->_type = rect ? &TypeOf<RectTransform>() : &TypeOf<Transform>();
    _transform = t;
    // The transform goes in first and bypasses AttachComponent, so its owner and type are set by
    // hand above and Engine::OnAttached is not called for it.
    _components.emplace_back(t);
    if (scene) scene->_roots.push_back(t);
    // Without a scene the object starts inactive in the hierarchy, and SetActive then only stores
    // the object's own flag.
    _activeInHierarchy = scene != nullptr;
}

SceneObject::~SceneObject() {
    // The transform is in this list too, so it needs no delete of its own.
    for (Component* c : _components) delete c;
}

SceneObject* SceneObject::Create(std::string name) {
    return new SceneObject(std::move(name), false, &SceneRegistry::ActiveScene());
}

SceneObject* SceneObject::CreateUI(std::string name) {
    return new SceneObject(std::move(name), true, &SceneRegistry::ActiveScene());
}

void SceneObject::AttachComponent(Component* c, const ComponentType& type) {
    c->_owner = this;
    c->_type = &type;
    if (type.callbacks & kCbPhysicsMessages) _physicsMessages = true;
    _components.emplace_back(c);
    // Called last, so that owner, type and list entry are already in place for whatever Engine
    // does with the component.
    Engine::OnAttached(*c);
}

Component* SceneObject::AddComponent(const ComponentType& type) {
    if (!type.create) {
        Log::Error("AddComponent: the class " + type.name + " cannot be created by name");
        return nullptr;
    }
    Component* c = type.create();
    // Also catches RectTransform, which derives from Transform. The instance is deleted before it
    // gets an owner or reaches Engine.
    if (dynamic_cast<Transform*>(c)) {
        delete c;
        Log::Error("AddComponent: a scene object's transform is created with it");
        return nullptr;
    }
    AttachComponent(c, type);
    return c;
}

void SceneObject::SetActive(bool on) {
    if (_activeSelf == on) return;
    _activeSelf = on;
    // A counted transform counts its object's own flag too (Transform::CountChanges).
    if (_transform && _transform->_counted) Transform::CountChange(_transform->SlotIndex());
    if (_scene) Engine::RefreshActive(*this);
}

// Stands in for a sibling list when an object has neither parent nor scene, so callers can erase
// from it without a check. It is shared and cleared on each call, so nothing may be kept in it.
static std::vector<Transform*>& NoSiblings() {
    static std::vector<Transform*> none;
    none.clear();
    return none;
}

std::vector<Transform*>& SceneObject::SiblingList() {
    if (_transform->_parent) return _transform->_parent->_children;
    if (_scene) return _scene->_roots;
    return NoSiblings();
}

void SceneObject::SetSceneOfTree(Transform* t, Scene* s) {
    t->gameObject()._scene = s;
    for (Transform* c : t->Children()) SetSceneOfTree(c, s);
}

void SceneObject::ReparentInternal(Transform* parent) {
    // Must be fetched before _parent changes: SiblingList reads _parent, and the old list would
    // otherwise keep a stale entry.
    auto& sib = SiblingList();
    sib.erase(std::remove(sib.begin(), sib.end(), _transform), sib.end());
    _transform->_parent = parent;
    _transform->Note();
    if (parent) {
        parent->_children.push_back(_transform);
        // The whole subtree follows the parent's scene, even when that is null.
        if (parent->_owner->_scene != _scene) SetSceneOfTree(_transform, parent->_owner->_scene);
    } else if (_scene) {
        _scene->_roots.push_back(_transform);
    }
    // _scene may just have become null through the parent; testing parent as well still refreshes
    // the active state in that case.
    if (_scene || parent) Engine::RefreshActive(*this);
}

void SceneObject::ReparentToScene(Scene& scene) {
    // The old list is found through the current parent and scene, so this comes before both are
    // overwritten.
    auto& sib = SiblingList();
    sib.erase(std::remove(sib.begin(), sib.end(), _transform), sib.end());
    _transform->_parent = nullptr;
    _transform->Note();
    SetSceneOfTree(_transform, &scene);
    scene._roots.push_back(_transform);
}

// Searches depth first, parents before children. If A has children B and X, and B has its own X,
// the one under B is found when B comes first. An inactive object hides its whole subtree.
static SceneObject* FindByName(Transform* t, std::string_view name) {
    SceneObject& o = t->gameObject();
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name() == name) return &o;
    for (Transform* c : t->Children())
        if (SceneObject* f = FindByName(c, name)) return f;
    return nullptr;
}

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
    Scene* scenes[] = {&SceneRegistry::ActiveScene(), &SceneRegistry::DontDestroyScene()};
    if (nameOrPath.find('/') != std::string_view::npos) {
        // For "/Game/UI/Score" this leaves root name "Game" and rest "UI/Score". Calling front()
        // is valid because a slash was found, so the view is not empty.
        if (nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
        auto slash = nameOrPath.find('/');
        std::string_view rootName = nameOrPath.substr(0, slash);
        std::string_view rest =
            slash == std::string_view::npos ? std::string_view{} : nameOrPath.substr(slash + 1);
        for (Scene* s : scenes)
            for (SceneObject* r : s->GetRootGameObjects())
                if (r->name() == rootName) {
                    // Root names may repeat, so a missing or inactive target only moves the search
                    // on to the next root of that name.
                    Transform* t = r->transform().Find(rest);
                    if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
                }
        return nullptr;
    }
    for (Scene* s : scenes)
        for (SceneObject* r : s->GetRootGameObjects())
            if (SceneObject* f = FindByName(&r->transform(), nameOrPath)) return f;
    return nullptr;
}

static void CollectTag(Transform* t, std::string_view tag, std::vector<SceneObject*>& out) {
    SceneObject& o = t->gameObject();
    if (!o.activeInHierarchy()) return;
    if (o.CompareTag(tag)) out.push_back(&o);
    for (Transform* c : t->Children()) CollectTag(c, tag, out);
}

std::vector<SceneObject*> SceneObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    for (Scene* s : {&SceneRegistry::ActiveScene(), &SceneRegistry::DontDestroyScene()})
        for (SceneObject* r : s->GetRootGameObjects()) CollectTag(&r->transform(), tag, out);
    return out;
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
    // Collects every match before taking the first, so it costs a full walk of both scenes' active
    // objects.
    auto v = FindGameObjectsWithTag(tag);
    return v.empty() ? nullptr : v.front();
}

// ---- Layers ------------------------------------------------------------------------------------

namespace {
// The index is the layer number, so "Enemy" is layer 8. Entries past the listed ones start as
// empty strings.
std::string* LayerNames() {
    static std::string names[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "",
                                    "",        "Enemy"};
    return names;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (LayerNames()[i] == name) return i;
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    static const std::string none;
    // An out-of-range number gets a static empty string, so the returned reference stays valid.
    return layer >= 0 && layer < 32 ? LayerNames()[layer] : none;
}

void Layers::SetName(int layer, std::string name) {
    // Layers 0 to 7 keep their names; a call for those, or for a number outside 0 to 31, is
    // ignored without a log entry.
    if (layer >= 8 && layer < 32) LayerNames()[layer] = std::move(name);
}

// ---- Scene -------------------------------------------------------------------------------------

std::vector<SceneObject*> Scene::GetRootGameObjects() const {
    // Returns a snapshot, so callers such as LoadSceneNow can destroy roots while looping over it
    // without disturbing the iteration.
    std::vector<SceneObject*> out;
    out.reserve(_roots.size());
    for (Transform* t : _roots) out.push_back(&t->gameObject());
    return out;
}

}  // namespace platform
