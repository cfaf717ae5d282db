/*
 * Finds content files by path, turns them into objects through a list of named loaders, and caches
 * the results by loader and path. A request is normalised, offered to the loaders newest first,
 * and answered with the first object of the asked class. All of this shares one State, reached
 * through S(), which installs the default loaders on first use. Callers get plain pointers to
 * objects the cache owns, so a pointer lasts until its asset is unloaded, the root changes or the
 * state is reset. Asynchronous requests are queued and answered by the same Load at the end of a
 * frame.
 */
#include "assets/Resources.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "assets/BuiltinLoaders.h"
#include "assets/JsonLimits.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "base/StaticReset.h"
#include "scene/Engine.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

struct Loader {
    std::string name;
    std::vector<std::string> extensions;
    // Held by address, so the RefType given at registration must outlive the loader list.
    const RefType* produces;
    Resources::LoaderFn fn;
};

struct CacheEntry {
    // A null slot marks an asset dropped by UnloadAsset, which LoadWith reads again on the next
    // request. An empty list records a file its loader declined or failed on.
    std::vector<std::unique_ptr<Object>> assets;  // main first
};

struct State {
    std::vector<Loader> loaders;
    bool defaults = false;
    std::string root;
    // LoadWith holds a reference to an entry while a nested load may insert more; inserting into a
    // std::map leaves existing entries where they are.
    std::map<std::string, CacheEntry> cache;  // key: loader name + '|' + path
    std::vector<std::shared_ptr<ResourceRequest>> pending;
    int hook = 0;
    std::vector<std::string> loading;  // cache keys being read now (a template naming itself)
};

State& S();

// Scene objects are released from their unique_ptr and handed to the engine for deletion; the rest
// are destroyed when the list is cleared. Null slots, left by UnloadAsset or by a move in
// LoadWith, are skipped.
void DropEntry(CacheEntry& e) {
    for (auto& a : e.assets) {
        if (!a) continue;
        if (auto* so = dynamic_cast<SceneObject*>(a.get())) {
            a.release();
            Engine::DeleteSilently(*so);
        }
    }
    e.assets.clear();
}

// Gives one spelling per path, since the result becomes part of the cache key: "\Prefabs\Fist/"
// and "Prefabs/Fist" both end up as "Prefabs/Fist". Slashes inside the path are not collapsed.
std::string Normalise(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

/// A sprite sheet's ".json" next to its ".png" belongs to the sheet, not to the data loaders.
bool IsSheetSidecar(const std::string& file) {
    fs::path p(file);
    if (p.extension() != ".json") return false;
    std::error_code ec;
    return fs::is_regular_file(p.replace_extension(".png"), ec);
}

void AddDefaults(State& s) {
    if (s.defaults) return;
    // Set before anything is registered: RegisterLoader goes through S(), which comes back here
    // and must return at once instead of adding the defaults again.
    s.defaults = true;
    // Registered first, tried last: a ".json" asked for as a template is built as one.
    s.loaders.push_back({"text",
                         {".json", ".txt", ".csv", ".bytes", ".xml"},
                         &RefTypeFor<TextAsset>(),
                         [](const std::string& file, const std::string&) {
                             std::vector<std::unique_ptr<Object>> none;
                             if (IsSheetSidecar(file)) return none;
                             auto t = std::make_unique<TextAsset>();
                             t->text = ReadFileBytes(file);
                             std::vector<std::unique_ptr<Object>> v;
                             v.push_back(std::move(t));
                             return v;
                         }});
    s.loaders.push_back({"template",
                         {".json"},
                         &RefTypeFor<SceneObject>(),
                         [](const std::string& file, const std::string& path) {
                             std::vector<std::unique_ptr<Object>> v;
                             if (IsSheetSidecar(file)) return v;
                             nlohmann::json def = ParseJsonLimited(ReadFileBytes(file));
                             if (!def.is_object() || def.contains("objects"))
                                 return v;  // a scene or plain data
                             // Without a name of its own, the template takes the last part of its
                             // path: "Prefabs/Fist" gives "Fist".
                             if (!def.contains("name")) def["name"] = fs::path(path).filename().string();
                             // Build returns an unowned tree; from here the list, and later the
                             // cache entry, owns it.
                             if (SceneObject* root = Template::Build(def, path)) v.emplace_back(root);
                             return v;
                         }});
    RegisterBuiltinLoaders();  // after the defaults, so these are tried first
}

State& S() {
    static State s;
    // Runs between runs of the program's state: cached objects and queued requests go, and the
    // hook number returns to 0 so that the next LoadAsync registers a new hook. The root is kept.
    static ResetHook hook([] {
        State& st = s;
        for (auto& [k, e] : st.cache) DropEntry(e);
        st.cache.clear();
        st.pending.clear();
        st.hook = 0;
        // Loaders registered by subsystems stay: they are program set-up, not run state.
    });
    // Called after both statics are constructed, because registering loaders enters S() again, and
    // that must not happen while a static is still being initialised.
    AddDefaults(s);
    return s;
}

// Tries the loader's extensions in their listed order, so with {".json", ".txt"} a path "Data/a"
// finds a.json before a.txt. An empty result means this loader has no file for the path.
std::string FindFile(const std::string& path, const Loader& l) {
    const std::string base = Resources::Root() + "/" + path;
    for (const auto& ext : l.extensions) {
        std::error_code ec;
        if (fs::is_regular_file(base + ext, ec)) return base + ext;
    }
    // A path that already names its extension.
    std::string ext = fs::path(path).extension().string();
    // The named extension must belong to this loader; otherwise "a.csv" would be handed to a
    // loader that cannot read it.
    if (!ext.empty() && std::find(l.extensions.begin(), l.extensions.end(), ext) != l.extensions.end()) {
        std::error_code ec;
        if (fs::is_regular_file(base, ec)) return base;
    }
    return {};
}

// Runs the loader with its key on the loading stack, so that a nested request for the same key is
// caught in LoadWith. A std::exception from the loader is logged and gives an empty entry, which
// LoadWith caches like any other, so a broken file is not parsed and reported again at each
// request.
CacheEntry ReadEntry(const Loader& l, const std::string& file, const std::string& path,
                     const std::string& key) {
    State& s = S();
    CacheEntry entry;
    s.loading.push_back(key);
    try {
        entry.assets = l.fn(file, path);
    } catch (const std::exception& e) {
        Log::Error("Resources: cannot load '" + path + "': " + e.what());
        entry.assets.clear();
    }
    s.loading.pop_back();
    for (auto& a : entry.assets) {
        if (auto* as = dynamic_cast<Asset*>(a.get())) {
            as->SetPath(path);
            // A loader may name its assets itself, as a sheet's sprites need; unnamed ones take
            // the last part of the path.
            if (as->name().empty()) as->SetName(fs::path(path).filename().string());
        }
    }
    return entry;
}

// Returns the cached entry of one loader for one path, reading the file when needed. Null means no
// file or a file already being read; an entry without assets is still a valid result, and callers
// go on to the next loader.
CacheEntry* LoadWith(const Loader& l, const std::string& path) {
    State& s = S();
    const std::string key = l.name + "|" + path;
    // Catches indirect loops too: while A is being read, A builds B and B asks for A, whose key is
    // still on the stack. Without this the loads would recurse until the stack overflowed.
    if (std::find(s.loading.begin(), s.loading.end(), key) != s.loading.end()) {
        Log::Error("Resources: '" + path + "' includes itself");
        return nullptr;
    }
    auto it = s.cache.find(key);
    if (it != s.cache.end()) {
        auto& assets = it->second.assets;
        if (std::all_of(assets.begin(), assets.end(), [](const auto& a) { return a != nullptr; }))
            return &it->second;
        // An asset unloaded singly is read from disk again; the file's assets still loaded stay.
        std::string file = FindFile(path, l);
        // The file is gone from disk, so the entry is returned with its null slots; callers test
        // each slot.
        if (file.empty()) return &it->second;
        CacheEntry fresh = ReadEntry(l, file, path, key);
        // Slots are matched by position, so a loader must return a file's assets in a steady
        // order. With {sheet, null, b} held and {sheet2, a2, b2} read, a2 fills the middle slot;
        // sheet2 and b2 are dropped below, keeping pointers to sheet and b valid.
        for (std::size_t i = 0; i < assets.size() && i < fresh.assets.size(); ++i)
            if (!assets[i]) assets[i] = std::move(fresh.assets[i]);
        DropEntry(fresh);
        return &it->second;
    }
    std::string file = FindFile(path, l);
    // A missing file is not cached, so one that appears later is found.
    if (file.empty()) return nullptr;
    CacheEntry entry = ReadEntry(l, file, path, key);
    return &s.cache.emplace(key, std::move(entry)).first->second;
}

}  // namespace

std::string ReadFileBytes(const std::string& file) {
    // One open, one size query and one read for a file of the size it had when opened; a file
    // without a size (a pipe) is read to its end.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + file);
    struct stat st {};
    // A regular file that reports size 0 is also read to its end, since some system files report
    // no size yet have content.
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    std::string bytes(sized ? static_cast<std::size_t>(st.st_size) : 4096, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // The buffer holds the whole size seen at opening; bytes appended since then are left
            // out.
            if (sized) break;
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        // A signal interrupted the read before it delivered anything; it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + file);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts the unused tail: the spare room of a doubled buffer, or the missing part of a file that
    // shrank while being read.
    bytes.resize(used);
    return bytes;
}

void Resources::RegisterLoader(const std::string& name, std::vector<std::string> extensions,
                               const RefType& produces, LoaderFn fn) {
    State& s = S();
    // A name is unique: registering it again replaces the old loader, and the new one goes to the
    // end of the list, where it is tried first.
    s.loaders.erase(
        std::remove_if(s.loaders.begin(), s.loaders.end(), [&](const Loader& l) { return l.name == name; }),
        s.loaders.end());
    s.loaders.push_back({name, std::move(extensions), &produces, std::move(fn)});
}

const std::string& Resources::Root() {
    State& s = S();
    // Worked out on first use and then kept. A variable that is set but empty counts as unset.
    if (s.root.empty()) {
        const char* env = std::getenv("FISTWAVE_CONTENT");
        s.root = env && *env ? env : FISTWAVE_CONTENT_DIR;
    }
    return s.root;
}

// Cached objects came from the old folder, so they are dropped first; pointers to them held
// elsewhere become invalid.
void Resources::SetRoot(std::string dir) {
    State& s = S();
    for (auto& [k, e] : s.cache) DropEntry(e);
    s.cache.clear();
    s.root = std::move(dir);
}

Object* Resources::Load(const std::string& rawPath, const RefType& type) {
    // "sheet#name": the sub-asset called `name` of the file at "sheet" (one sprite of a sheet).
    if (const auto hash = rawPath.find('#'); hash != std::string::npos) {
        const std::string name = rawPath.substr(hash + 1);
        const std::string file = Normalise(rawPath.substr(0, hash));
        std::error_code ec;
        // A file's own sub-assets only: a folder would load every file in it.
        if (name.empty() || file.empty() || fs::is_directory(fs::path(Root()) / file, ec)) return nullptr;
        // The first asset with the name wins, in the order LoadAll gives.
        for (Object* o : LoadAll(file, type))
            if (o->name() == name) return o;
        return nullptr;
    }
    State& s = S();
    const std::string path = Normalise(rawPath);
    if (path.empty()) return nullptr;
    // Loaders that make exactly the asked class first (so a data file asked for as text is not
    // also built as a template), then every other, newest first.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = s.loaders.rbegin(); it != s.loaders.rend(); ++it) {
            const bool exact = *it->produces->type == *type.type;
            // Pass 0 takes the exact loaders and pass 1 the others, so no loader is tried twice.
            // Asking for a base class that no loader names as its product leaves all the work to
            // pass 1.
            if (exact != (pass == 0)) continue;
            CacheEntry* e = LoadWith(*it, path);
            if (!e) continue;
            for (auto& a : e->assets)
                if (a && type.accepts(a.get())) return a.get();
        }
    }
    return nullptr;
}

std::vector<Object*> Resources::LoadAll(const std::string& rawPath, const RefType& type) {
    const std::string path = Normalise(rawPath);
    std::vector<Object*> out;
    std::error_code ec;
    const fs::path dir = fs::path(Root()) / path;
    // An empty path means the content folder itself here, unlike in Load, which answers it with
    // null.
    if (fs::is_directory(dir, ec)) {
        std::vector<std::string> stems;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            std::string stem = entry.path().stem().string();
            // Files that share a stem, such as icons.png and icons.json, are one resource path and
            // are loaded once.
            if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
        }
        // The directory iterator gives no fixed order; sorting makes the result the same on each
        // machine.
        std::sort(stems.begin(), stems.end());
        for (const auto& stem : stems) {
            auto sub = LoadAll(path.empty() ? stem : path + "/" + stem, type);
            out.insert(out.end(), sub.begin(), sub.end());
        }
        return out;
    }
    State& s = S();
    for (auto it = s.loaders.rbegin(); it != s.loaders.rend(); ++it) {
        CacheEntry* e = LoadWith(*it, path);
        if (!e) continue;
        for (auto& a : e->assets)
            if (a && type.accepts(a.get()) && std::find(out.begin(), out.end(), a.get()) == out.end())
                out.push_back(a.get());
    }
    return out;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& path, const RefType& type) {
    State& s = S();
    auto req = std::make_shared<ResourceRequest>();
    req->_path = path;
    // The type is kept by address until the request completes, so it must live that long.
    req->_type = &type;
    s.pending.push_back(req);
    if (s.hook == 0)
        s.hook = Engine::AddHook(
            FrameStage::EndOfFrame, [] { CompleteRequests(); }, HookOrder::ResourceRequests);
    return req;
}

void Resources::CompleteRequests() {
    State& s = S();
    // The queue is moved out before loading: a request made by one of these loads joins the new
    // queue and waits for the next call, and the loop's list does not change under it.
    auto list = std::move(s.pending);
    s.pending.clear();
    for (auto& r : list) {
        r->_asset = RefBase(Load(r->_path, *r->_type));
        r->_done = true;
    }
}

void Resources::UnloadAsset(Object* asset) {
    if (!asset) return;
    if (dynamic_cast<SceneObject*>(asset) || dynamic_cast<Component*>(asset)) {
        Log::Error(
            "UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
            "Components / "
            "AssetBundles or GameManagers");
        return;
    }
    for (auto& [k, e] : S().cache)
        for (auto& a : e.assets)
            if (a.get() == asset) {
                // The slot stays, now null, which tells LoadWith to read this one asset again. An
                // object that is not in the cache is left alone.
                a.reset();
                return;
            }
}

void Resources::UnloadUnusedAssets() {
    State& s = S();
    for (auto& [k, e] : s.cache) DropEntry(e);
    s.cache.clear();
}

bool Resources::Exists(const std::string& rawPath) {
    const std::string path = Normalise(rawPath);
    for (const auto& l : S().loaders)
        if (!FindFile(path, l).empty()) return true;
    return false;
}

nlohmann::json Resources::ReadJson(const std::string& rawPath) {
    const std::string path = Normalise(rawPath);
    std::string file = Root() + "/" + path + (fs::path(path).extension() == ".json" ? "" : ".json");
    // Read outside the try, because its error already names the file; parse errors do not, so the
    // path is put in front of them.
    std::string text = ReadFileBytes(file);
    try {
        return ParseJsonLimited(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace platform
