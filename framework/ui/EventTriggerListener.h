#pragma once
// Turns the engine's pointer and selection events on one scene object into calls of plain
// callables, one per event kind, each with a stored parameter array. A click also plays a short
// scale pulse on the object unless isAnim is switched off.
#include <any>
#include <cstdint>
#include <functional>
#include <optional>

#include "canvas/EventData.h"
#include "canvas/EventInterfaces.h"
#include "scene/Behaviour.h"
#include "tween/Tween.h"
#include "ui/UI_Base.h"

namespace platform {
class Button;
class SceneObject;
class Text;
class Transform;
}  // namespace platform

/// A handler: the listener's scene object, the engine's event data, the parameters stored with it.
using OnTouchEventHandle = std::function<void(platform::SceneObject* _listener,
                                              platform::BaseEventData* _args, const UIParams& _params)>;

/// Event kinds, each with its handler slot on the listener.
enum class EnumTouchEventType : std::int32_t {
    OnClick = 0,
    OnDoubleClick = 1,  ///< no event raises this kind
    TouchDown = 2,
    TouchUp = 3,
    OnEnter = 4,
    OnExit = 5,
    OnSelect = 6,
    OnUpdateSelet = 7,
    OnDeselect = 8,
    OnDrag = 9,
    OnDragEnd = 10,
    OnDrop = 11,
    OnScroll = 12,
    OnMove = 13
};

/// One handler and the parameters passed to it. Used on the main thread only.
class TouchHandle {
public:
    TouchHandle() = default;
    /// SetHandle with both.
    TouchHandle(OnTouchEventHandle _handle, UIParams _params);
    /// Removes any handler, then sets `_handle` with `_params`.
    void SetHandle(OnTouchEventHandle _handle, UIParams _params);
    /// Calls the handler, when set, with `_listener`, `_args` and the stored parameters.
    void CallEventHandle(platform::SceneObject* _listener, platform::BaseEventData* _args);
    /// Replaces the stored parameters; the handler stays.
    void ChangeHandleParams(UIParams _params);
    /// Removes the handler, leaving the slot empty.
    void DestoryHandle();
    /// True while a handler is set.
    bool HasHandle() const { return bool(eventHandle); }

private:
    OnTouchEventHandle eventHandle;
    UIParams handleParams;
};

class EventTriggerListener : public platform::Behaviour,
                             public platform::IPointerClickHandler,
                             public platform::IPointerDownHandler,
                             public platform::IPointerUpHandler,
                             public platform::IPointerEnterHandler,
                             public platform::IPointerExitHandler,
                             public platform::ISelectHandler,
                             public platform::IUpdateSelectedHandler,
                             public platform::IDeselectHandler,
                             public platform::IDragHandler,
                             public platform::IEndDragHandler,
                             public platform::IDropHandler,
                             public platform::IScrollHandler,
                             public platform::IMoveHandler {
public:
    std::optional<TouchHandle> onClick, onDoubleClick, onDown, onEnter, onExit, onUp, onSelect,
        onUpdateSelect, onDeselect, onDrag, onDragEnd, onDrop, onScroll, onMove;
    /// Whether a click plays the scale pulse (1 to 1.2 and back over 0.2 s, unscaled).
    bool isAnim = true;

    /// The listener of `go`, added when it has none; nullptr (and "Not go" logged) when `go` is missing.
    static EventTriggerListener* Get(platform::SceneObject* go);
    /// Get for the transform's scene object; logs "Not go" when it is missing.
    static EventTriggerListener* Get(platform::Transform* go);
    /// Get for the label's scene object (nothing logged when it is missing).
    static EventTriggerListener* Get(platform::Text* go);
    /// Get for the button's scene object (nothing logged when it is missing).
    static EventTriggerListener* Get(platform::Button* go);

    /// Sets the handler of the kind's slot, replacing any earlier one; a kind above 13 changes nothing.
    EventTriggerListener* SetEventHandle(EnumTouchEventType _type, OnTouchEventHandle _handle,
                                         UIParams _parmes = {});

    /// The event system's callbacks: each calls its kind's handler when set; a click then pulses.
    void OnPointerClick(platform::PointerEventData& e) override;
    void OnPointerDown(platform::PointerEventData& e) override;
    void OnPointerUp(platform::PointerEventData& e) override;
    void OnPointerEnter(platform::PointerEventData& e) override;
    void OnPointerExit(platform::PointerEventData& e) override;
    void OnSelect(platform::BaseEventData& e) override;
    void OnUpdateSelected(platform::BaseEventData& e) override;
    void OnDeselect(platform::BaseEventData& e) override;
    void OnDrag(platform::PointerEventData& e) override;
    void OnEndDrag(platform::PointerEventData& e) override;
    void OnDrop(platform::PointerEventData& e) override;
    void OnScroll(platform::PointerEventData& e) override;
    void OnMove(platform::AxisEventData& e) override;

private:
    void Raise(std::optional<TouchHandle>& slot, platform::BaseEventData& e);
    void RemoveHandle(std::optional<TouchHandle>& _handle);
    void RemoveAllHandle();
    platform::Tween tweener;
};
