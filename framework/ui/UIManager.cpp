/*
 * Turns screen names into live screens. LoadUIAsy builds the path and either shows the instance
 * found in _dicCache or puts a request in _UIQueue. LoadRoutine takes requests off the queue at
 * frame ends, instantiates and places the template, and hands the object to FinishLoad through the
 * request's callable. FinishLoad runs InitUI, then UIShow, and only then stores the screen in
 * _dicCache. CloseUI drops the entry at once and leaves the destruction to the end of the hide
 * animation.
 */
#include "ui/UIManager.h"

#include <exception>

#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Trace.h"
#include "base/TypeName.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "render/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;

// The result is kept in _parent. While that is empty, because nothing was found or the object is
// gone, each call searches again, going through the active scene's roots in order and stopping at
// the first canvas.
RectTransform* UIManager::CanvasParent() {
    if (!_parent) {
        Canvas* canvas = gameObject().GetComponent<Canvas>();
        if (!canvas) {
            for (SceneObject* root : SceneRegistry::ActiveScene().GetRootGameObjects()) {
                if ((canvas = root->GetComponentInChildren<Canvas>())) break;
            }
        }
        _parent = platform::Ref(canvas ? dynamic_cast<RectTransform*>(&canvas->transform()) : nullptr);
    }
    return _parent.TryGet();
}

CanvasScaler* UIManager::Scaler() {
    if (!_scaler) {
        RectTransform* parent = CanvasParent();
        _scaler = platform::Ref(parent ? parent->gameObject().GetComponent<CanvasScaler>() : nullptr);
    }
    return _scaler.TryGet();
}

Camera* UIManager::RenderCamera() {
    if (!_RenderCamera) {
        RectTransform* parent = CanvasParent();
        Canvas* canvas = parent ? parent->gameObject().GetComponent<Canvas>() : nullptr;
        if (canvas) _RenderCamera = canvas->worldCamera();
    }
    return _RenderCamera.TryGet();
}

RoutineHandle UIManager::LoadUIAsy(const std::string& name, std::function<void(UI_Base*)> finshe,
                                   const UIParams& _params) {
    const std::string path = GetPath(name);
    if (UI_Base* ui = Cached(path)) {
        ui->UIShow(_params);
        return {};
    }
    // A path still waiting is not queued twice: the first request keeps its callable and
    // parameters, and the later caller gets the same loader handle.
    for (const UILoadQueue& q : _UIQueue)
        if (q.Path == path) return loadAsy;
    Ref<UIManager> self(this);
    // The load runs at a later frame end, so path, callable and parameters are held by value and
    // the manager by a Ref that is tested before use.
    _UIQueue.push_back(UILoadQueue{path, [self, path, finshe = std::move(finshe), _params](SceneObject* obj) {
                                       if (UIManager* ma = self.TryGet())
                                           ma->FinishLoad(path, finshe, _params, obj);
                                   }});
    // A size of 1 means the queue was empty before this push, so a loader is started; with more
    // entries, the one already started works through them.
    if (_UIQueue.size() == 1) loadAsy = StartRoutine(LoadRoutine());
    return loadAsy;
}

RoutineHandle UIManager::LoadUIAsy(const std::string& name, const UIParams& _params) {
    return LoadUIAsy(name, std::function<void(UI_Base*)>{}, _params);
}

Routine UIManager::LoadRoutine() {
    while (!_UIQueue.empty()) {
        co_await WaitForEndOfFrame{};
        // A second loader (started from a screen's hooks) may have emptied the queue meanwhile.
        if (_UIQueue.empty()) break;
        // Taken off the queue before the work, because the hooks run through Finshe may request
        // more screens, and a request that finds the queue empty starts another loader.
        UILoadQueue req = std::move(_UIQueue.front());
        _UIQueue.pop_front();
        SceneObject* obj = nullptr;
        SceneObject* proto = Resources::Load<SceneObject>(req.Path);
        if (!proto) {
            Log::Error(req.Path + " 资源不存在");
        } else {
            obj = Instantiate(*proto);
            // Reparenting with true is followed by a full reset of position, size, rotation and
            // scale, so no transform values carried over from the template or the move remain.
            obj->transform().SetParent(CanvasParent(), true);
            if (auto* rt = dynamic_cast<RectTransform*>(&obj->transform())) {
                rt->SetAnchoredPosition3D({0, 0, 0});
                rt->SetAnchoredPosition({0, 0});
                rt->SetSizeDelta({0, 0});
            }
            obj->transform().SetLocalRotation(Quaternion::identity());
            obj->transform().SetLocalScale({1, 1, 1});
        }
        // Runs for a missing template too, with nullptr, so that the requester hears of the
        // failure.
        if (req.Finshe) req.Finshe(obj);
    }
    co_await WaitForEndOfFrame{};
}

void UIManager::FinishLoad(const std::string& path, const std::function<void(UI_Base*)>& finshe,
                           const UIParams& _params, SceneObject* obj) {
    if (!obj) {
        if (finshe) finshe(nullptr);
        return;
    }
    UI_Base* ui = obj->GetComponent<UI_Base>();
    if (!ui) {
        Log::Error("缺少组件 UI_Base");
        return;
    }
    // The hooks below may destroy the screen, so it is tested through this Ref before each further
    // use.
    Ref<UI_Base> keep(ui);
    // Set before the hooks, since CloseUI finds the table entry by this path.
    ui->Path = path;
    // An exception that escaped here would end LoadRoutine with requests still queued. It is
    // logged instead, and UIShow is still tried.
    try {
        ui->InitUI();
    } catch (const std::exception& e) {
        Log::Error(std::string("InitUI: ") + e.what());
    }
    try {
        if (keep) ui->UIShow(_params);
    } catch (const std::exception& e) {
        Log::Error(std::string("UIShow: ") + e.what());
    }
    if (!keep) return;  // a hook destroyed the new screen
    // Can happen when a hook requests its own path again: the screen is not in the table yet and
    // its request has left the queue. The first entry stays, and the callable still gets the new
    // instance.
    if (Cached(path)) {
        Log::Error("ui重复加载：" + path);
    } else {
        _dicCache[path] = keep;
    }
    if (finshe) finshe(ui);
}

void UIManager::HideUI(const std::string& name, std::function<void()> animFinsh) {
    if (UI_Base* ui = Cached(GetPath(name))) ui->HideUI(std::move(animFinsh), 0.5f);
}

void UIManager::HideUI(UI_Base* ui, std::function<void()> animFinsh) {
    if (ui) ui->HideUI(std::move(animFinsh), 0.5f);
}

void UIManager::CloseUI(const std::string& name) {
    if (UI_Base* ui = Cached(GetPath(name))) CloseUI(ui);
}

void UIManager::CloseUI(UI_Base* ui) {
    if (!ui) return;
    if (Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["name"] = DottedTypeName(typeid(*ui));
        f["action"] = "close";
        Trace::Write("screen", f);
    }
    // The path leaves the table at once, whichever instance the table holds under it.
    _dicCache.erase(ui->Path);
    Ref<UI_Base> target(ui);
    // Table removal comes first, so a request made during the 0.5 s loads a fresh instance instead
    // of showing this one again. UIDestroy precedes Destroy because it needs the live object to
    // unregister its names.
    ui->HideUI(
        [target] {
            if (UI_Base* u = target.TryGet()) {
                u->UIDestroy();
                Destroy(&u->gameObject());
            }
        },
        0.5f);
}

// An entry whose screen has been destroyed reads as nullptr, so the path counts as not loaded and
// FinishLoad can overwrite it.
UI_Base* UIManager::Cached(const std::string& path) const {
    auto it = _dicCache.find(path);
    return it == _dicCache.end() ? nullptr : it->second.TryGet();
}

void UIManager::Start() { StartRoutine(OpenInitial()); }

Routine UIManager::OpenInitial() {
    // A copy, because the routine is suspended between names and InitOpenUI may change meanwhile.
    // Three names are requested at about 0, 0.5 and 1 s.
    const std::vector<std::string> names = InitOpenUI;
    for (const std::string& name : names) {
        LoadUIAsy(name, UIParams{});
        co_await WaitForSeconds{0.5f};
    }
    co_await WaitForEndOfFrame{};
}

void UIManager::Fields(FieldVisitor& v) {
    v("_RenderCamera", _RenderCamera);
    v("InitOpenUI", InitOpenUI);
}
