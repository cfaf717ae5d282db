#pragma once
// Built-in resources: assets loaded by path from the content folder, with the file extension left
// out ("Prefabs/Fist" is content/Prefabs/Fist.json). Each kind of asset has a loader for some file
// extensions; a loaded file stays cached until it is unloaded.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "math/Math.h"
#include "scene/Fields.h"
#include "scene/Object.h"

namespace platform {

/// The whole of `file` as bytes; throws std::runtime_error("cannot read <file>") when it cannot be
/// opened or read.
std::string ReadFileBytes(const std::string& file);

/// Base of loaded assets (text, clips, sprites, sheets...).
class Asset : public Object {
public:
    const std::string& name() const override { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    /// The resource path it was loaded from ("" for assets made in code).
    const std::string& path() const { return _path; }
    void SetPath(std::string p) { _path = std::move(p); }

private:
    std::string _name;
    std::string _path;
};

/// A data file as text and bytes (JSON, CSV, plain text, binary).
class TextAsset : public Asset {
public:
    std::string text;
    const std::string& bytes() const { return text; }
};

/// An asynchronous load; done at the end of the frame it was asked in.
class ResourceRequest {
public:
    bool isDone() const { return _done; }
    float progress() const { return _done ? 1.0f : 0.0f; }
    /// The loaded asset (nullptr while loading, or when nothing was found).
    Object* asset() const { return _asset.TryObject(); }
    template <class T>
    T* Get() const {
        return dynamic_cast<T*>(asset());
    }

private:
    friend class Resources;
    bool _done = false;
    RefBase _asset;
    std::string _path;
    const RefType* _type = nullptr;
};

class Resources {
public:
    /// Loads one file; returns the main asset first, then sub-assets (a sheet's sprites). Throws or
    /// returns nothing on failure (the caller logs).
    using LoaderFn = std::function<std::vector<std::unique_ptr<Object>>(const std::string& file,
                                                                        const std::string& resourcePath)>;

    /// Registers a loader for files with one of `extensions` (".wav") that produces assets the
    /// reference type accepts. Later registrations for the same type are tried first.
    static void RegisterLoader(const std::string& name, std::vector<std::string> extensions,
                               const RefType& produces, LoaderFn fn);

    /// The content folder (defaults to the build's content directory, or $FISTWAVE_CONTENT).
    static const std::string& Root();
    static void SetRoot(std::string dir);

    /// The asset of class T at `path`, or nullptr when there is none. "sheet#name" names one
    /// sub-asset of a file by its name ("TexturePacker/UI/icons#settings" is one sprite of that
    /// sheet); an empty or unknown name, or a folder before the "#", gives nullptr.
    template <class T>
    static T* Load(const std::string& path) {
        return static_cast<T*>(Load(path, RefTypeFor<T>()));
    }
    static Object* Load(const std::string& path, const RefType& type);

    /// Every asset of class T at `path`: a file's main asset and its sub-assets, or every file of a folder.
    template <class T>
    static std::vector<T*> LoadAll(const std::string& path) {
        std::vector<T*> out;
        for (Object* o : LoadAll(path, RefTypeFor<T>())) out.push_back(static_cast<T*>(o));
        return out;
    }
    static std::vector<Object*> LoadAll(const std::string& path, const RefType& type);

    /// Starts an asynchronous load, completed at the end of this frame.
    template <class T>
    static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& path) {
        return LoadAsync(path, RefTypeFor<T>());
    }
    static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& path, const RefType& type);

    /// Drops one loaded asset (its file's other assets stay). Template objects cannot be unloaded
    /// singly; use UnloadUnusedAssets.
    static void UnloadAsset(Object* asset);
    /// Drops every cached asset.
    static void UnloadUnusedAssets();
    /// Whether a file for `path` exists with one of the registered extensions.
    static bool Exists(const std::string& path);
    /// Reads a content file as JSON ("Scenes/Game" reads Scenes/Game.json); throws std::runtime_error.
    static nlohmann::json ReadJson(const std::string& path);
    /// Completes pending asynchronous loads (called by the loop at the end of a frame).
    static void CompleteRequests();
};

}  // namespace platform
