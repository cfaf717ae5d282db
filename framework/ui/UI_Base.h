#pragma once
// The behaviour at the root of every screen: a fixed sequence of hooks for derived screens, the
// show (fade in, scale pop) and hide (fade out, shrink) animations, the screen's registration with
// the message hub under its class name, and short typed forwards to the screen manager.
//
// A hidden screen is not disabled: it stays fully transparent and is moved just beyond the right
// edge of the canvas, so it neither shows nor catches touches and can be shown again unloaded.
//
// The typed operations (UILoad, UIHide, UIClose, LoadUIAsy) are defined in ui/UIManager.h;
// include that header to use them.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messaging/IMessage.h"
#include "messaging/Notification.h"
#include "scene/Behaviour.h"
#include "scene/Object.h"
#include "scene/Routine.h"
#include "tween/Tween.h"

namespace platform {
class CanvasGroup;
}

/// The parameters a load request hands unchanged to a screen's UILoadInit.
using UIParams = std::vector<std::any>;

class UI_Base : public platform::Behaviour, public IMessage {
public:
    /// Whether the screen is shown (from the start of a show) or not (new, or from the start of a hide).
    enum class UIState : std::int32_t { Open = 0, Close = 1 };

    /// Resource path the screen was loaded from ("UI/" + class name); set by the manager before InitUI.
    std::string Path;
    /// Close until the first show; Open from the start of a show; Close from the start of a hide.
    UIState State = UIState::Close;

    /// The screen-open sound. The game layer sits above this one, so the sound is played here
    /// directly (the same clip the game's open shortcut plays); a game may replace it, or set it
    /// empty for silence.
    static std::function<void()> OpenSound;
    /// The default OpenSound: the clip "卡通点击按钮", once, without delay.
    static void PlayOpenSound();

    /// Registers the screen with the hub under its class's full name, delivering to HandleNotification.
    virtual void InitUI();
    /// Unregisters every message name this screen registered, then its class name.
    virtual void UIDestroy();
    /// ShowUI with an animation time of 0.5 s.
    virtual void UIShow(const UIParams& _params);
    /// Shows the screen over `animTime` seconds (fade in game time, scale pop unscaled); UILoadInit
    /// runs first, UILoadFinsh when the pop ends. Does nothing while the screen is Open.
    virtual void ShowUI(float animTime, const UIParams& _params);
    /// Hides the screen over `animTime` seconds; at the end UIHideFinsh, the move off the canvas,
    /// then `animFinsh` (may be empty). Does nothing (and never calls `animFinsh`) while Close.
    virtual void HideUI(std::function<void()> animFinsh, float animTime);
    /// Receives the screen's messages from the hub; empty here.
    void HandleNotification(INotification& notification) override;

    /// Asks the manager to close this screen.
    void CloseUI();

    /// The manager's typed request for the screen named after T; the handle is dropped.
    template <class T>
    void UILoad(const UIParams& _params = {});
    /// The same with a callable for the new screen.
    template <class T>
    void UILoad(std::function<void(T*)> finshe, const UIParams& _params = {});
    /// The manager's HideUI for the screen named after T.
    template <class T>
    void UIHide(std::function<void()> animFinsh = nullptr);
    /// The manager's CloseUI for the screen named after T.
    template <class T>
    void UIClose();
    /// The manager's typed request for the screen named after T; its loader handle or an empty one.
    template <class T>
    platform::RoutineHandle LoadUIAsy(const UIParams& _params = {});
    template <class T>
    platform::RoutineHandle LoadUIAsy(std::function<void(T*)> finshe, const UIParams& _params = {});
    /// The manager's typed request for the screen `name`.
    template <class T>
    platform::RoutineHandle LoadUIAsy(const std::string& name, std::function<void(T*)> finshe,
                                      const UIParams& _params = {});

    /// Records `key` in this screen's message names, then registers the callable under it.
    void Register(const std::string& key, EventMessage::Notiification notiification);

    /// Posts under the full name of T, body `notification`, from this screen's scene object.
    template <class T>
    void SendMessage(std::any notification);
    template <class T>
    void SendMessage(std::any notification, const std::string& type);
    template <class T>
    void SendMessage(std::any notification, Notification::MessageCallBrack call);
    template <class T>
    void SendMessage(std::any notification, const std::string& type, Notification::MessageCallBrack call);

    /// Message names registered through Register, in order (never shortened).
    const std::vector<std::string>& RegisteredNames() const { return ActionMess; }

protected:
    /// Fills the screen from the request's parameters; runs at the start of every show.
    virtual void UILoadInit(const UIParams& _params);
    /// Runs once a show animation has completed.
    virtual void UILoadFinsh();
    /// Runs once a hide animation has completed, before the move off the canvas and the callable.
    virtual void UIHideFinsh();

    /// The hub's UnRegister for the callable's method name; the recorded names are kept.
    void UnRegister(const EventMessage::Notiification& notiification);

    /// The screen's canvas group, found or added on first use (and again once destroyed).
    platform::CanvasGroup& canvas();

    platform::Sequence InitSequence;
    platform::Tween InitFade;
    platform::Ref<platform::CanvasGroup> _canvas;

private:
    void StopAnimations();
    std::vector<std::string> ActionMess;
};
