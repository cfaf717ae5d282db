/*
 * Reads, decodes, writes and tracks asset bundles. LoadFromFile checks a registry in the static
 * State by canonical path, reads the whole file into memory and lets Parse validate it and index
 * its entries, without decoding them. LoadAsset later cuts an entry's bytes out, runs the decoders
 * matching its kind from newest to oldest and caches what each made as Owned objects, which are
 * destroyed through Drop. Asynchronous loads wait in the same State until an end-of-frame hook
 * completes them. Encode writes the layout Parse reads, so the two must change together.
 */
#include "assets/AssetBundle.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "assets/JsonLimits.h"
#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "base/StaticReset.h"
#include "render/Texture.h"
#include "scene/Engine.h"
#include "sound/AudioClip.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr char kMagic[8] = {'F', 'W', 'B', 'U', 'N', 'D', 'L', 'E'};
constexpr uint32_t kVersion = 1;
// Shared by PutStr and Reader::Str, so a name Encode accepts is also short enough for Parse.
constexpr std::size_t kMaxString = 65535;

/// An object a bundle owns, with the handle it had when made: a template deleted behind the
/// bundle's back reads null here and is not deleted twice.
struct Owned {
    std::unique_ptr<Object> object;
    // Must be tested before `object` is dereferenced: once the object was deleted elsewhere, the
    // pointer is stale but still not null.
    RefBase ref;
};

// Ends ownership of one object by the route its state calls for. A slot emptied by a move, as
// Unload(false) leaves behind, is ignored.
void Drop(Owned& o) {
    if (!o.object) return;
    if (!o.ref) {
        (void)o.object.release();  // already freed by whoever destroyed it
        return;
    }
    if (auto* so = dynamic_cast<SceneObject*>(o.object.get())) {
        (void)o.object.release();
        // Scene objects are destroyed by the engine, so the unique_ptr gives up ownership first;
        // otherwise it would delete the same object again.
        Engine::DeleteSilently(*so);
        return;
    }
    o.object.reset();
}

struct Decoder {
    std::string name;
    std::vector<std::string> kinds;
    AssetBundle::DecoderFn fn;
};

// Changes A to Z only, whatever the locale, so UTF-8 bytes pass through: "Prefabs/FIST" becomes
// "prefabs/fist". Names and kinds are compared in this form.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

uint32_t Crc32(const char* data, std::size_t n) {
    // Built on the first call: entry i is what eight shift steps make of byte i, letting the loop
    // below handle a whole byte per lookup.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as the standard CRC-32 does. Empty input
    // therefore gives 0, and "123456789" gives 0xCBF43926.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutU32(std::string& out, uint32_t v) {
    // Lowest byte first on every host: 300 is 0x12C and is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Writes the length, then the bytes without a terminator, so "abc" takes 4 + 3 = 7 bytes. An
// overlong string throws before anything is appended.
void PutStr(std::string& out, const std::string& s, const char* what) {
    if (s.size() > kMaxString)
        throw std::invalid_argument(std::string("AssetBundle: ") + what + " is over 65535 bytes");
    PutU32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

/// Bounds-checked reader over the file bytes; every read fails cleanly past the end.
struct Reader {
    // A reference, so the string must outlive the reader and stay unchanged while it is used.
    const std::string& b;
    std::size_t pos = 0;

    // Relies on pos never passing the end; otherwise the unsigned subtraction would wrap to a huge
    // value and defeat the bounds checks.
    std::size_t Left() const { return b.size() - pos; }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        // The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended into the
        // higher bits where char is signed.
        for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(b[pos + i])) << (8 * i);
        pos += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        if (Left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<uint8_t>(b[pos + i])) << (8 * i);
        pos += 8;
        return true;
    }
    /// False for a truncated string; `tooLong` for a length over the format's limit.
    bool Str(std::string& s, bool& tooLong) {
        // On failure the position may already be past the length field, so a caller has to stop
        // reading instead of trying again.
        uint32_t n;
        if (!U32(n)) return false;
        if (n > kMaxString) {
            tooLong = true;
            return false;
        }
        if (Left() < n) return false;
        s.assign(b, pos, n);
        pos += n;
        return true;
    }
};

struct State {
    std::vector<Decoder> decoders;
    bool defaults = false;
    std::vector<std::unique_ptr<AssetBundle>> bundles;  // load order
    std::vector<Owned> orphans;                         // assets kept by Unload(false)
    std::vector<std::shared_ptr<AssetBundleCreateRequest>> pending;
    // Id of the end-of-frame hook; 0 means none has been added yet.
    int hook = 0;
};

State& S();

// Runs its body once. The flag and the decoders both survive a reset, so the built-in ones are not
// added a second time.
void AddDefaults(State& s) {
    if (s.defaults) return;
    s.defaults = true;
    // Registered first, tried last: a ".json" entry asked for untyped is built as a template.
    s.decoders.push_back({"text",
                          {".json", ".txt", ".csv", ".bytes", ".xml"},
                          [](const std::string& data, const std::string&) {
                              auto t = std::make_unique<TextAsset>();
                              t->text = data;
                              std::vector<std::unique_ptr<Object>> v;
                              v.push_back(std::move(t));
                              return v;
                          }});
    s.decoders.push_back({"template", {".json"}, [](const std::string& data, const std::string& assetName) {
                              std::vector<std::unique_ptr<Object>> v;
                              // Malformed text throws here. LoadAsset logs that and goes on to the
                              // "text" decoder, so the entry can still be had as a TextAsset.
                              nlohmann::json def = ParseJsonLimited(data);
                              if (!def.is_object() || def.contains("objects"))
                                  return v;  // a scene or plain data
                              // Falls back to the last path part without its extension:
                              // "prefabs/fist" gives "fist".
                              if (!def.contains("name")) def["name"] = fs::path(assetName).stem().string();
                              if (SceneObject* root = Template::Build(def, assetName)) v.emplace_back(root);
                              return v;
                          }});
    s.decoders.push_back({"clip", {".wav"}, [](const std::string& data, const std::string& assetName) {
                              std::vector<std::unique_ptr<Object>> v;
                              v.push_back(AudioClip::FromWav(data, fs::path(assetName).stem().string()));
                              return v;
                          }});
    s.decoders.push_back({"texture", {".png"}, [](const std::string& data, const std::string& assetName) {
                              std::vector<std::unique_ptr<Object>> v;
                              v.push_back(Texture::FromPng(data, fs::path(assetName).stem().string()));
                              return v;
                          }});
}

// The single access point to the shared state. It adds the built-in decoders before any caller
// sees the list, so those from RegisterDecoder come later and are tried earlier.
State& S() {
    static State s;
    static ResetHook hook([] {
        State& st = s;
        st.pending.clear();
        // The list is moved out first, so the registry is already empty while the bundle
        // destructors run.
        auto bundles = std::move(st.bundles);
        st.bundles.clear();
        bundles.clear();  // each bundle drops its assets
        for (auto& o : st.orphans) Drop(o);
        st.orphans.clear();
        // Makes the next LoadFromFileAsync add its hook again.
        st.hook = 0;
        // Decoders stay: they are program set-up, not run state.
    });
    AddDefaults(s);
    return s;
}

// Gives different spellings of one path the same key, so "./a.bin" and "a.bin" share a bundle. If
// the path cannot be resolved, the text as given is the key.
std::string KeyOf(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? path : p.string();
}

}  // namespace

// One entry of the file. `offset` and `size` mark its data within the bundle's `_bytes`. In
// `decoded`, a decoder with an empty list was tried and produced nothing, while a missing decoder
// has not been tried or had its last object unloaded.
struct AssetBundle::Item {
    std::string name;
    std::string lowerName;
    std::string kind;  // lower case
    std::size_t offset = 0;
    std::size_t size = 0;
    /// Decoded assets by decoder name, in the order decoders were tried.
    std::vector<std::pair<std::string, std::vector<Owned>>> decoded;
};

struct AssetBundleAccess {
    /// Parses `bytes`; returns the reason for refusing them, or "" when they form a valid bundle.
    static std::string Parse(AssetBundle& bundle, std::string bytes) {
        // Stored before parsing because the reader and the item offsets refer to this string. A
        // refused bundle is left partly filled, so the caller must discard it.
        bundle._bytes = std::move(bytes);
        const std::string& b = bundle._bytes;
        if (b.size() < sizeof(kMagic) || !std::equal(kMagic, kMagic + sizeof(kMagic), b.begin()))
            return "is not an asset bundle";
        Reader r{b, sizeof(kMagic)};
        uint32_t version;
        if (!r.U32(version)) return "is truncated";
        if (version != kVersion) return "has unsupported version " + std::to_string(version);
        bool tooLong = false;
        if (!r.Str(bundle._name, tooLong))
            return tooLong ? "is damaged (a name is too long)" : "is truncated";
        uint32_t count;
        if (!r.U32(count)) return "is truncated";
        // Each entry takes at least 16 bytes, so a count the file cannot hold is caught before
        // anything is reserved for it.
        if (count > r.Left() / 16) return "is truncated";
        std::unordered_map<std::string, std::size_t> seen;
        bundle._items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = std::make_unique<AssetBundle::Item>();
            if (!r.Str(item->name, tooLong) || !r.Str(item->kind, tooLong))
                return tooLong ? "is damaged (a name is too long)" : "is truncated";
            uint64_t size;
            if (!r.U64(size)) return "is truncated";
            // Compared while still 64 bits wide, so the cast below cannot cut a huge size down to
            // one that seems to fit.
            if (size > r.Left()) return "is truncated";
            item->offset = r.pos;
            item->size = static_cast<std::size_t>(size);
            r.pos += item->size;
            item->lowerName = Lower(item->name);
            item->kind = Lower(item->kind);
            // Compares lower-case names, so "Fist" and "FIST" collide; lookups ignore case and
            // could reach only the first.
            if (!seen.emplace(item->lowerName, i).second) return "holds the asset '" + item->name + "' twice";
            bundle._items.push_back(std::move(item));
        }
        // Taken before the checksum is read, because the checksum covers everything up to this
        // point but not itself.
        const std::size_t crcAt = r.pos;
        uint32_t crc;
        if (!r.U32(crc)) return "is truncated";
        if (r.Left() != 0) return "has " + std::to_string(r.Left()) + " bytes after its end";
        if (crc != Crc32(b.data(), crcAt)) return "is damaged (checksum mismatch)";
        return {};
    }
};

// Defined here because Item is complete only in this source, and the vector of unique_ptr<Item>
// needs that.
AssetBundle::AssetBundle() = default;

// Uses Drop because the unique_ptrs alone would delete again what was destroyed elsewhere, and
// would bypass the engine for scene objects.
AssetBundle::~AssetBundle() {
    for (auto& item : _items)
        for (auto& [decoder, objects] : item->decoded)
            for (auto& o : objects) Drop(o);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    out.reserve(_items.size());
    for (const auto& i : _items) out.push_back(i->name);
    return out;
}

bool AssetBundle::Contains(const std::string& assetName) const {
    const std::string key = Lower(assetName);
    return std::any_of(_items.begin(), _items.end(), [&](const auto& i) { return i->lowerName == key; });
}

// With only the built-in decoders, a ".json" entry asked for as a TextAsset first goes to
// "template", whose result is cached but not accepted, and then to "text", whose result is
// returned. The bundle keeps ownership of the returned object.
Object* AssetBundle::LoadAsset(const std::string& assetName, const RefType& type) {
    const std::string key = Lower(assetName);
    auto it = std::find_if(_items.begin(), _items.end(), [&](const auto& i) { return i->lowerName == key; });
    if (it == _items.end()) return nullptr;
    Item& item = **it;
    State& s = S();
    // Newest decoders first; a decoder's result is kept, so each entry is decoded once per decoder.
    for (auto d = s.decoders.rbegin(); d != s.decoders.rend(); ++d) {
        if (std::find(d->kinds.begin(), d->kinds.end(), item.kind) == d->kinds.end()) continue;
        auto cached = std::find_if(item.decoded.begin(), item.decoded.end(),
                                   [&](const auto& p) { return p.first == d->name; });
        if (cached == item.decoded.end()) {
            std::vector<Owned> made;
            try {
                for (auto& o : d->fn(_bytes.substr(item.offset, item.size), item.name)) {
                    if (!o) continue;
                    if (auto* a = dynamic_cast<Asset*>(o.get())) {
                        // A name set by the decoder is kept, while the path is always the entry's
                        // name.
                        if (a->name().empty()) a->SetName(fs::path(item.name).stem().string());
                        a->SetPath(item.name);
                    }
                    // The handle is taken while `o` still holds the pointer; the next line moves
                    // it away.
                    RefBase ref(o.get());
                    made.push_back({std::move(o), ref});
                }
            } catch (const std::exception& e) {
                Log::Error("AssetBundle '" + _name + "': cannot load '" + item.name + "': " + e.what());
                for (auto& o : made) Drop(o);
                made.clear();
            }
            // A failed decoding is stored too, as an empty list, so later requests neither repeat
            // the work nor log the error again.
            item.decoded.emplace_back(d->name, std::move(made));
            // Looked up again because emplace_back may have moved the vector's elements.
            cached = item.decoded.end() - 1;
        }
        for (auto& o : cached->second)
            if (o.ref && type.accepts(o.object.get())) return o.object.get();
    }
    return nullptr;
}

std::vector<Object*> AssetBundle::LoadAllAssets(const RefType& type) {
    std::vector<Object*> out;
    for (const auto& item : _items) {
        // LoadAsset stops at the first decoder with an accepted object, so older decoders run only
        // if newer ones gave nothing of this type. The loop below collects from every decoding
        // made so far.
        LoadAsset(item->name, type);  // decodes what has not been decoded yet
        for (auto& [decoder, objects] : item->decoded)
            for (auto& o : objects)
                if (o.ref && type.accepts(o.object.get()) &&
                    std::find(out.begin(), out.end(), o.object.get()) == out.end())
                    out.push_back(o.object.get());
    }
    return out;
}

// Finds the object by address, but only where its handle is still live. If a decoding made two
// objects, dropping one leaves the other cached.
bool AssetBundle::UnloadAsset(Object* asset) {
    if (!asset) return false;
    for (auto& item : _items) {
        for (auto d = item->decoded.begin(); d != item->decoded.end(); ++d) {
            auto& objects = d->second;
            auto o = std::find_if(objects.begin(), objects.end(),
                                  [&](const Owned& x) { return x.object.get() == asset && x.ref; });
            if (o == objects.end()) continue;
            // Must come before the erase, which would otherwise let the unique_ptr delete the
            // object directly.
            Drop(*o);
            objects.erase(o);
            // Nothing left of that decoding: decode again on the next request.
            if (objects.empty()) item->decoded.erase(d);
            return true;
        }
    }
    return false;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    State& s = S();
    // Moving the objects to the orphans leaves empty slots, so the destructor has nothing to drop
    // and the assets live on.
    if (!unloadAllLoadedObjects) {
        for (auto& item : _items)
            for (auto& [decoder, objects] : item->decoded)
                for (auto& o : objects)
                    if (o.object) s.orphans.push_back(std::move(o));
    }
    auto it =
        std::find_if(s.bundles.begin(), s.bundles.end(), [this](const auto& b) { return b.get() == this; });
    if (it == s.bundles.end()) return;
    // Moved to a local first, so the destructor runs only after the registry has stopped listing
    // this bundle.
    std::unique_ptr<AssetBundle> self = std::move(*it);
    s.bundles.erase(it);
    // `self` deletes this bundle on return; nothing below may touch a member.
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
    State& s = S();
    // The registry is searched before the disk is touched, so a file changed since it was loaded
    // is not read again until its bundle is unloaded.
    const std::string key = KeyOf(path);
    for (auto& b : s.bundles)
        if (b->_key == key) return b.get();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        Log::Error("AssetBundle: cannot read '" + path + "'");
        return nullptr;
    }
    // Binary mode, since newline translation would change the bytes and break sizes and checksum.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) {
        Log::Error("AssetBundle: cannot read '" + path + "'");
        return nullptr;
    }
    // Plain new, because make_unique cannot reach the private constructor.
    std::unique_ptr<AssetBundle> bundle(new AssetBundle());
    std::string why = AssetBundleAccess::Parse(*bundle, ss.str());
    if (!why.empty()) {
        Log::Error("AssetBundle: '" + path + "' " + why);
        return nullptr;
    }
    bundle->_file = path;
    bundle->_key = key;
    // Registered only once valid. The registry owns the bundle, and its address stays the same
    // when the vector grows.
    s.bundles.push_back(std::move(bundle));
    return s.bundles.back().get();
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    State& s = S();
    auto req = std::make_shared<AssetBundleCreateRequest>();
    req->_path = path;
    // The pending list shares ownership, so the load completes even if the caller drops the
    // request.
    s.pending.push_back(req);
    if (s.hook == 0)
        s.hook = Engine::AddHook(
            FrameStage::EndOfFrame, [] { CompleteRequests(); }, HookOrder::BundleRequests);
    return req;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> out;
    for (auto& b : S().bundles) out.push_back(b.get());
    return out;
}

// Stops at the first owner. Assets kept by Unload(false) belong to no bundle and are not found
// here.
bool AssetBundle::ReleaseAsset(Object* asset) {
    for (auto& b : S().bundles)
        if (b->UnloadAsset(asset)) return true;
    return false;
}

void AssetBundle::CompleteRequests() {
    State& s = S();
    // Taken out first, so a handler that starts another load adds to a fresh list, not the one
    // being walked; that load waits for the next call.
    auto list = std::move(s.pending);
    s.pending.clear();
    for (auto& r : list) r->Complete();
}

// Refuses duplicates by the same lower-case rule as Parse. An empty bundle named "ab" takes 8 + 4
// + 6 + 4 = 22 bytes, and the checksum brings it to 26.
std::string AssetBundle::Encode(const std::string& bundleName, const std::vector<AssetBundleEntry>& entries) {
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!seen.emplace(Lower(entries[i].name), i).second)
            throw std::invalid_argument("AssetBundle: the asset '" + entries[i].name + "' is named twice");
    std::string out(kMagic, sizeof(kMagic));
    PutU32(out, kVersion);
    PutStr(out, bundleName, "the bundle name");
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
        PutStr(out, e.name, "an asset name");
        PutStr(out, e.kind, "an asset kind");
        PutU64(out, e.data.size());
        out += e.data;
    }
    // The checksum is computed before PutU32 appends it, so it covers exactly the bytes before it.
    PutU32(out, Crc32(out.data(), out.size()));
    return out;
}

bool AssetBundle::WriteFile(const std::string& file, const std::string& bundleName,
                            const std::vector<AssetBundleEntry>& entries, std::string* error) {
    std::string bytes;
    try {
        bytes = Encode(bundleName, entries);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // Opened only after Encode has succeeded, because trunc empties an existing file; refused
    // entries leave that file as it was.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        if (error) *error = "cannot write '" + file + "'";
        return false;
    }
    return true;
}

void AssetBundle::RegisterDecoder(const std::string& name, std::vector<std::string> kinds, DecoderFn fn) {
    State& s = S();
    for (auto& k : kinds) k = Lower(k);
    // A decoder of the same name is replaced and becomes the newest: registering "text" again for
    // ".json" puts it ahead of "template".
    s.decoders.erase(std::remove_if(s.decoders.begin(), s.decoders.end(),
                                    [&](const Decoder& d) { return d.name == name; }),
                     s.decoders.end());
    s.decoders.push_back({name, std::move(kinds), std::move(fn)});
}

// ---- AssetBundleCreateRequest ------------------------------------------------------------------

void AssetBundleCreateRequest::AddCompleted(std::function<void(AssetBundleCreateRequest&)> handler) {
    if (!handler) return;
    if (_done) {
        // Runs within this call, before AddCompleted returns.
        Engine::Guard("AssetBundleCreateRequest.completed", nullptr, [&] { handler(*this); });
        return;
    }
    _completed.push_back(std::move(handler));
}

void AssetBundleCreateRequest::Complete() {
    if (_done) return;
    // A failed load leaves the handle null, yet the request still counts as done and its handlers
    // run.
    _bundle = RefBase(AssetBundle::LoadFromFile(_path));
    // Set before the handlers run, so they see a finished request, and one that calls AddCompleted
    // has its new handler run at once.
    _done = true;
    // Moved to a local, so the handlers and what they captured are released on return, even if the
    // caller keeps the request.
    auto handlers = std::move(_completed);
    _completed.clear();
    for (auto& h : handlers) Engine::Guard("AssetBundleCreateRequest.completed", nullptr, [&] { h(*this); });
}

}  // namespace platform
