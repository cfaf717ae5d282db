#pragma once
// The screen manager of a scene: loads screens from the built-in templates "UI/" + screen name,
// one per frame at the end of the frame through a queue, places them on the scene's canvas, keeps
// every loaded screen in a table by its path, shows an already loaded screen again instead of
// loading it twice, and hides or closes screens. When the scene starts it opens InitOpenUI, one
// screen every 0.5 s of game time.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/TypeName.h"
#include "core/FieldAttributes.h"
#include "core/SingleMonoObj.h"
#include "messaging/MPC.h"
#include "scene/Routine.h"
#include "ui/UI_Base.h"

namespace platform {
class Camera;
class CanvasScaler;
class RectTransform;
class SceneObject;
}  // namespace platform

class UIManager : public SingleMonoObj<UIManager> {
public:
    /// One load request: the template path and what to do with the new instance (or nullptr).
    struct UILoadQueue {
        std::string Path;
        std::function<void(platform::SceneObject*)> Finshe;
        /// Requests are equal when their paths are (ordinal comparison).
        friend bool operator==(const UILoadQueue& a, const UILoadQueue& b) { return a.Path == b.Path; }
    };

    /// The camera that renders the canvas; looked up from the canvas when not set in the scene.
    platform::Ref<platform::Camera> _RenderCamera;
    /// Names of the screens opened when the scene starts, in order.
    std::vector<std::string> InitOpenUI;
    /// The inspector label of InitOpenUI.
    static inline const InspectorShow InitOpenUI_Show{"初始打开UI"};

    /// The canvas on this object, else the first canvas in the scene: its rect transform (or nullptr).
    platform::RectTransform* CanvasParent();
    /// The canvas scaler on the object of CanvasParent (or nullptr).
    platform::CanvasScaler* Scaler();
    /// _RenderCamera, else the world camera of CanvasParent's canvas (stored into _RenderCamera).
    platform::Camera* RenderCamera();

    /// Requests the screen `name`: shows it again when loaded (returns an empty handle, `finshe`
    /// not called), else queues its load and returns the loader's handle. `finshe` (may be empty)
    /// gets the new screen, or nullptr when the template is missing.
    platform::RoutineHandle LoadUIAsy(const std::string& name, std::function<void(UI_Base*)> finshe,
                                      const UIParams& _params);
    /// The same without a callable.
    platform::RoutineHandle LoadUIAsy(const std::string& name, const UIParams& _params);
    /// Typed request for the screen named after T.
    template <class T>
    platform::RoutineHandle LoadUIAsy(const UIParams& _params = {}) {
        return LoadUIAsy<T>(ScreenName<T>(), std::function<void(T*)>{}, _params);
    }
    template <class T>
    platform::RoutineHandle LoadUIAsy(std::function<void(T*)> finshe, const UIParams& _params = {}) {
        return LoadUIAsy<T>(ScreenName<T>(), std::move(finshe), _params);
    }
    template <class T>
    platform::RoutineHandle LoadUIAsy(const std::string& name, const UIParams& _params) {
        return LoadUIAsy<T>(name, std::function<void(T*)>{}, _params);
    }
    /// Typed request for `name`: the result must be a T ("缺少组件 <T>" is logged otherwise).
    template <class T>
    platform::RoutineHandle LoadUIAsy(const std::string& name, std::function<void(T*)> finshe,
                                      const UIParams& _params) {
        auto wrapper = [finshe = std::move(finshe)](UI_Base* ui) {
            T* t = dynamic_cast<T*>(ui);
            if (!t) {
                platform::Log::Error("缺少组件 " + ScreenName<T>());
                return;
            }
            if (finshe) finshe(t);
        };
        return LoadUIAsy(name, std::function<void(UI_Base*)>(std::move(wrapper)), _params);
    }

    /// Closes the screen named after Close, then the typed request for T.
    template <class T, class Close>
    platform::RoutineHandle LoadAndClose(const UIParams& _params = {}) {
        CloseUI<Close>();
        return LoadUIAsy<T>(_params);
    }
    template <class T, class Close>
    platform::RoutineHandle LoadAndClose(std::function<void(T*)> finshe, const UIParams& _params = {}) {
        CloseUI<Close>();
        return LoadUIAsy<T>(std::move(finshe), _params);
    }
    template <class T>
    platform::RoutineHandle LoadAndClose(const std::string& name, const std::string& closeName,
                                         std::function<void(T*)> finshe, const UIParams& _params = {}) {
        CloseUI(closeName);
        return LoadUIAsy<T>(name, std::move(finshe), _params);
    }

    /// Hides the screen named after T when it is in the table (0.5 s).
    template <class T>
    void HideUI(std::function<void()> animFinsh = nullptr) {
        HideUI(ScreenName<T>(), std::move(animFinsh));
    }
    /// Hides the screen `name` when it is in the table (0.5 s); otherwise nothing.
    void HideUI(const std::string& name, std::function<void()> animFinsh);
    /// Hides `ui` (0.5 s), in the table or not.
    void HideUI(UI_Base* ui, std::function<void()> animFinsh);

    /// Closes the screen named after T when it is in the table.
    template <class T>
    void CloseUI() {
        CloseUI(ScreenName<T>());
    }
    /// Closes the screen `name` when it is in the table; otherwise nothing.
    void CloseUI(const std::string& name);
    /// Takes `ui` out of the table now; when its hide ends it is unregistered and destroyed.
    void CloseUI(UI_Base* ui);

    /// The loaded screen at `path` ("UI/" + name), or nullptr.
    UI_Base* Cached(const std::string& path) const;
    /// Load requests not yet carried out.
    std::size_t QueuedCount() const { return _UIQueue.size(); }

    /// The screen name of a class: its dotted full name.
    template <class T>
    static const std::string& ScreenName() {
        return MPC::MessageName<T>();
    }

    void Start() override;
    void Fields(platform::FieldVisitor& v) override;

private:
    static std::string GetPath(const std::string& name) { return "UI/" + name; }
    platform::Routine LoadRoutine();
    platform::Routine OpenInitial();
    void FinishLoad(const std::string& path, const std::function<void(UI_Base*)>& finshe,
                    const UIParams& _params, platform::SceneObject* obj);

    std::map<std::string, platform::Ref<UI_Base>> _dicCache;
    std::deque<UILoadQueue> _UIQueue;
    platform::RoutineHandle loadAsy;
    platform::Ref<platform::CanvasScaler> _scaler;
    platform::Ref<platform::RectTransform> _parent;
};

// ---- UI_Base's typed forwards to the manager ------------------------------------------------

template <class T>
void UI_Base::UILoad(const UIParams& _params) {
    if (auto ma = SingleMonoObj<UIManager>::Ins()) ma->LoadUIAsy<T>(_params);
}
template <class T>
void UI_Base::UILoad(std::function<void(T*)> finshe, const UIParams& _params) {
    if (auto ma = SingleMonoObj<UIManager>::Ins()) ma->LoadUIAsy<T>(std::move(finshe), _params);
}
template <class T>
void UI_Base::UIHide(std::function<void()> animFinsh) {
    if (auto ma = SingleMonoObj<UIManager>::Ins()) ma->HideUI<T>(std::move(animFinsh));
}
template <class T>
void UI_Base::UIClose() {
    if (auto ma = SingleMonoObj<UIManager>::Ins()) ma->CloseUI<T>();
}
template <class T>
platform::RoutineHandle UI_Base::LoadUIAsy(const UIParams& _params) {
    auto ma = SingleMonoObj<UIManager>::Ins();
    return ma ? ma->LoadUIAsy<T>(_params) : platform::RoutineHandle{};
}
template <class T>
platform::RoutineHandle UI_Base::LoadUIAsy(std::function<void(T*)> finshe, const UIParams& _params) {
    auto ma = SingleMonoObj<UIManager>::Ins();
    return ma ? ma->LoadUIAsy<T>(std::move(finshe), _params) : platform::RoutineHandle{};
}
template <class T>
platform::RoutineHandle UI_Base::LoadUIAsy(const std::string& name, std::function<void(T*)> finshe,
                                           const UIParams& _params) {
    auto ma = SingleMonoObj<UIManager>::Ins();
    return ma ? ma->LoadUIAsy<T>(name, std::move(finshe), _params) : platform::RoutineHandle{};
}
template <class T>
void UI_Base::SendMessage(std::any notification) {
    MPC::SendMessage<T>(std::move(notification), platform::Ref<platform::SceneObject>(&gameObject()));
}
template <class T>
void UI_Base::SendMessage(std::any notification, const std::string& type) {
    MPC::SendMessage<T>(std::move(notification), std::optional<std::string>(type),
                        platform::Ref<platform::SceneObject>(&gameObject()));
}
template <class T>
void UI_Base::SendMessage(std::any notification, Notification::MessageCallBrack call) {
    MPC::SendMessage<T>(std::move(notification), std::move(call),
                        platform::Ref<platform::SceneObject>(&gameObject()));
}
template <class T>
void UI_Base::SendMessage(std::any notification, const std::string& type,
                          Notification::MessageCallBrack call) {
    MPC::SendMessage<T>(std::move(notification), std::optional<std::string>(type), std::move(call),
                        platform::Ref<platform::SceneObject>(&gameObject()));
}
