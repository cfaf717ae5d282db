#pragma once
// Scenes, registered by name and loaded by name.
//
// A load asked for during a frame takes effect at the end of that frame, after the destroy queue:
// every root object of the active scene not kept across loads is destroyed (OnDisable, OnDestroy),
// then the new scene is built and its objects get Awake and OnEnable during the load; their Start
// runs before their first Update in the next frame.
#include <functional>
#include <string>
#include <vector>

namespace platform {

class SceneObject;
class Transform;

class Scene {
public:
    const std::string& name() const { return _name; }
    /// Root objects in hierarchy order.
    std::vector<SceneObject*> GetRootGameObjects() const;
    int rootCount() const { return static_cast<int>(_roots.size()); }
    /// True for the scene that holds objects kept across loads.
    bool isDontDestroyOnLoad() const { return _dontDestroy; }

private:
    friend class Engine;
    friend class SceneObject;
    friend class SceneRegistry;
    std::string _name;
    bool _dontDestroy = false;
    std::vector<Transform*> _roots;
};

class SceneRegistry {
public:
    /// Builds a scene's objects; called inside the load with the new scene active.
    using Builder = std::function<void(Scene&)>;

    /// Registers a scene built by code.
    static void Register(const std::string& name, Builder build);
    /// Registers a scene stored as a data file under the built-in resources ("Scenes/Game").
    static void RegisterFile(const std::string& name, const std::string& resourcePath);
    static bool Has(const std::string& name);

    /// Asks for a load at the end of this frame (the last request of a frame wins). An unknown
    /// name is logged as an error and changes nothing.
    static void LoadScene(const std::string& name);
    /// Loads now (start-up and tests). False, with an error logged, for an unknown name.
    static bool LoadSceneNow(const std::string& name);
    /// The scene new objects go into.
    static Scene& ActiveScene();
    /// The scene of objects kept across loads.
    static Scene& DontDestroyScene();
    /// The load requested for the end of this frame, or "" when none.
    static const std::string& PendingLoad();
    /// Number of completed loads since start-up.
    static int LoadCount();

    /// Applies a pending load (called by the loop).
    static void ApplyPendingLoad();
    /// Forgets every registration and destroys every scene object (application reset).
    static void Reset();
};

}  // namespace platform
