/*
 * Keeps the registered scene builders, the active scene, the kept scene and one pending request in
 * a single shared state. LoadScene only records a name; ApplyPendingLoad later takes it out and
 * hands it to LoadSceneNow. That function empties the active scene, puts a fresh one in its place
 * and runs the builder on it. The kept scene is left out of a load, and both scenes are created
 * when first asked for.
 */
#include "scene/Scene.h"

#include <map>
#include <memory>

#include "assets/Template.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "scene/Engine.h"

namespace platform {
namespace {
struct SceneState {
    std::map<std::string, SceneRegistry::Builder> builders;
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> keep;
    std::string pending;
    int loads = 0;
};
SceneState& S() {
    static SceneState s;
    return s;
}
}  // namespace

void SceneRegistry::Register(const std::string& name, Builder build) {
    S().builders[name] = std::move(build);
}

void SceneRegistry::RegisterFile(const std::string& name, const std::string& resourcePath) {
    Register(name, [resourcePath](Scene& scene) { Template::BuildScene(resourcePath, scene); });
}

bool SceneRegistry::Has(const std::string& name) { return S().builders.count(name) != 0; }

static void UnknownScene(const std::string& name) {
    Log::Error(
        "Scene '" + name +
        "' couldn't be loaded because it has not been added to the build settings or the AssetBundle has "
        "not been loaded.");
}

void SceneRegistry::LoadScene(const std::string& name) {
    // Checked before the request is stored, so an unknown name leaves an earlier valid request
    // pending.
    if (!Has(name)) {
        UnknownScene(name);
        return;
    }
    S().pending = name;
}

bool SceneRegistry::LoadSceneNow(const std::string& name) {
    SceneState& s = S();
    auto it = s.builders.find(name);
    if (it == s.builders.end()) {
        UnknownScene(name);
        return false;
    }
    // A copy, because callbacks run during the load may register the same name again and replace
    // the map entry while its builder is executing.
    Builder build = it->second;
    Scene& old = ActiveScene();
    // Roots are destroyed in hierarchy order; each takes its subtree with it.
    for (SceneObject* root : old.GetRootGameObjects()) DestroyImmediate(root);
    Engine::FlushDestroyQueue();
    for (SceneObject* root : old.GetRootGameObjects()) DestroyImmediate(root);  // created by OnDestroy
    auto fresh = std::make_unique<Scene>();
    fresh->_name = name;
    // The old scene object stays valid until the new one replaced it: objects created by OnDestroy
    // above went into it and were destroyed with it.
    s.active = std::move(fresh);
    ++s.loads;
    // Runs after s.active was replaced, so objects the builder makes through SceneObject::Create
    // land in the new scene.
    Engine::Guard("scene load", nullptr, [&] { build(*s.active); });
    if (Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["name"] = name;
        Trace::Write("scene", f);
    }
    return true;
}

Scene& SceneRegistry::ActiveScene() {
    SceneState& s = S();
    if (!s.active) {
        s.active = std::make_unique<Scene>();
        s.active->_name = "Untitled";
    }
    return *s.active;
}

Scene& SceneRegistry::DontDestroyScene() {
    SceneState& s = S();
    if (!s.keep) {
        s.keep = std::make_unique<Scene>();
        s.keep->_name = "DontDestroyOnLoad";
        s.keep->_dontDestroy = true;
    }
    return *s.keep;
}

const std::string& SceneRegistry::PendingLoad() { return S().pending; }

int SceneRegistry::LoadCount() { return S().loads; }

void SceneRegistry::ApplyPendingLoad() {
    SceneState& s = S();
    if (s.pending.empty()) return;
    std::string name;
    // Emptied before the load starts, so a LoadScene call made during it stays pending for the
    // next ApplyPendingLoad.
    name.swap(s.pending);
    LoadSceneNow(name);
}

void SceneRegistry::Reset() {
    SceneState& s = S();
    // The accessors create a missing scene, so both pointers can be used even if nothing was ever
    // loaded.
    for (Scene* sc : {&ActiveScene(), &DontDestroyScene()})
        for (SceneObject* root : sc->GetRootGameObjects()) Engine::DeleteSilently(*root);
    s.builders.clear();
    s.pending.clear();
    s.loads = 0;
    s.active.reset();
    s.keep.reset();
}

}  // namespace platform
