#pragma once
// The event system: turns queued pointer input into UI events, and keeps the selected object.
//
// Input. The headless driver, tests and the desktop front-end queue pointer input with
// QueuePointer (and QueueScroll, QueueMove); the queue is delivered in order at FrameStage::Input,
// after a layout pass, by the current event system (the one enabled last). Without an event
// system the queue is dropped with one warning. Touches use pointer ids 0 and up and end with
// their release (the pointer leaves everything it hovered); the mouse (kMousePointerId and below)
// keeps hovering after a release. Everything here runs on the main thread, queueing included.
//
// Routing. Each pointer event is hit-tested (UILayout::Raycast: the top-most graphic in draw
// order). Enter and exit go to every object from the hit up to the first parent shared with the
// previous hit. Down, scroll and drop go to the nearest object, from the hit up through its
// parents, that handles them. A press remembers the nearest click handler and the nearest drag
// handler; the release clicks when the click handler under the release is the one remembered
// and no drag cancelled the press. A drag begins once the pointer has moved pixelDragThreshold
// pixels from the press position (10 by default); it then sends up to the pressed object (when that
// is not the drag handler, cancelling the click), begin drag and drag, and end drag at release.
//
// Order within one event: Down — exit/enter, deselect when the press is off the selection, down,
// potential drag. Move — exit/enter, then begin drag and drag (while pressed and moving). Up —
// exit/enter, any drag to the release point, up, click (or drop), end drag; for a touch, exit of
// everything hovered. Every frame after the queue, the selected object gets update-selected.
#include <map>
#include <vector>

#include "canvas/EventData.h"
#include "canvas/EventInterfaces.h"
#include "scene/Behaviour.h"

namespace platform {

class EventSystem : public Behaviour {
public:
    /// The event system that delivers input now (the one enabled last), or nullptr.
    static EventSystem* current();

    /// Queues a pointer action at `screen` pixels (origin bottom-left) for the next Input stage.
    static void QueuePointer(PointerAction action, Vector2 screen, int pointerId = 0,
                             InputButton button = InputButton::Left);
    /// Queues a scroll of `delta` at `screen` (sent to the nearest scroll handler there).
    static void QueueScroll(Vector2 screen, Vector2 delta, int pointerId = kMousePointerId);
    /// Queues a navigation move for the selected object.
    static void QueueMove(MoveDirection direction);
    /// Number of queued inputs not yet delivered.
    static std::size_t QueuedCount();
    /// Delivers the queue now through the current event system, then sends update-selected (the
    /// Input hook calls this after its layout pass).
    static void DeliverQueued();

    /// Pixels a pressed pointer must move before a drag begins.
    int pixelDragThreshold() const { return _pixelDragThreshold; }
    void SetPixelDragThreshold(int px) { _pixelDragThreshold = px < 0 ? 0 : px; }
    /// False: QueueMove events are dropped.
    bool sendNavigationEvents() const { return _sendNavigationEvents; }
    void SetSendNavigationEvents(bool on) { _sendNavigationEvents = on; }
    /// Seconds between two presses that still count as one multi-click (unscaled time).
    static constexpr float kClickInterval = 0.3f;

    /// The selected object, or nullptr.
    SceneObject* currentSelectedGameObject() const { return _selected.TryGet(); }
    /// Deselects the old object and selects `go` (nullptr: none). A selection made from inside
    /// OnSelect/OnDeselect is refused with an error.
    void SetSelectedGameObject(SceneObject* go);
    /// True when pointer `pointerId` is over a UI graphic that catches pointers.
    bool IsPointerOverGameObject(int pointerId = kMousePointerId) const;
    /// The state of a pointer seen before, or nullptr.
    const PointerEventData* GetPointerData(int pointerId) const;

    /// Becomes the current event system (the last enabled one is current).
    void OnEnable() override;
    /// Stops being current; its pointer states are forgotten.
    void OnDisable() override;
    /// pixelDragThreshold, sendNavigationEvents.
    void Fields(FieldVisitor& v) override;

    /// One queued input (the queue's element; not for use outside the event system).
    struct Queued;

private:
    struct Pointer {
        PointerEventData data;
        bool pressed = false;
        bool seen = false;
    };
    Pointer& PointerFor(int id);
    void Process(const Queued& q);
    void ProcessPointer(const Queued& q);
    void Press(Pointer& p, SceneObject* over);
    void Drag(Pointer& p);
    void Release(Pointer& p, SceneObject* over);
    void EnterExit(PointerEventData& d, SceneObject* newEnter);
    void UpdateSelected();
    bool Alive() const;

    int _pixelDragThreshold = 10;
    bool _sendNavigationEvents = true;
    Ref<SceneObject> _selected;
    bool _selecting = false;
    std::map<int, Pointer> _pointers;
};

}  // namespace platform
