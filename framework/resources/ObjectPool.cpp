#include "resources/ObjectPool.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "base/StaticReset.h"

void to_json(nlohmann::json& j, const ObjInfo& o) {
    j = {{"PrefabsPath", o.PrefabsPath}, {"Number", o.Number}};
}

void from_json(const nlohmann::json& j, ObjInfo& o) {
    const ObjInfo defaults;
    o.PrefabsPath = j.value("PrefabsPath", defaults.PrefabsPath);
    o.Number = j.value("Number", defaults.Number);
}

std::unordered_map<std::string, std::deque<platform::Ref<platform::SceneObject>>> ObjectPool::cache;

namespace {
// The queues are static; a fresh application starts without them.
platform::ResetHook g_reset([] { ObjectPool::cache.clear(); });
}  // namespace

platform::SceneObject* ObjectPool::Put(const std::string& path) { return Ins()->_Put(path); }

void ObjectPool::Push(const std::string& path, platform::SceneObject* obj) { Ins()->_Push(path, obj); }

void ObjectPool::Init() {
    platform::DontDestroyOnLoad(&gameObject());
    for (const ObjInfo& info : objInfo) CrateParfabs(info);
}

void ObjectPool::Fields(platform::FieldVisitor& v) {
    SingleMonoObj<ObjectPool>::Fields(v);
    v("MinCreateNum", MinCreateNum);
    v("MaxObjNum", MaxObjNum);
    v("objInfo", objInfo);
}

void ObjectPool::CrateParfabs(const ObjInfo& info) { CrateParfabs(info.PrefabsPath, info.Number); }

int ObjectPool::CrateParfabs(const std::string& path, int number) {
    platform::SceneObject* prefab = platform::Resources::Load<platform::SceneObject>(path);
    if (!prefab) {
        platform::Log::Error("资源不存在：" + path);
        return 0;
    }
    // Element references of an unordered_map survive rehashing, so a clone's Awake that fills
    // another path's queue does not invalidate this one.
    auto& queue = cache[path];
    int made = 0;
    for (int i = 0; i < number; ++i) {
        platform::Ref<platform::SceneObject> copy(platform::Instantiate(
            *prefab, platform::Vector3{0, 0, 0}, platform::Quaternion::identity(), &transform()));
        if (!copy) continue;
        copy->SetActive(false);
        if (!copy) continue;
        queue.push_back(copy);
        ++made;
    }
    return made;
}

platform::SceneObject* ObjectPool::_Put(const std::string& path) {
    if (!cache.count(path)) CrateParfabs(path, MinCreateNum);
    auto found = cache.find(path);
    if (found == cache.end()) return nullptr;
    auto& queue = found->second;
    // A refill that adds nothing (template gone, MinCreateNum <= 0) ends the call instead of
    // trying again; and a second refill whose copies are all dead already does too.
    int refills = 0;
    if (queue.empty()) {
        ++refills;
        if (CrateParfabs(path, MinCreateNum) == 0) return nullptr;
    }
    for (;;) {
        if (!queue.empty()) {
            platform::Ref<platform::SceneObject> obj = queue.front();
            queue.pop_front();
            if (obj) {
                obj->SetActive(true);
                return obj.Get();
            }
        }
        bool refilled = true;
        if (queue.empty()) refilled = refills++ < 2 && CrateParfabs(path, MinCreateNum) > 0;
        platform::Log::Info("对象已被销毁");
        if (!refilled) return nullptr;
    }
}

void ObjectPool::_Push(const std::string& path, platform::SceneObject* obj) {
    platform::Ref<platform::SceneObject> ref(obj);
    if (!ref) return;
    obj->SetActive(false);
    obj->transform().SetParent(&transform(), true);
    obj->transform().SetLocalPosition(platform::Vector3{0, 0, 0});
    auto& queue = cache[path];
    // Queued twice, one copy would be handed to two takers.
    if (std::find(queue.begin(), queue.end(), ref) != queue.end()) return;
    if (static_cast<int64_t>(queue.size()) < MaxObjNum) {
        queue.push_back(ref);
    } else {
        platform::Destroy(obj);
    }
}
