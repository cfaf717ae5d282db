#pragma once
// Asset bundles: one file holding named assets, loaded from a file path synchronously or
// asynchronously; its assets are decoded on first request and owned by the bundle.
//
// File format (version 1). All integers are unsigned little-endian; a "str" is a u32 byte length
// (at most 65535) followed by that many UTF-8 bytes.
//
//   offset 0   magic    8 bytes  "FWBUNDLE"
//   offset 8   version  u32      1
//              name     str      the bundle's own name
//              count    u32      number of assets
//              count times:
//                name   str      asset name, unique ignoring ASCII case ("prefabs/fist")
//                kind   str      file extension the asset was made from (".json", ".txt"); picks
//                                the decoder, so a ".json" entry can become a template or a text asset
//                size   u64      byte length of the data
//                data   size bytes
//              crc32    u32      CRC-32 (IEEE, as zlib) of every byte before it
//   end of file: nothing may follow the checksum
//
// A file that is missing, foreign (wrong magic), of another version, truncated, followed by extra
// bytes, with duplicate asset names or a wrong checksum is refused with one error line naming the
// file and the reason; the load then yields null. Writing goes through AssetBundle::Encode or
// AssetBundle::WriteFile.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/Fields.h"
#include "scene/Object.h"

namespace platform {

/// One asset as stored in a bundle file.
struct AssetBundleEntry {
    std::string name;  ///< lookup name
    std::string kind;  ///< file extension it was made from, with the dot (".json")
    std::string data;  ///< raw bytes
};

class AssetBundleCreateRequest;

class AssetBundle final : public Object {
public:
    /// Turns an entry's bytes into assets (main asset first). May throw; the bundle logs it.
    using DecoderFn = std::function<std::vector<std::unique_ptr<Object>>(const std::string& data,
                                                                         const std::string& assetName)>;

    /// The bundle's own name, from its header.
    const std::string& name() const override { return _name; }
    /// The file it was loaded from, as given to LoadFromFile.
    const std::string& file() const { return _file; }
    /// Asset names in file order.
    std::vector<std::string> GetAllAssetNames() const;
    /// Whether an asset of that name (ignoring ASCII case) is in the bundle.
    bool Contains(const std::string& assetName) const;

    /// The asset of that name (ignoring ASCII case) accepted by `type`, decoded on first request;
    /// nullptr when there is none or it cannot be decoded (logged).
    Object* LoadAsset(const std::string& assetName, const RefType& type);
    /// The first asset of that name whatever its class.
    Object* LoadAsset(const std::string& assetName) { return LoadAsset(assetName, RefTypeFor<Object>()); }
    template <class T>
    T* LoadAsset(const std::string& assetName) {
        return static_cast<T*>(LoadAsset(assetName, RefTypeFor<T>()));
    }
    /// Every asset of the bundle accepted by `type`, in file order.
    std::vector<Object*> LoadAllAssets(const RefType& type);

    /// Drops one decoded asset of this bundle (its handles read null); true when it was one. The
    /// next LoadAsset of its name decodes it again.
    bool UnloadAsset(Object* asset);
    /// Releases the bundle (its handles read null, and a later LoadFromFile reads the file again).
    /// With `unloadAllLoadedObjects` its decoded assets go too; otherwise they stay alive, unowned
    /// by any bundle, until the application resets.
    void Unload(bool unloadAllLoadedObjects);

    /// Loads the bundle file at `path` now. The same file already loaded gives that same bundle.
    /// nullptr, with an error line, when the file cannot be read or is not a valid bundle.
    static AssetBundle* LoadFromFile(const std::string& path);
    /// Starts a load that completes at the end of the current frame.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
    /// Bundles loaded now, in load order.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    /// Drops `asset` from whichever loaded bundle owns it; false when none does.
    static bool ReleaseAsset(Object* asset);
    /// Completes pending asynchronous loads (called by the loop at the end of a frame).
    static void CompleteRequests();

    /// The bytes of a bundle file holding `entries`. Throws std::invalid_argument for a name over
    /// 65535 bytes or two entries whose names differ only in ASCII case.
    static std::string Encode(const std::string& bundleName, const std::vector<AssetBundleEntry>& entries);
    /// Writes Encode's bytes to `file`; false (with `error` set when given) when it cannot.
    static bool WriteFile(const std::string& file, const std::string& bundleName,
                          const std::vector<AssetBundleEntry>& entries, std::string* error = nullptr);
    /// Registers a decoder for entries of the given kinds; later registrations are tried first.
    /// Built in: "text" (.json .txt .csv .bytes .xml as TextAsset), "template" (.json as an
    /// object template), "clip" (.wav as AudioClip) and "texture" (.png as Texture).
    static void RegisterDecoder(const std::string& name, std::vector<std::string> kinds, DecoderFn fn);

    ~AssetBundle() override;

private:
    struct Item;
    AssetBundle();
    friend struct AssetBundleAccess;

    std::string _name;
    std::string _file;
    std::string _key;    // canonical file path, the registry key
    std::string _bytes;  // the whole file; entries point into it
    std::vector<std::unique_ptr<Item>> _items;
};

/// An asynchronous bundle load. Done at the end of the frame it was started in (or at the next
/// AssetBundle::CompleteRequests).
class AssetBundleCreateRequest {
public:
    bool isDone() const { return _done; }
    float progress() const { return _done ? 1.0f : 0.0f; }
    /// The loaded bundle; nullptr while loading, when the load failed, or once it was unloaded.
    AssetBundle* assetBundle() const { return static_cast<AssetBundle*>(_bundle.TryObject()); }
    /// Calls `handler` once the load is done, after handlers added earlier; at once when it is
    /// already done. Each handler runs guarded: one that throws is logged and the next still runs.
    void AddCompleted(std::function<void(AssetBundleCreateRequest&)> handler);

private:
    friend class AssetBundle;
    friend struct AssetBundleAccess;
    void Complete();

    std::string _path;
    bool _done = false;
    RefBase _bundle;
    std::vector<std::function<void(AssetBundleCreateRequest&)>> _completed;
};

}  // namespace platform
