/*
 * Builds trees of scene objects, either by copying an existing tree or from JSON definitions, for
 * templates, scene files and Instantiate. Both ways work in two passes: first all objects and
 * components are created, then references are filled in, since a reference may point to something
 * created later. Copying redirects references inside the tree to the copies; building queues each
 * reference field and resolves it by path when the tree is complete. Trees are put together
 * outside any scene through direct access to private members and reach one through Engine::Adopt,
 * called last. Faulty data is logged with its place, and building goes on with the rest.
 */
#include "assets/Template.h"

#include "assets/FieldJson.h"
#include "base/Json.h"
#include "math/MathJson.h"

#include <algorithm>
#include <functional>

#include "assets/Resources.h"
#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Scene.h"

namespace platform {
namespace {

// ---- cloning -----------------------------------------------------------------------------------

/// Source object slot -> clone, sorted by slot for lookup.
struct CloneMap {
    std::vector<std::pair<uint32_t, Object*>> pairs;
    void Add(const Object* src, Object* dst) { pairs.emplace_back(src->SlotIndex(), dst); }
    // Must run after the last Add and before the first Remap, whose binary search needs sorted
    // pairs.
    void Seal() { std::sort(pairs.begin(), pairs.end()); }
    // A reference to something inside the copied tree becomes one to its copy. Anything else, such
    // as an asset or an object elsewhere, is not in the map and comes back unchanged, so original
    // and copy share it.
    RefBase Remap(const RefBase& r) const {
        if (!r) return r;
        auto it = std::lower_bound(pairs.begin(), pairs.end(),
                                   std::make_pair(r.Index(), static_cast<Object*>(nullptr)));
        if (it != pairs.end() && it->first == r.Index()) return RefBase(it->second);
        return r;
    }
};

// Records the address of each field in visiting order. AssignFields then pairs them by position,
// without names, so a class must visit the same fields in the same order for the original and the
// copy; otherwise a void pointer would be read as the wrong type.
struct CollectFields final : FieldVisitor {
    std::vector<void*> fields;
    void Value(const char*, void* f, const ValueOps&) override { fields.push_back(f); }
    void Reference(const char*, RefBase& r, const RefType&) override { fields.push_back(&r); }
    void ReferenceList(const char*, RefListView l) override { fields.push_back(l.list); }
};

struct AssignFields final : FieldVisitor {
    const std::vector<void*>& src;
    const CloneMap& map;
    std::size_t i = 0;
    AssignFields(const std::vector<void*>& s, const CloneMap& m) : src(s), map(m) {}
    void Value(const char*, void* f, const ValueOps& ops) override {
        // The index advances once per visited field in all three methods, which keeps source and
        // destination in step.
        if (i < src.size()) ops.copy(f, src[i++]);
    }
    void Reference(const char*, RefBase& r, const RefType&) override {
        if (i < src.size()) r = map.Remap(*static_cast<const RefBase*>(src[i++]));
    }
    void ReferenceList(const char*, RefListView l) override {
        if (i >= src.size()) return;
        void* s = src[i++];
        // The view belongs to the destination, but its functions work on the source list as well,
        // as both are the same field of the same class.
        std::size_t n = l.size(s);
        // The copy's list must have its full length before elements are assigned by index.
        l.resize(l.list, n);
        for (std::size_t k = 0; k < n; ++k) l.at(l.list, k) = map.Remap(l.at(s, k));
    }
};

}  // namespace

// Private access to the object model for building trees.
class TemplateBuilder {
public:
    static SceneObject* NewObject(const std::string& name, bool rect) {
        return new SceneObject(name, rect, nullptr);
    }
    // Writes the flag directly, so no activation code runs on a half-built tree.
    static void SetActiveFlag(SceneObject& o, bool on) { o._activeSelf = on; }
    // Sets both sides of the link, which must agree. The child's local position, rotation and
    // scale are left as they are.
    static void AddChild(SceneObject& parent, SceneObject& child) {
        child._transform->_parent = parent._transform;
        parent._transform->_children.push_back(child._transform);
    }
    static void Attach(SceneObject& o, Component* c, const ComponentType& t) { o.AttachComponent(c, t); }
    static void SetEnabledFlag(Behaviour& b, bool on) { b._enabled = on; }
    static bool EnabledFlag(const Behaviour& b) { return b._enabled; }

    // First pass of CloneTree: copies names, flags, components and children, depth first and in
    // sibling order. It notes each original with its copy in `map` and each component pair in
    // `comps`; field values are left for the second pass.
    static SceneObject* CloneObjects(const SceneObject& src, CloneMap& map,
                                     std::vector<std::pair<Component*, Component*>>& comps) {
        // The kind of transform is fixed when the object is created, so it must be known before
        // the constructor call.
        bool rect = dynamic_cast<const RectTransform*>(&src.transform()) != nullptr;
        SceneObject* d = NewObject(src.name(), rect);
        d->_tag = src._tag;
        d->_layer = src._layer;
        d->_activeSelf = src._activeSelf;
        map.Add(&src, d);
        map.Add(src._transform, d->_transform);
        comps.emplace_back(src._transform, d->_transform);
        // Starts at 1 because the transform came with the new object and was recorded just above.
        for (std::size_t i = 1; i < src._components.size(); ++i) {
            Component* sc = src._components[i];
            if (sc->IsDestroyed()) continue;
            const ComponentType& t = sc->Type();
            // The class has no factory; the component is left out and the rest of the object is
            // still copied.
            if (!t.create) {
                Log::Error("Instantiate: the class " + t.name + " cannot be cloned");
                continue;
            }
            Component* dc = t.create();
            Attach(*d, dc, t);
            // The copy has the same class as the original, so the static cast holds once the
            // original is known to be a Behaviour.
            if (auto* sb = dynamic_cast<Behaviour*>(sc))
                SetEnabledFlag(*static_cast<Behaviour*>(dc), sb->_enabled);
            map.Add(sc, dc);
            comps.emplace_back(sc, dc);
        }
        for (Transform* child : src._transform->_children) {
            SceneObject* dc = CloneObjects(child->gameObject(), map, comps);
            AddChild(*d, *dc);
        }
        return d;
    }
};

// The returned tree is in no scene and belongs to the caller, with names exactly as in the
// original; Instantiate adds its suffix afterwards.
SceneObject* Template::CloneTree(const SceneObject& original) {
    CloneMap map;
    std::vector<std::pair<Component*, Component*>> comps;
    SceneObject* root = TemplateBuilder::CloneObjects(original, map, comps);
    map.Seal();
    CollectFields collect;
    // Needs the complete, sealed map: the first component copied may refer to the last object of
    // the tree.
    for (auto& [src, dst] : comps) {
        collect.fields.clear();
        src->Fields(collect);
        AssignFields assign(collect.fields, map);
        dst->Fields(assign);
    }
    return root;
}

SceneObject* Instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays) {
    if (original.IsDestroyed()) {
        Log::Error("The Object you want to instantiate is null.");
        return nullptr;
    }
    SceneObject* clone = Template::CloneTree(original);
    if (!original.IsTemplate() || parent)
        clone->SetName(original.name() + "(Clone)");
    else
        clone->SetName(original.name() + "(Clone)");
    Vector3 wp = original.transform().position();
    Quaternion wr = original.transform().rotation();
    // A parent that is itself in no scene does not decide the scene; the active one is used then.
    Scene& scene =
        parent && parent->gameObject().scene() ? *parent->gameObject().scene() : SceneRegistry::ActiveScene();
    // Two cases need no change to the copied local values: a parent without worldPositionStays,
    // where the local offset is meant to apply under the new parent, and a root original without a
    // parent, whose local and world placement are the same.
    if (parent && worldPositionStays) {
        // Place in world space first, then convert to the parent's space.
        clone->transform().SetLocalPosition(parent->InverseTransformPoint(wp));
        // World rotation is the parent's times the local one, so the local one is the parent's
        // inverse times the world one. If both are turned 90 degrees about Y, the result is no
        // rotation.
        clone->transform().SetLocalRotation(Quaternion::Inverse(parent->rotation()) * wr);
    } else if (!parent && original.transform().parent()) {
        // A clone of a child becomes a root where the original stands, not at its local offset.
        clone->transform().SetLocalPosition(wp);
        clone->transform().SetLocalRotation(wr);
    }
    Engine::Adopt(*clone, scene, parent);
    return clone;
}

// The given position and rotation are in world space, with or without a parent. For an unrotated,
// unscaled parent at x = 10, a position of x = 12 becomes a local x of 2.
SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent) {
    if (original.IsDestroyed()) {
        Log::Error("The Object you want to instantiate is null.");
        return nullptr;
    }
    SceneObject* clone = Template::CloneTree(original);
    clone->SetName(original.name() + "(Clone)");
    if (parent) {
        clone->transform().SetLocalPosition(parent->InverseTransformPoint(position));
        clone->transform().SetLocalRotation(Quaternion::Inverse(parent->rotation()) * rotation);
    } else {
        clone->transform().SetLocalPosition(position);
        clone->transform().SetLocalRotation(rotation);
    }
    Scene& scene =
        parent && parent->gameObject().scene() ? *parent->gameObject().scene() : SceneRegistry::ActiveScene();
    // Comes last, so the clone is already named and placed when the engine takes it over.
    Engine::Adopt(*clone, scene, parent);
    return clone;
}

// ---- building from data --------------------------------------------------------------------------

namespace {

/// One reference field waiting for the whole file to be built. The JSON it names stays in the
/// definition being built; where it sits is worked out only when it is reported.
struct PendingRef {
    RefBase* target = nullptr;  // a single reference field
    RefListView list{};         // or a list
    bool isList = false;
    // Points into the definition being built, which must therefore stay alive and unchanged until
    // ResolveAll has run.
    const nlohmann::json* value = nullptr;
    const RefType* type = nullptr;
    const SceneObject* owner = nullptr;
    const std::string* component = nullptr;  // the class name, owned by its ComponentType
    // Kept as a bare pointer until the references are resolved, so a Fields method must pass names
    // that outlive the visit, as string literals do.
    const char* field = nullptr;
};

struct BuildContext {
    std::string source;
    // For a scene file, all its top-level objects; for a template, just its root, the first object
    // built.
    std::vector<SceneObject*> roots;  // path resolution starts here
    bool sceneFile = false;
    std::vector<PendingRef> refs;
    // Limits the nesting message to one per build, however many branches are too deep.
    bool depthReported = false;
};

/// "Root/Child/Sub": the path of a template-mode object, worked out when a problem is reported so
/// that building keeps no path per object (memory stays linear in the file, whatever its depth).
std::string PathOf(const SceneObject* o) {
    // Collected from the object up to its root, then joined in reverse.
    std::vector<const SceneObject*> chain;
    for (const SceneObject* at = o; at;
         at = at->transform().parent() ? &at->transform().parent()->gameObject() : nullptr)
        chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += (*it)->name();
    }
    return path;
}

/// Where a problem sits: the object's path, then " Class" and ".field" when given.
std::string Where(const SceneObject* o, const std::string* component = nullptr, const char* field = nullptr) {
    std::string w = o ? PathOf(o) : "root";
    if (component) w += " " + *component;
    if (field) w += std::string(".") + field;
    return w;
}

void Problem(const BuildContext& ctx, const std::string& where, const std::string& what) {
    Log::Error(ctx.source + ": " + where + ": " + what);
}

/// Where a reference field sits, spelled out only if it is reported.
struct Place {
    const SceneObject* owner;
    const std::string* component;
    const char* field;
};

void Problem(const BuildContext& ctx, const Place& at, const std::string& what) {
    Problem(ctx, Where(at.owner, at.component, at.field), what);
}

/// Reads `j` as a T by the stored records' rules (exact kind, in range); throws JsonError.
template <class T>
T Strict(const nlohmann::json& j) {
    T value{};
    try {
        json_detail::ReadValue(j, value);
    } catch (const json_detail::Mismatch& e) {
        throw JsonError(e.Message());
    }
    return value;
}

/// Levels of a template-mode tree, itself included.
std::size_t Height(const Transform& t) {
    std::size_t below = 0;
    for (const Transform* c : t.Children()) below = std::max(below, Height(*c));
    return below + 1;
}

// Fills the fields of one component from a JSON object. Plain values are read at once, while
// references are queued in the context because their targets may not exist yet. A field the JSON
// does not mention keeps its present value: the class default, or for a template instance what the
// template set.
struct LoadFields final : FieldVisitor {
    const nlohmann::json& fields;
    BuildContext& ctx;
    const SceneObject* owner;
    const std::string* component;
    std::vector<std::string> seen;
    LoadFields(const nlohmann::json& f, BuildContext& c, const SceneObject* o, const std::string* comp)
        : fields(f), ctx(c), owner(o), component(comp) {}

    void Value(const char* name, void* f, const ValueOps& ops) override {
        // Noted whether or not the JSON has the key, so that ApplyComponent can tell which keys
        // match no field of the class.
        seen.emplace_back(name);
        auto it = fields.find(name);
        if (it == fields.end()) return;
        try {
            ReadField(ops, *it, f);
        } catch (const std::exception& e) {
            // One unreadable value is logged and the remaining fields are still visited.
            Problem(ctx, Where(owner, component, name), e.what());
        }
    }
    void Reference(const char* name, RefBase& r, const RefType& type) override {
        seen.emplace_back(name);
        auto it = fields.find(name);
        if (it == fields.end()) return;
        PendingRef p;
        p.target = &r;
        p.value = &*it;
        p.type = &type;
        p.owner = owner;
        p.component = component;
        p.field = name;
        ctx.refs.push_back(p);
    }
    void ReferenceList(const char* name, RefListView l) override {
        seen.emplace_back(name);
        auto it = fields.find(name);
        if (it == fields.end()) return;
        if (!it->is_array()) {
            Problem(ctx, Where(owner, component, name), "expected a list of references");
            return;
        }
        l.resize(l.list, it->size());
        PendingRef p;
        p.list = l;
        p.isList = true;
        p.value = &*it;
        p.type = l.type;
        p.owner = owner;
        p.component = component;
        p.field = name;
        ctx.refs.push_back(p);
    }
};

// Chooses what a reference to object `o` means for a field of class `type`. A named component must
// match by exact class and also be acceptable to the field. Without a name the object itself is
// tried first, then its components in order, and the first that fits is taken.
Object* PickFromObject(SceneObject* o, const nlohmann::json& ref, const RefType& type,
                       const BuildContext& ctx, const Place& where) {
    if (ref.contains("component")) {
        if (!ref["component"].is_string()) {
            Problem(ctx, where, "\"component\" must be a class name");
            return nullptr;
        }
        const std::string cname = ref["component"].get<std::string>();
        // If the class is not registered, the name alone is compared with the components present.
        const ComponentType* ct = ComponentTypes::Find(cname);
        for (auto& c : o->Components())
            if (ct ? c->Type().type == ct->type : c->Type().name == cname) {
                if (type.accepts(c)) return c;
            }
        Problem(ctx, where, "no component " + cname + " of the field's class on '" + o->name() + "'");
        return nullptr;
    }
    if (type.accepts(o)) return o;
    for (auto& c : o->Components())
        if (type.accepts(c)) return c;
    Problem(ctx, where, "'" + o->name() + "' has nothing of the field's class");
    return nullptr;
}

Object* ResolveRef(const nlohmann::json& v, const RefType& type, const BuildContext& ctx,
                   const Place& where) {
    // A written null is no error: it clears the field, which lets a template instance remove a
    // reference its template set.
    if (v.is_null()) return nullptr;
    if (!v.is_object()) {
        Problem(ctx, where, "a reference is null, {\"ref\": path} or {\"asset\": path}");
        return nullptr;
    }
    // Checked before "ref", so the asset wins when both are given.
    if (v.contains("asset")) {
        if (!v["asset"].is_string()) {
            Problem(ctx, where, "\"asset\" must be a resource path");
            return nullptr;
        }
        std::string path = v["asset"].get<std::string>();
        Object* o = Resources::Load(path, type);
        if (!o) Problem(ctx, where, "no asset '" + path + "' of the field's class");
        return o;
    }
    if (!v.contains("ref") || !v["ref"].is_string()) {
        Problem(ctx, where, "a reference is null, {\"ref\": path} or {\"asset\": path}");
        return nullptr;
    }
    std::string path = v["ref"].get<std::string>();
    SceneObject* target = nullptr;
    // In a scene file the path begins with a top-level object's name: "Canvas/Panel/Button" looks
    // for "Panel/Button" under the root "Canvas". Several roots may share a name, so the search
    // goes on until one of them holds the rest of the path.
    if (ctx.sceneFile) {
        auto slash = path.find('/');
        std::string rootName = path.substr(0, slash);
        std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
        for (SceneObject* r : ctx.roots)
            if (r->name() == rootName) {
                Transform* t = r->transform().Find(rest);
                if (t) {
                    target = &t->gameObject();
                    break;
                }
            }
    } else if (!ctx.roots.empty()) {
        // In a template the path starts below the root, whose own name is not part of it; an empty
        // path or "." means the root itself.
        if (path.empty() || path == ".")
            target = ctx.roots.front();
        else if (Transform* t = ctx.roots.front()->transform().Find(path))
            target = &t->gameObject();
    }
    if (!target) {
        Problem(ctx, where, "no object at '" + path + "'");
        return nullptr;
    }
    return PickFromObject(target, v, type, ctx, where);
}

// Applies the placement keys in a fixed order. The first bad value ends this step with a log
// entry; what was applied before it stays, and the object itself is kept.
void ApplyTransform(SceneObject& o, const nlohmann::json& def, BuildContext& ctx) {
    Transform& t = o.transform();
    try {
        if (def.contains("position")) t.SetLocalPosition(Strict<Vector3>(def["position"]));
        if (def.contains("rotation")) {
            const auto& r = def["rotation"];
            // Four numbers are a quaternion; anything else has to read as three Euler angles or is
            // reported.
            if (r.is_array() && r.size() == 4)
                t.SetLocalRotation(Strict<Quaternion>(r));
            else
                t.SetLocalRotation(Quaternion::Euler(Strict<Vector3>(r)));
        }
        if (def.contains("scale")) {
            const auto& s = def["scale"];
            // A single number scales all axes alike: 2 gives (2, 2, 2).
            if (s.is_number()) {
                const float k = Strict<float>(s);
                t.SetLocalScale({k, k, k});
            } else {
                t.SetLocalScale(Strict<Vector3>(s));
            }
        }
        if (def.contains("rect")) {
            // A template instance keeps its template's kind of transform, so "rect" has no effect
            // when that is a plain one.
            if (auto* rt = dynamic_cast<RectTransform*>(&t)) {
                // Static because queued references keep the address of this name after the
                // function has returned.
                static const std::string rect = "rect";
                LoadFields lf(def["rect"], ctx, &o, &rect);
                rt->Fields(lf);
            }
        }
    } catch (const std::exception& e) {
        Problem(ctx, Where(&o), std::string("transform: ") + e.what());
    }
}

void ApplyComponent(SceneObject& o, const nlohmann::json& c, BuildContext& ctx);

void ApplyComponents(SceneObject& o, const nlohmann::json& def, BuildContext& ctx) {
    if (!def.contains("components")) return;
    const auto& list = def["components"];
    if (!list.is_array()) {
        Problem(ctx, Where(&o), "\"components\" must be a list");
        return;
    }
    // One bad entry is logged and skipped: an exception escaping the build would leak the tree.
    for (const auto& c : list) {
        try {
            ApplyComponent(o, c, ctx);
        } catch (const std::exception& e) {
            Problem(ctx, Where(&o), e.what());
        }
    }
}

void ApplyComponent(SceneObject& o, const nlohmann::json& c, BuildContext& ctx) {
    if (!c.is_object() || (c.contains("type") && !c["type"].is_string())) {
        Problem(ctx, Where(&o), "each entry of \"components\" must be an object with a \"type\" name");
        return;
    }
    std::string typeName = c.value("type", std::string());
    const ComponentType* type = ComponentTypes::Find(typeName);
    if (!type) {
        Problem(ctx, Where(&o), "unknown component class '" + typeName + "'");
        return;
    }
    Component* comp = nullptr;
    // An object has exactly one transform, made together with it, so an entry for either class
    // adjusts that one and does not add another.
    if (type->type == typeid(Transform) || type->type == typeid(RectTransform)) {
        comp = &o.transform();
    } else {
        // An override of a template instance changes its existing component of that class.
        bool addNew = c.contains("add") && Strict<bool>(c["add"]);
        if (!addNew)
            for (auto& existing : o.Components())
                if (existing->Type().type == type->type) {
                    comp = existing;
                    break;
                }
        if (!comp) {
            if (!type->create) {
                Problem(ctx, Where(&o), "component class '" + typeName + "' cannot be created by name");
                return;
            }
            comp = type->create();
            // Attached before its fields are read, so the component already belongs to its object
            // when they are set.
            TemplateBuilder::Attach(o, comp, *type);
        }
    }
    if (auto* b = dynamic_cast<Behaviour*>(comp); b && c.contains("enabled")) {
        if (c["enabled"].is_boolean())
            TemplateBuilder::SetEnabledFlag(*b, c["enabled"].get<bool>());
        else
            Problem(ctx, Where(&o, &type->name), "\"enabled\" must be true or false");
    }
    if (c.contains("fields")) {
        if (!c["fields"].is_object()) {
            Problem(ctx, Where(&o, &type->name), "\"fields\" must be an object");
            return;
        }
        LoadFields lf(c["fields"], ctx, &o, &type->name);
        comp->Fields(lf);
        // Reports keys that no field answered to, such as a misspelt name, which would otherwise
        // be ignored silently.
        for (auto it = c["fields"].begin(); it != c["fields"].end(); ++it)
            if (std::find(lf.seen.begin(), lf.seen.end(), it.key()) == lf.seen.end())
                Problem(ctx, Where(&o, &type->name), "unknown field '" + it.key() + "'");
    }
}

/// Builds one object and, depth first, its children, each attached to its parent as soon as it
/// exists (so that a problem's path can be read off the tree). `depth` counts `parent`'s level.
SceneObject* BuildObject(const nlohmann::json& def, BuildContext& ctx, SceneObject* parent,
                         std::size_t depth) {
    // Spelled out only when a problem is reported.
    auto at = [parent] { return parent ? Where(parent) : std::string("root"); };
    if (!def.is_object()) {
        Problem(ctx, at(), "an object definition must be a JSON object");
        return nullptr;
    }
    if (def.contains("name") && !def["name"].is_string()) {
        Problem(ctx, at(), "\"name\" must be text");
        return nullptr;
    }
    auto tooDeep = [&] {
        // Further branches that are too deep are dropped without another message.
        if (!ctx.depthReported)
            Problem(ctx, at(),
                    "objects nest deeper than " + std::to_string(Template::kMaxDepth) +
                        " levels; the deeper ones are left out");
        ctx.depthReported = true;
        return nullptr;
    };
    // The root comes in with depth 0 and is level 1, so a tree of exactly kMaxDepth levels is
    // still accepted.
    if (depth + 1 > Template::kMaxDepth) return tooDeep();
    SceneObject* o = nullptr;
    if (def.contains("template")) {
        if (!def["template"].is_string()) {
            Problem(ctx, at(), "\"template\" must be a resource path");
            return nullptr;
        }
        std::string path = def["template"].get<std::string>();
        // The template is owned by the resource cache and shared by its instances, so it is cloned
        // below and not used itself. A template that contains itself gets null here, because its
        // own load is still in progress.
        SceneObject* proto = Resources::Load<SceneObject>(path);
        if (!proto) {
            Problem(ctx, parent ? at() : "", "no template '" + path + "'");
            return nullptr;
        }
        // A template brings all its levels at once, so its full height is checked before cloning.
        // With a limit of 10, an instance below 8 levels may have a template of 2 levels (8 + 2 =
        // 10) but not of 3.
        if (depth + Height(proto->transform()) > Template::kMaxDepth) return tooDeep();
        o = Template::CloneTree(*proto);
    } else {
        bool rect = def.contains("rect");
        o = TemplateBuilder::NewObject(def.value("name", std::string("New Game Object")), rect);
    }
    // An instance without a "name" keeps its template's name.
    if (def.contains("name")) o->SetName(def["name"].get<std::string>());
    if (parent) TemplateBuilder::AddChild(*parent, *o);
    // The object already hangs in the tree, so a bad value is logged here and must not escape; the
    // object stays with what was set before it.
    try {
        if (def.contains("tag")) o->SetTag(Strict<std::string>(def["tag"]));
        if (def.contains("layer")) {
            const auto& l = def["layer"];
            int layer = l.is_string() ? Layers::NameToLayer(l.get<std::string>()) : Strict<int>(l);
            // Names and numbers end up in the same check: a layer must lie in 0 to 31, or the
            // object keeps the one it has.
            if (layer < 0 || layer > 31)
                Problem(ctx, Where(o), "unknown layer " + l.dump());
            else
                o->SetLayer(layer);
        }
        if (def.contains("active")) TemplateBuilder::SetActiveFlag(*o, Strict<bool>(def["active"]));
    } catch (const std::exception& e) {
        Problem(ctx, Where(o), e.what());
    }
    // While a template is built, this adds its first object alone, since the list is no longer
    // empty when the children arrive.
    if (ctx.roots.empty() || (ctx.sceneFile && !parent)) ctx.roots.push_back(o);
    // Runs before the components, so a transform entry among those has the last word on values
    // both set.
    ApplyTransform(*o, def, ctx);
    ApplyComponents(*o, def, ctx);
    if (def.contains("children") && !def["children"].is_array()) {
        Problem(ctx, Where(o), "\"children\" must be a list");
    } else if (def.contains("children")) {
        // For a template instance these are added after the children that came with the template;
        // they do not replace or change them.
        for (const auto& cdef : def["children"]) BuildObject(cdef, ctx, o, depth + 1);
    }
    return o;
}

void ResolveAll(BuildContext& ctx) {
    // A bad reference is logged and left null: an exception escaping here would leak the tree.
    auto resolve = [&](const nlohmann::json& v, const RefType& type, const Place& where) -> Object* {
        try {
            return ResolveRef(v, type, ctx, where);
        } catch (const std::exception& e) {
            Problem(ctx, where, e.what());
            return nullptr;
        }
    };
    // Goes in the order the fields were queued, so when two entries set the same field the later
    // one stays.
    for (auto& p : ctx.refs) {
        const Place where{p.owner, p.component, p.field};
        if (p.isList) {
            // Another entry for the same component may have set the list since (a later one wins):
            // it gets this entry's length again before this entry's elements go in.
            const std::size_t n = p.value->size();
            p.list.resize(p.list.list, n);
            for (std::size_t i = 0; i < n; ++i)
                p.list.at(p.list.list, i) = RefBase(resolve((*p.value)[i], *p.type, where));
        } else {
            *p.target = RefBase(resolve(*p.value, *p.type, where));
        }
    }
    // The queue holds pointers into the definition, which may go away after the build.
    ctx.refs.clear();
}

}  // namespace

// Returns a tree in no scene, owned by the caller, or null when the root definition itself could
// not be built. Problems further down are logged, and the tree is returned without the affected
// parts. `def` must not change during the call, because queued references point into it.
SceneObject* Template::Build(const nlohmann::json& def, const std::string& source) {
    BuildContext ctx;
    ctx.source = source;
    SceneObject* root = BuildObject(def, ctx, nullptr, 0);
    if (root) ResolveAll(ctx);
    return root;
}

void Template::BuildScene(const std::string& resourcePath, Scene& scene) {
    nlohmann::json file;
    try {
        file = Resources::ReadJson(resourcePath);
    } catch (const std::exception& e) {
        Log::Error(std::string("Scene file: ") + e.what());
        return;
    }
    BuildContext ctx;
    ctx.source = resourcePath;
    ctx.sceneFile = true;
    // The two choices yield a new value, not a reference into `file`, and binding it here keeps it
    // alive to the end of the function. Queued references point into it, so it has to last past
    // ResolveAll. A file without "objects" gives an empty list and builds nothing.
    const auto& objects =
        file.is_object() && file.contains("objects") ? file["objects"] : nlohmann::json::array();
    if (!objects.is_array()) {
        Problem(ctx, "objects", "must be a list of object definitions");
        return;
    }
    std::vector<SceneObject*> built;
    for (const auto& def : objects)
        if (SceneObject* o = BuildObject(def, ctx, nullptr, 0)) built.push_back(o);
    // Runs once for the whole file, so an object can refer to one under a later root.
    ResolveAll(ctx);
    // Adoption waits until the references are resolved: the first object handed to the engine can
    // already reach the others through its fields. The order is that of the file.
    for (SceneObject* o : built) Engine::Adopt(*o, scene, nullptr);
}

}  // namespace platform
