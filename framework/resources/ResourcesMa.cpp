/*
 * Keeps the records behind path-based asset loading: which bundles are recorded, which assets were
 * registered from them and which bundle a path belongs to. LoadAB and LoadABAsync create bundle
 * records, AddObject ties an asset to one, and DeleteMemoryAB releases those assets and drops the
 * record. The TestAB branch of Load reads the same maps, first for a registered asset, then for
 * the bundle to load it from. All of this state is static, so every caller shares it.
 */
#include "resources/ResourcesMa.h"

#include "base/StaticReset.h"
#include "base/TypeName.h"

std::map<std::string, platform::Ref<platform::AssetBundle>> ResourcesMa::abDic;
std::map<std::string, ABInfo> ResourcesMa::memoryABNameDic;
std::map<std::string, platform::RefBase> ResourcesMa::allObjectDic;
std::map<std::string, std::string> ResourcesMa::globalPathABDic;
std::string ResourcesMa::TestABPath = platform::Resources::Root() + "/../AssetBundles/StandaloneWindows/";
ELoadType ResourcesMa::loadType = ELoadType::Resource;
bool ResourcesMa::isResourcesAsync = false;

namespace {

// A fresh application starts with empty caches in the game's mode.
platform::ResetHook g_reset([] {
    // Only the records are dropped here; no asset passes through Release.
    ResourcesMa::abDic.clear();
    ResourcesMa::memoryABNameDic.clear();
    ResourcesMa::allObjectDic.clear();
    ResourcesMa::globalPathABDic.clear();
    ResourcesMa::loadType = ELoadType::Resource;
    ResourcesMa::isResourcesAsync = false;
});

[[noreturn]] void ThrowDuplicate(const std::string& key) {
    throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
}

/// Releases one registered asset the way its kind allows: live scene objects and components are
/// destroyed now, bundle assets go back to their bundle, built-in assets are unloaded.
void Release(const platform::RefBase& ref) {
    platform::Object* o = ref.TryObject();
    if (!o) return;
    auto* go = dynamic_cast<platform::SceneObject*>(o);
    auto* c = dynamic_cast<platform::Component*>(o);
    // Templates fall through to the steps below, since only live instances may be destroyed; a
    // component is judged by the object it sits on.
    if ((go && !go->IsTemplate()) || (c && !c->gameObject().IsTemplate())) {
        platform::DestroyImmediate(o);
        return;
    }
    if (platform::AssetBundle::ReleaseAsset(o)) return;
    // A template of the built-in resources cannot be unloaded singly; it is only forgotten.
    if (dynamic_cast<platform::Asset*>(o)) platform::Resources::UnloadAsset(o);
}

}  // namespace

std::string ResourcesMa::ModeName(ELoadType type) {
    switch (type) {
        case ELoadType::Editor:
            return "Editor";
        case ELoadType::AB:
            return "AB";
        case ELoadType::Resource:
            return "Resource";
        case ELoadType::TestAB:
            return "TestAB";
    }
    return std::to_string(static_cast<int32_t>(type));
}

std::string ResourcesMa::CutExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    // "UI/icon.png" becomes "UI/icon" and "a.b.c" becomes "a.b", while ".png" stays whole because
    // its dot is at index 0.
    return dot != std::string::npos && dot > 0 ? path.substr(0, dot) : path;
}

void ResourcesMa::LogNotFound(const std::string& path) {
    platform::Log::Error("资源没有找到:" + path + " " + ModeName(loadType));
}

platform::Sprite* ResourcesMa::FindSprite(platform::Texture* sheet, const std::string& name) {
    if (!sheet) return nullptr;
    // The name alone is not enough: a sprite loaded from the same path but cut from another
    // texture is passed over.
    for (platform::Sprite* s : platform::Resources::LoadAll<platform::Sprite>(sheet->path()))
        if (s->name() == name && s->texture() == sheet) return s;
    return nullptr;
}

std::string ResourcesMa::SimpleTypeName(const std::type_info& t) {
    std::string n = platform::DottedTypeName(t);
    const auto dot = n.rfind('.');
    return dot == std::string::npos ? n : n.substr(dot + 1);
}

std::string ResourcesMa::ObjectText(const platform::Object& o) {
    return o.name() + " (" + platform::DottedTypeName(typeid(o)) + ")";
}

// Changes ASCII letters only, so other bytes, such as those of UTF-8 text, stay as they are.
// TestABLoad looks paths up in this form, while AddObject stores them as given, so a path must be
// registered in lower case for Load to find it.
std::string ResourcesMa::Lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

void ResourcesMa::AddObject(const std::string& abName, const std::string& path, platform::Object* o) {
    if (!o) {
        platform::Log::Error("ResourcesMa.AddObject: nothing to register under " + path);
        return;
    }
    // Tested before any map changes, so a throw leaves all three as they were.
    if (allObjectDic.count(path)) ThrowDuplicate(path);
    allObjectDic.emplace(path, platform::RefBase(o));
    auto info = memoryABNameDic.find(abName);
    if (info == memoryABNameDic.end()) info = memoryABNameDic.emplace(abName, ABInfo{{}, abName}).first;
    info->second.pathList.push_back(path);
    // Assigned, not added: a path released by DeleteMemoryAB keeps its entry and comes back here
    // when its bundle is loaded again.
    globalPathABDic[path] = abName;
}

void ResourcesMa::DeleteMemoryAB(const std::string& abName) {
    auto it = memoryABNameDic.find(abName);
    if (it == memoryABNameDic.end()) return;
    // A copy, so the loop does not depend on the record staying untouched while assets are being
    // released.
    const std::vector<std::string> paths = it->second.pathList;
    for (const std::string& path : paths) {
        auto o = allObjectDic.find(path);
        if (o == allObjectDic.end()) continue;
        // The handle is copied out first because erasing destroys the map's own; the path is
        // already unregistered when the asset goes.
        const platform::RefBase ref = o->second;
        allObjectDic.erase(o);
        Release(ref);
    }
    memoryABNameDic.erase(abName);
}

platform::AssetBundle* ResourcesMa::LoadAB(const std::string& abName) {
    if (abName.empty()) return nullptr;
    if (memoryABNameDic.count(abName)) ThrowDuplicate(abName);
    platform::AssetBundle* bundle = platform::AssetBundle::LoadFromFile(abName);
    if (!bundle) return nullptr;
    memoryABNameDic.emplace(abName, ABInfo{{}, abName});
    return bundle;
}

platform::Object* ResourcesMa::LoadAB(const std::string& abName, const std::string& resName) {
    // A recorded bundle is reused: its second asset must not trip over its own record.
    platform::AssetBundle* bundle =
        memoryABNameDic.count(abName) ? platform::AssetBundle::LoadFromFile(abName) : LoadAB(abName);
    if (!bundle) return nullptr;
    platform::Object* asset = bundle->LoadAsset(resName);
    if (!asset) return nullptr;
    // Throws if the path is taken; by then the bundle has its record, which stays.
    AddObject(abName, resName, asset);
    return asset;
}

std::shared_ptr<platform::AssetBundleCreateRequest> ResourcesMa::LoadABAsync(const std::string& abName) {
    if (abName.empty()) return nullptr;
    auto req = platform::AssetBundle::LoadFromFileAsync(abName);
    // The name is captured by value because the callback can run after the caller's string is
    // gone.
    req->AddCompleted([abName](platform::AssetBundleCreateRequest& r) {
        platform::AssetBundle* bundle = r.assetBundle();
        if (!r.isDone() || !bundle) {
            platform::Log::Error("加载出错: " + abName);
            return;
        }
        const std::string name = bundle->name();
        // Duplicates are detected on completion, not at the call as in LoadAB, because the key is
        // the bundle's own name, known only once it has loaded.
        if (memoryABNameDic.count(name)) ThrowDuplicate(name);
        memoryABNameDic.emplace(name, ABInfo{{}, name});
    });
    return req;
}
