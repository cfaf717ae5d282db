#pragma once
// The one place game code loads assets by path. `loadType` picks the source: the built-in
// resources (`Resource`, what the game runs with), asset bundles through a small cache that can be
// released bundle by bundle (`TestAB`), or nothing (`Editor`; `AB` is not implemented).
//
// `T` is an engine class: SceneObject (an object template), a component class such as
// ParticleSystem (the component on a template's root object), or an asset class (AudioClip,
// Texture, Sprite, TextAsset). Asking to clone an asset gives the shared asset itself: assets are
// never copied.
//
// Callback contract: `loadComplete` is called exactly once per Load, with the value Load returns,
// before Load returns; the one exception is an asynchronous bundle load in `TestAB` mode
// (`isResourcesAsync`), where Load returns nullptr at once and `loadComplete` gets the asset (or
// nullptr) when the bundle has loaded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "assets/AssetBundle.h"
#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "scene/SceneObject.h"
#include "timing/CoroutineTool.h"

/// Where ResourcesMa takes assets from.
enum class ELoadType : int32_t {
    Editor = 0,    ///< nothing: every load yields null
    AB = 1,        ///< not implemented: Load throws
    Resource = 2,  ///< built-in resources, synchronously
    TestAB = 3,    ///< asset bundles through the cache
};

/// What one bundle loaded through the manager registered.
class ABInfo {
public:
    /// Asset paths registered from this bundle, in registration order.
    std::vector<std::string> pathList;
    /// The bundle's name.
    std::string name;
};

class ResourcesMa {
public:
    /// Not read or written by any operation.
    static std::map<std::string, platform::Ref<platform::AssetBundle>> abDic;
    /// Bundles loaded through this manager, by bundle name.
    static std::map<std::string, ABInfo> memoryABNameDic;
    /// Assets registered from bundles, by asset path (exactly as registered).
    static std::map<std::string, platform::RefBase> allObjectDic;
    /// Which bundle a registered asset path came from.
    static std::map<std::string, std::string> globalPathABDic;
    /// Root folder of test bundles (content folder + "/../AssetBundles/StandaloneWindows/"); unread.
    static std::string TestABPath;
    /// The load mode.
    static ELoadType loadType;
    /// `TestAB` mode only: load bundles asynchronously.
    static bool isResourcesAsync;

    /// Load without cloning.
    template <class T>
    static T* Load(const std::string& path, std::function<void(T*)> loadComplete = {}) {
        return Load<T>(path, false, std::move(loadComplete));
    }

    /// The asset of class T at `path` from the current mode's source, cloned into the scene when
    /// `isInstantiate` (a scene object clone is placed at the origin; a component clone keeps the
    /// template's placement). nullptr when nothing fits, after the error line
    /// "资源没有找到:" + path + " " + mode name. Throws std::logic_error in the `AB` mode.
    template <class T>
    static T* Load(const std::string& path, bool isInstantiate, std::function<void(T*)> loadComplete = {}) {
        std::string shown = path;
        T* result = nullptr;
        switch (loadType) {
            case ELoadType::Resource:
                shown = CutExtension(path);
                result = ResourceLoad<T>(shown);
                break;
            case ELoadType::TestAB:
                if (TestABLoad<T>(path, isInstantiate, loadComplete, result)) return nullptr;
                break;
            case ELoadType::AB:
                throw std::logic_error("没有实现AB包加载方式");
            case ELoadType::Editor:
                break;
            default:
                platform::Log::Error(std::to_string(static_cast<int32_t>(loadType)));
                break;
        }
        if (!result) {
            LogNotFound(shown);
        } else if (isInstantiate) {
            result = InstanceObj(result);
        }
        if (loadComplete) loadComplete(result);
        return result;
    }

    /// Sprite `name` of the sprite sheet at `path` (loaded with Load, not cloned), if it is a T;
    /// nullptr when the sheet or the sprite is missing. `loadComplete` gets the same value.
    template <class T>
    static T* LoadSprite(const std::string& path, const std::string& name,
                         std::function<void(T*)> loadComplete = {}) {
        platform::Texture* sheet = Load<platform::Texture>(path);
        T* result = dynamic_cast<T*>(FindSprite(sheet, name));
        if (loadComplete) loadComplete(result);
        return result;
    }

    /// The same sprite handed to `loadComplete` (nullptr when the sheet or the sprite is missing);
    /// in the `Resource` mode before this returns.
    template <class T>
    static void LoadSpriteAsync(const std::string& path, const std::string& name,
                                std::function<void(T*)> loadComplete) {
        Load<platform::Texture>(path, false, [name, loadComplete](platform::Texture* sheet) {
            T* result = dynamic_cast<T*>(FindSprite(sheet, name));
            if (loadComplete) loadComplete(result);
        });
    }

    /// Registers `o`, loaded from bundle `abName`, under `path`. Throws std::invalid_argument when
    /// `path` is already registered (the earlier record stays). A bundle name not recorded yet gets
    /// a record; a null `o` is refused with an error line.
    static void AddObject(const std::string& abName, const std::string& path, platform::Object* o);
    /// Releases every asset registered from `abName` and forgets the bundle's record; the paths stay
    /// in globalPathABDic, and the bundle itself stays loaded. An unknown name does nothing.
    static void DeleteMemoryAB(const std::string& abName);
    /// Loads the bundle file at path `abName` and records it; nullptr for an empty name or a file
    /// that is not a valid bundle (logged; nothing recorded). Throws std::invalid_argument when
    /// `abName` is already recorded.
    static platform::AssetBundle* LoadAB(const std::string& abName);
    /// The asset `resName` of bundle `abName`, registered under `resName`. The bundle is loaded and
    /// recorded first unless it is recorded already. nullptr (nothing registered) when the bundle
    /// or the asset is missing. Throws std::invalid_argument when `resName` is already registered.
    static platform::Object* LoadAB(const std::string& abName, const std::string& resName);
    /// Starts loading bundle file `abName`; when it is done the bundle is recorded under its own
    /// name ("加载出错: " + abName is logged when it failed). nullptr for an empty name.
    static std::shared_ptr<platform::AssetBundleCreateRequest> LoadABAsync(const std::string& abName);
    /// `name` unchanged.
    static std::string GetPath(const std::string& name) { return name; }

    /// "Editor", "AB", "Resource", "TestAB", or the number of an unnamed value.
    static std::string ModeName(ELoadType type);

protected:
    /// Drops a file extension: cuts before the last "." when it is not the first character.
    static std::string CutExtension(const std::string& path);
    /// Writes "资源没有找到:" + path + " " + the current mode's name to the error log.
    static void LogNotFound(const std::string& path);
    /// Sprite `name` cut from `sheet`, or nullptr (also for a null sheet).
    static platform::Sprite* FindSprite(platform::Texture* sheet, const std::string& name);
    /// "name (Class)", the text of an engine object in messages.
    static std::string ObjectText(const platform::Object& o);
    static std::string SimpleTypeName(const std::type_info& t);

    /// `o` as a T: the object itself, or for a component class the component on a template's root.
    template <class T>
    static T* AsT(platform::Object* o) {
        if (!o) return nullptr;
        if constexpr (std::is_base_of_v<platform::Component, T>) {
            if (auto* go = dynamic_cast<platform::SceneObject*>(o)) return go->GetComponent<T>();
        }
        return dynamic_cast<T*>(o);
    }

    /// The built-in resource at `path` as a T (the path is used as given).
    template <class T>
    static T* ResourceLoad(const std::string& path) {
        if constexpr (std::is_base_of_v<platform::Component, T>) {
            return AsT<T>(platform::Resources::Load<platform::SceneObject>(path));
        } else {
            return platform::Resources::Load<T>(path);
        }
    }

    /// A live clone: a scene object at the origin, a component's object at the template's placement.
    template <class T>
    static T* InstanceObj(T* go) {
        if constexpr (std::is_same_v<T, platform::SceneObject>) {
            platform::SceneObject* clone = platform::Instantiate(*go);
            if (clone) clone->transform().SetPosition(platform::Vector3{0, 0, 0});
            return clone;
        } else if constexpr (std::is_base_of_v<platform::Component, T>) {
            return platform::Instantiate(*go);
        } else {
            // An untyped load (T a base of SceneObject) may still have found a template.
            if constexpr (std::is_base_of_v<T, platform::SceneObject>) {
                if (auto* so = dynamic_cast<platform::SceneObject*>(go))
                    return InstanceObj<platform::SceneObject>(so);
            }
            return go;
        }
    }

    /// Starts an untyped asynchronous built-in load of `path` (not cut), delivered through the wait
    /// scheduler at the first physics step after it is done; returns nullptr at once.
    template <class T>
    static T* ResourceLoadAsync(const std::string& path, std::function<void(T*)> loadComplete) {
        auto data = std::make_shared<PLResourceRequest>();
        data->request = platform::Resources::LoadAsync(path, platform::RefTypeFor<platform::Object>());
        data->onComplete = [path, loadComplete](platform::Object* x) {
            T* t = nullptr;
            if (!x) {
                LogNotFound(path);
            } else if (!(t = AsT<T>(x))) {
                platform::Log::Error(ObjectText(*x) + "转换: " + SimpleTypeName(typeid(T)) + "错误");
            }
            if (loadComplete) loadComplete(t);
        };
        CoroutineTool::Ins().AddPLResourceRequest(std::move(data));
        return nullptr;
    }

    /// The `TestAB` step. True when the result is pending (an asynchronous bundle load that calls
    /// `loadComplete` itself); otherwise `result` is set and Load finishes the call.
    template <class T>
    static bool TestABLoad(const std::string& path, bool isInstantiate,
                           const std::function<void(T*)>& loadComplete, T*& result) {
        const std::string key = Lower(path);
        result = nullptr;
        if (auto it = allObjectDic.find(key); it != allObjectDic.end()) {
            result = AsT<T>(it->second.TryObject());
            return false;
        }
        auto where = globalPathABDic.find(key);
        if (where == globalPathABDic.end()) return false;
        const std::string abName = where->second;
        if (isResourcesAsync) {
            auto req = LoadABAsync(abName);
            if (!req) return false;
            req->AddCompleted([key, isInstantiate, loadComplete](platform::AssetBundleCreateRequest& r) {
                T* asset = nullptr;
                if (platform::AssetBundle* b = r.assetBundle()) asset = AsT<T>(b->LoadAsset(key));
                if (!asset) {
                    LogNotFound(key);
                } else if (isInstantiate) {
                    asset = InstanceObj(asset);
                }
                if (loadComplete) loadComplete(asset);
            });
            return true;
        }
        result = AsT<T>(LoadAB(abName, key));
        return false;
    }

    static std::string Lower(std::string s);
};
