/*
 * Keeps one optional TouchHandle per event kind and runs it when the event system calls the
 * matching method. Callers get the component through a Get overload and register with
 * SetEventHandle, which fills the slot for the kind. An engine callback later passes that slot to
 * Raise, which supplies the scene object and event data, and TouchHandle adds the stored
 * parameters. An event with no handler does nothing, except that a click still plays its pulse
 * while isAnim is on.
 */
#include "ui/EventTriggerListener.h"

#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Text.h"
#include "core/SceneObjectExtens.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;

TouchHandle::TouchHandle(OnTouchEventHandle _handle, UIParams _params) {
    SetHandle(std::move(_handle), std::move(_params));
}

void TouchHandle::SetHandle(OnTouchEventHandle _handle, UIParams _params) {
    DestoryHandle();
    eventHandle = std::move(_handle);
    handleParams = std::move(_params);
}

void TouchHandle::CallEventHandle(SceneObject* _listener, BaseEventData* _args) {
    // Calling an empty std::function would throw std::bad_function_call, so a cleared handle
    // returns here.
    if (!eventHandle) return;
    // Copies, so a handler that replaces itself or its parameters runs to its end intact.
    OnTouchEventHandle fn = eventHandle;
    const UIParams params = handleParams;
    fn(_listener, _args, params);
}

void TouchHandle::ChangeHandleParams(UIParams _params) { handleParams = std::move(_params); }

// Only the callable goes; handleParams keeps its value until SetHandle or ChangeHandleParams
// replaces it.
void TouchHandle::DestoryHandle() { eventHandle = nullptr; }

EventTriggerListener* EventTriggerListener::Get(SceneObject* go) {
    if (!go || !Ref<SceneObject>(go)) {
        Log::Error("Not go");
        return nullptr;
    }
    return SceneObjectExtens::GetOrAdd<EventTriggerListener>(*go);
}

EventTriggerListener* EventTriggerListener::Get(Transform* go) {
    if (!go || !Ref<Transform>(go)) {
        Log::Error("Not go");
        return nullptr;
    }
    return Get(&go->gameObject());
}

EventTriggerListener* EventTriggerListener::Get(Text* go) {
    if (!go || !Ref<Text>(go)) return nullptr;
    return Get(&go->gameObject());
}

EventTriggerListener* EventTriggerListener::Get(Button* go) {
    if (!go || !Ref<Button>(go)) return nullptr;
    return Get(&go->gameObject());
}

// Maps the kind to its slot, then stores the handler there: TouchDown selects onDown, which
// OnPointerDown raises later. Returns the listener itself so that registrations can be chained.
EventTriggerListener* EventTriggerListener::SetEventHandle(EnumTouchEventType _type,
                                                           OnTouchEventHandle _handle, UIParams _parmes) {
    std::optional<TouchHandle>* slot = nullptr;
    switch (_type) {
        case EnumTouchEventType::OnClick:
            slot = &onClick;
            break;
        case EnumTouchEventType::OnDoubleClick:
            slot = &onDoubleClick;
            break;
        case EnumTouchEventType::TouchDown:
            slot = &onDown;
            break;
        case EnumTouchEventType::TouchUp:
            slot = &onUp;
            break;
        case EnumTouchEventType::OnEnter:
            slot = &onEnter;
            break;
        case EnumTouchEventType::OnExit:
            slot = &onExit;
            break;
        case EnumTouchEventType::OnSelect:
            slot = &onSelect;
            break;
        case EnumTouchEventType::OnUpdateSelet:
            slot = &onUpdateSelect;
            break;
        case EnumTouchEventType::OnDeselect:
            slot = &onDeselect;
            break;
        case EnumTouchEventType::OnDrag:
            slot = &onDrag;
            break;
        case EnumTouchEventType::OnDragEnd:
            slot = &onDragEnd;
            break;
        case EnumTouchEventType::OnDrop:
            slot = &onDrop;
            break;
        case EnumTouchEventType::OnScroll:
            slot = &onScroll;
            break;
        case EnumTouchEventType::OnMove:
            slot = &onMove;
            break;
    }
    if (!slot) return this;  // a value outside the enumeration
    // A slot is unset until its first registration; later ones reuse the same TouchHandle.
    if (!*slot) slot->emplace();
    (*slot)->SetHandle(std::move(_handle), std::move(_parmes));
    return this;
}

void EventTriggerListener::Raise(std::optional<TouchHandle>& slot, BaseEventData& e) {
    if (slot) slot->CallEventHandle(&gameObject(), &e);
}

void EventTriggerListener::OnPointerClick(PointerEventData& e) {
    // Taken before the handler runs, because afterwards it is what tells whether members may still
    // be read; that is why self is tested ahead of isAnim.
    Ref<EventTriggerListener> self(this);
    Raise(onClick, e);
    if (!self || !isAnim) return;  // the handler may have destroyed the control
    // A click during a running pulse would otherwise start from a partly grown scale, say 1.1, and
    // the yoyo would return there instead of to 1.
    transform().SetLocalScale({1, 1, 1});
    tweener.Kill(false);
    // The first loop grows to 1.2 in 0.1 s and the second plays it backwards to 1.
    tweener =
        Tweens::Scale(Ref<Transform>(&transform()), 1.2f, 0.1f).SetLoops(2, LoopType::Yoyo).SetUpdate(true);
}

// This and the callbacks below touch no member after Raise returns, so unlike the click they need
// no check that the listener survived its handler.
void EventTriggerListener::OnPointerDown(PointerEventData& e) { Raise(onDown, e); }
void EventTriggerListener::OnPointerUp(PointerEventData& e) { Raise(onUp, e); }
void EventTriggerListener::OnPointerEnter(PointerEventData& e) { Raise(onEnter, e); }
void EventTriggerListener::OnPointerExit(PointerEventData& e) { Raise(onExit, e); }
void EventTriggerListener::OnSelect(BaseEventData& e) { Raise(onSelect, e); }
void EventTriggerListener::OnUpdateSelected(BaseEventData& e) { Raise(onUpdateSelect, e); }
void EventTriggerListener::OnDeselect(BaseEventData& e) { Raise(onDeselect, e); }
void EventTriggerListener::OnDrag(PointerEventData& e) { Raise(onDrag, e); }
void EventTriggerListener::OnEndDrag(PointerEventData& e) { Raise(onDragEnd, e); }
void EventTriggerListener::OnDrop(PointerEventData& e) { Raise(onDrop, e); }
void EventTriggerListener::OnScroll(PointerEventData& e) { Raise(onScroll, e); }
void EventTriggerListener::OnMove(AxisEventData& e) { Raise(onMove, e); }

void EventTriggerListener::RemoveHandle(std::optional<TouchHandle>& _handle) {
    if (_handle) _handle->DestoryHandle();
}

// The slots are listed by hand, so a new event kind needs an entry here as well as a case in
// SetEventHandle.
void EventTriggerListener::RemoveAllHandle() {
    for (auto* slot : {&onClick, &onDoubleClick, &onDown, &onEnter, &onExit, &onUp, &onSelect,
                       &onUpdateSelect, &onDeselect, &onDrag, &onDragEnd, &onDrop, &onScroll, &onMove})
        RemoveHandle(*slot);
}
