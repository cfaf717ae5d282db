/*
 * Input waits in one process-wide queue until DeliverQueued hands it to the current event system,
 * which treats it by kind. A pointer action updates the state stored under its pointer id, is
 * hit-tested, and then runs through enter/exit followed by press, drag or release. Handlers may
 * destroy objects or disable the event system itself, so targets are kept as Ref and looked up
 * again after calls, and Alive is asked between steps. The selection is separate from the
 * pointers: presses, navigation moves and the update after the queue work on it.
 */
#include "canvas/EventSystem.h"

#include <algorithm>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "canvas/UILayout.h"
#include "scene/Time.h"

namespace platform {

// The kind decides which fields count: action and button belong to Pointer, scroll to Scroll and
// direction to Move. Position and pointerId serve the first two.
struct EventSystem::Queued {
    enum Kind { Pointer, Scroll, Move } kind = Pointer;
    PointerAction action = PointerAction::Move;
    Vector2 position;
    int pointerId = 0;
    InputButton button = InputButton::Left;
    Vector2 scroll;
    MoveDirection direction = MoveDirection::None;
};

namespace {

// Shared by all event systems, so input can be queued while none is enabled.
struct InputState {
    std::vector<EventSystem::Queued> queue;
    std::vector<Ref<EventSystem>> enabled;  // in enable order; the last live one is current
    // Set by the warning and cleared by the next delivery that finds an event system, so each
    // stretch without one warns once.
    bool warnedNone = false;
};

// Built on first use, which also registers the reset hook once. The hook's lambda can name s
// without a capture because s is static.
InputState& State() {
    static InputState s;
    static ResetHook reset([] {
        s.queue.clear();
        s.enabled.clear();
        s.warnedNone = false;
    });
    return s;
}

bool IsAncestorOrSelf(const Transform* a, const Transform* t) {
    for (; t; t = t->parent())
        if (t == a) return true;
    return false;
}

/// The lowest object that is `a` or a parent of it and also `b` or a parent of it.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
    // Climbs from a and tests each step against b's parents. For Panel/A/Label and Panel/B it
    // returns Panel; objects under different roots share nothing and give nullptr.
    if (!a || !b) return nullptr;
    for (Transform* t = &a->transform(); t; t = t->parent())
        if (IsAncestorOrSelf(t, &b->transform())) return &t->gameObject();
    return nullptr;
}

}  // namespace

// Execute asks this twice per component, when it collects the targets and again just before the
// call, because an earlier handler can change the answer.
bool ExecuteEvents::detail::ShouldSend(const Component& c) {
    if (c.IsDestroyed()) return false;
    if (auto* b = dynamic_cast<const Behaviour*>(&c)) return b->isActiveAndEnabled();
    return true;
}

// Searches from the newest entry back and skips those destroyed or inactive, so an older event
// system takes over when the newest cannot serve.
EventSystem* EventSystem::current() {
    auto& v = State().enabled;
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (EventSystem* es = it->TryGet(); es && es->isActiveAndEnabled()) return es;
    return nullptr;
}

// Nothing is hit-tested here. The position is resolved at delivery, against the UI as it stands
// then.
void EventSystem::QueuePointer(PointerAction action, Vector2 screen, int pointerId, InputButton button) {
    Queued q;
    q.kind = Queued::Pointer;
    q.action = action;
    q.position = screen;
    q.pointerId = pointerId;
    q.button = button;
    State().queue.push_back(q);
    UILayout::EnsureHooks();
}

void EventSystem::QueueScroll(Vector2 screen, Vector2 delta, int pointerId) {
    Queued q;
    q.kind = Queued::Scroll;
    q.position = screen;
    q.pointerId = pointerId;
    q.scroll = delta;
    State().queue.push_back(q);
    UILayout::EnsureHooks();
}

void EventSystem::QueueMove(MoveDirection direction) {
    Queued q;
    q.kind = Queued::Move;
    q.direction = direction;
    State().queue.push_back(q);
    UILayout::EnsureHooks();
}

std::size_t EventSystem::QueuedCount() { return State().queue.size(); }

// The event system is picked once for the whole batch. One enabled by a handler halfway through
// gets its first input with the next delivery.
void EventSystem::DeliverQueued() {
    InputState& s = State();
    EventSystem* es = current();
    if (!es) {
        // Only a press tells of someone trying to use a screen that cannot hear them; a pointer
        // moving over a scene without UI (the start-up scene, say) is nothing to act on.
        const bool pressed = std::any_of(s.queue.begin(), s.queue.end(), [](const Queued& q) {
            return q.kind == Queued::Pointer && q.action == PointerAction::Down;
        });
        if (pressed && !s.warnedNone) {
            Log::Warning("EventSystem: no event system is enabled; pointer input is dropped");
            s.warnedNone = true;
        }
        s.queue.clear();
        return;
    }
    s.warnedNone = false;
    // The loop walks a local vector because handlers may push to the shared queue, which could
    // reallocate it during the iteration.
    std::vector<Queued> q;
    q.swap(s.queue);  // input queued by a handler waits for the next frame
    for (const Queued& e : q) {
        // The rest of the batch is dropped with the local vector when a handler has destroyed or
        // disabled the event system.
        if (!es->Alive()) break;
        es->Process(e);
    }
    if (es->Alive()) es->UpdateSelected();
}

// OnDisable empties _pointers, which ends the life of any Pointer or event data a caller still
// refers to. ProcessPointer therefore asks this between its steps before it touches them again.
bool EventSystem::Alive() const {
    return bool(Ref<EventSystem>(const_cast<EventSystem*>(this))) && isActiveAndEnabled();
}

// Creates the state on first sight of an id. References stay valid while other ids are added,
// since std::map does not move its elements. A touch's entry outlives its release, which lets the
// next touch with that id count as a double click.
EventSystem::Pointer& EventSystem::PointerFor(int id) {
    Pointer& p = _pointers[id];
    if (!p.seen) {
        p.seen = true;
        p.data.pointerId = id;
        p.data.eventSystem = this;
    }
    return p;
}

void EventSystem::Process(const Queued& q) {
    switch (q.kind) {
        case Queued::Pointer:
            ProcessPointer(q);
            break;
        case Queued::Scroll: {
            Pointer& p = PointerFor(q.pointerId);
            PointerEventData& d = p.data;
            // A scroll also moves the stored position, so the next event's delta is measured from
            // here. It sends no enter or exit.
            d.delta = d.position == q.position ? Vector2::zero() : q.position - d.position;
            d.position = q.position;
            d.selectedObject = _selected;
            d.pointerCurrentRaycast = UILayout::Raycast(q.position);
            d.scrollDelta = q.scroll;
            ExecuteEvents::ExecuteHierarchy<IScrollHandler>(d.pointerCurrentRaycast.gameObject.TryGet(), d,
                                                            &IScrollHandler::OnScroll);
            // The same data goes to later pointer events, where IsScrolling must be false again.
            d.scrollDelta = Vector2::zero();
            break;
        }
        case Queued::Move: {
            SceneObject* sel = _selected.TryGet();
            if (!_sendNavigationEvents || !sel || q.direction == MoveDirection::None) break;
            AxisEventData a;
            a.eventSystem = this;
            a.selectedObject = _selected;
            a.moveDir = q.direction;
            switch (q.direction) {
                case MoveDirection::Left:
                    a.moveVector = {-1, 0};
                    break;
                case MoveDirection::Right:
                    a.moveVector = {1, 0};
                    break;
                case MoveDirection::Up:
                    a.moveVector = {0, 1};
                    break;
                // Only Down arrives here, since None was turned away above.
                default:
                    a.moveVector = {0, -1};
                    break;
            }
            ExecuteEvents::Execute<IMoveHandler>(sel, a, &IMoveHandler::OnMove);
            break;
        }
    }
}

// Delta must be worked out before the position is overwritten. A mouse going from (100, 100) to
// (130, 90) gives (30, -10), whereas a finger landing there gives zero.
void EventSystem::ProcessPointer(const Queued& q) {
    Pointer& p = PointerFor(q.pointerId);
    PointerEventData& d = p.data;
    const bool touch = q.pointerId >= 0;
    // A touch that was not down has no previous place: its first event is no movement.
    const bool fresh = touch && !p.pressed;
    d.delta = fresh ? Vector2::zero() : q.position - d.position;
    d.position = q.position;
    d.button = q.button;
    d.selectedObject = _selected;
    d.pointerCurrentRaycast = UILayout::Raycast(q.position);
    SceneObject* over = d.pointerCurrentRaycast.gameObject.TryGet();

    switch (q.action) {
        case PointerAction::Down:
            if (p.pressed) Release(p, over);  // a second press without a release ends the first
            if (!Alive()) return;
            EnterExit(d, over);
            if (!Alive()) return;
            // Looked up again because an enter or exit handler may have destroyed the object that
            // was hit.
            Press(p, d.pointerCurrentRaycast.gameObject.TryGet());
            break;
        case PointerAction::Move:
            EnterExit(d, over);
            if (Alive() && p.pressed) Drag(p);
            break;
        case PointerAction::Up:
            EnterExit(d, over);
            if (Alive() && p.pressed) {
                // The release can carry movement of its own. A press at (0, 0) followed directly
                // by a release at (30, 0) passes the default threshold of 10, so the drag begins
                // and moves here before Release ends it.
                Drag(p);
                if (Alive()) Release(p, d.pointerCurrentRaycast.gameObject.TryGet());
            }
            if (Alive() && touch) EnterExit(d, nullptr);
            break;
    }
}

// Resets the per-press state first, so the handlers called below see a fresh press, then records
// who took the press, who would be clicked and who would be dragged.
void EventSystem::Press(Pointer& p, SceneObject* over) {
    PointerEventData& d = p.data;
    p.pressed = true;
    d.eligibleForClick = true;
    d.delta = Vector2::zero();
    d.dragging = false;
    // Restored for each press, before OnInitializePotentialDrag, so a handler that turns the
    // threshold off does so for this press alone.
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;

    // Pressing anything but the selection (or its select handler) clears the selection.
    if (SceneObject* sel = _selected.TryGet();
        sel && ExecuteEvents::GetEventHandler<ISelectHandler>(over) != sel)
        SetSelectedGameObject(nullptr);

    // The down handler may destroy the object under the pointer. The lookups below then get
    // nullptr and find no handler.
    Ref<SceneObject> overRef(over);
    SceneObject* pressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, d, &IPointerDownHandler::OnPointerDown);
    over = overRef.TryGet();
    SceneObject* click = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    // An object that handles clicks but not presses still becomes pointerPress, so it takes part
    // in click counting and receives the up event if it handles one.
    if (!pressed) pressed = click;

    const float now = Time::unscaledTime();
    // The interval runs from the previous press, not from the first of the series. Presses on one
    // object at 1.0, 1.2 and 1.6 seconds count 1, 2 and 1, as 0.2 is under 0.3 and 0.4 is not.
    if (pressed && d.lastPress == pressed && now - d.clickTime < kClickInterval)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;

    d.pointerPress = Ref<SceneObject>(pressed);
    d.rawPointerPress = overRef;
    d.pointerClick = Ref<SceneObject>(click);
    d.pointerDrag = Ref<SceneObject>(ExecuteEvents::GetEventHandler<IDragHandler>(over));
    if (SceneObject* drag = d.pointerDrag.TryGet())
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, d, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

// Does nothing without a drag handler or without movement, so it can be called for any move or
// release of a pressed pointer.
void EventSystem::Drag(Pointer& p) {
    PointerEventData& d = p.data;
    SceneObject* drag = d.pointerDrag.TryGet();
    if (!drag || !d.IsPointerMoving()) return;
    if (!d.dragging) {
        const float t = float(_pixelDragThreshold);
        // Compares squares to avoid a root. With a threshold of 10, an offset of (6, 7) gives 85
        // against 100 and waits, while (6, 8) gives exactly 100 and starts the drag.
        if (d.useDragThreshold && (d.position - d.pressPosition).sqrMagnitude() < t * t) return;
        ExecuteEvents::Execute<IBeginDragHandler>(drag, d, &IBeginDragHandler::OnBeginDrag);
        // Set after the call, so OnBeginDrag still sees dragging as false and OnDrag sees it as
        // true.
        d.dragging = true;
    }
    if (!Alive()) return;
    if (d.pointerPress != d.pointerDrag) {
        // Dragging something other than what took the press: the press is over, without a click.
        if (SceneObject* pressed = d.pointerPress.TryGet())
            ExecuteEvents::Execute<IPointerUpHandler>(pressed, d, &IPointerUpHandler::OnPointerUp);
        d.eligibleForClick = false;
        d.lastPress = d.pointerPress;
        // With this empty, Release finds no pressed object and sends no second up event.
        d.pointerPress = {};
        d.rawPointerPress = {};
    }
    if (Alive()) ExecuteEvents::Execute<IDragHandler>(d.pointerDrag.TryGet(), d, &IDragHandler::OnDrag);
}

// The up event goes to the object that took the press, wherever the pointer is now. The click or
// drop depends on what lies under the release, and end drag comes last.
void EventSystem::Release(Pointer& p, SceneObject* over) {
    PointerEventData& d = p.data;
    p.pressed = false;
    Ref<SceneObject> overRef(over);
    ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress.TryGet(), d, &IPointerUpHandler::OnPointerUp);
    if (!Alive()) return;
    over = overRef.TryGet();
    SceneObject* upClick = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    SceneObject* click = d.pointerClick.TryGet();
    // Testing click first keeps two missing handlers from matching as equal. A press that slides
    // from one button to another finds different handlers and clicks neither. When the pressed
    // object is also the drag handler, Drag leaves the click eligible, and a click here takes the
    // place of the drop.
    if (click && click == upClick && d.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(click, d, &IPointerClickHandler::OnPointerClick);
    else if (d.pointerDrag && d.dragging)
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, d, &IDropHandler::OnDrop);
    if (!Alive()) return;
    d.eligibleForClick = false;
    // A drag that cancelled the press has already emptied pointerPress, and an empty value must
    // not replace lastPress.
    if (d.pointerPress) d.lastPress = d.pointerPress;
    d.pointerPress = {};
    d.rawPointerPress = {};
    d.pointerClick = {};
    // Remembered because dragging is cleared before OnEndDrag runs. That handler sees dragging as
    // false but can still read pointerDrag, which is emptied afterwards.
    const bool wasDragging = d.dragging;
    d.dragging = false;
    if (SceneObject* drag = d.pointerDrag.TryGet(); drag && wasDragging)
        ExecuteEvents::Execute<IEndDragHandler>(drag, d, &IEndDragHandler::OnEndDrag);
    d.pointerDrag = {};
}

// Moves the hover from the old object to newEnter, where nullptr means leaving everything. Going
// from Panel/A/Label to Panel/B exits Label and A, then enters B; Panel, the shared parent, hears
// nothing. When the old object is gone, whatever is left in hovered is exited and the whole chain
// up to the root is entered.
void EventSystem::EnterExit(PointerEventData& d, SceneObject* newEnter) {
    SceneObject* old = d.pointerEnter.TryGet();
    if (!newEnter || !old) {
        // Leaving everything (or entering from nowhere): exit whatever is still hovered.
        auto hovered = std::move(d.hovered);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before exit
        // handlers can look at it.
        d.hovered.clear();
        for (auto& h : hovered)
            if (SceneObject* o = h.TryGet())
                ExecuteEvents::Execute<IPointerExitHandler>(o, d, &IPointerExitHandler::OnPointerExit);
        if (!newEnter) {
            d.pointerEnter = {};
            return;
        }
        old = nullptr;
    }
    if (old == newEnter) return;
    Ref<SceneObject> enterRef(newEnter);
    SceneObject* common = CommonRoot(old, newEnter);
    if (old) {
        // The chain is collected before any handler runs, because a handler may reparent or
        // destroy objects while the walk depends on their parents.
        std::vector<Ref<SceneObject>> leaving;
        for (Transform* t = &old->transform(); t; t = t->parent()) {
            if (common && &common->transform() == t) break;
            leaving.emplace_back(&t->gameObject());
        }
        for (auto& r : leaving) {
            // Removed before its exit handler runs, so the handler no longer finds itself in
            // hovered. Entries of destroyed objects go at the same time.
            std::erase_if(d.hovered, [&](const Ref<SceneObject>& h) { return !h || h == r; });
            if (SceneObject* o = r.TryGet())
                ExecuteEvents::Execute<IPointerExitHandler>(o, d, &IPointerExitHandler::OnPointerExit);
        }
    }
    // Exit handlers may have destroyed the new object, in which case nothing is entered.
    newEnter = enterRef.TryGet();
    d.pointerEnter = enterRef;
    if (!newEnter) return;
    std::vector<Ref<SceneObject>> entering;
    // Stops below the shared parent, or runs to the root when there is none. The lowest object is
    // entered first.
    for (Transform* t = &newEnter->transform(); t && &t->gameObject() != common; t = t->parent())
        entering.emplace_back(&t->gameObject());
    for (auto& r : entering) {
        if (SceneObject* o = r.TryGet()) {
            d.hovered.push_back(r);
            ExecuteEvents::Execute<IPointerEnterHandler>(o, d, &IPointerEnterHandler::OnPointerEnter);
        }
    }
}

// Selecting what is already selected sends no events. The _selecting flag spans both calls, so a
// handler cannot start a second change inside the first.
void EventSystem::SetSelectedGameObject(SceneObject* go) {
    if (_selecting) {
        Log::Error("EventSystem: a selection was requested while one is being made; ignored");
        return;
    }
    if (_selected == go) return;
    _selecting = true;
    BaseEventData b;
    b.eventSystem = this;
    b.selectedObject = _selected;
    ExecuteEvents::Execute<IDeselectHandler>(_selected.TryGet(), b, &IDeselectHandler::OnDeselect);
    // Changed between the two calls: OnDeselect still finds the old object selected, and OnSelect
    // already finds the new one.
    _selected = Ref<SceneObject>(go);
    b.selectedObject = _selected;
    ExecuteEvents::Execute<ISelectHandler>(_selected.TryGet(), b, &ISelectHandler::OnSelect);
    _selecting = false;
}

void EventSystem::UpdateSelected() {
    SceneObject* sel = _selected.TryGet();
    if (!sel) return;
    BaseEventData b;
    b.eventSystem = this;
    b.selectedObject = _selected;
    ExecuteEvents::Execute<IUpdateSelectedHandler>(sel, b, &IUpdateSelectedHandler::OnUpdateSelected);
}

// Answers from the last event processed for this pointer, without a new hit test. An id never seen
// gives false and, thanks to find, creates no state.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it != _pointers.end() && bool(it->second.data.pointerEnter);
}

// The returned pointer is good until OnDisable clears the map, so it should not be kept across
// frames.
const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : &it->second.data;
}

void EventSystem::OnEnable() {
    auto& v = State().enabled;
    // Drops its own earlier entry before appending, so enabling again moves it to the end, where
    // current() looks first, without a duplicate.
    std::erase_if(v, [this](const Ref<EventSystem>& e) { return !e || e.TryGet() == this; });
    v.emplace_back(this);
    UILayout::EnsureHooks();
}

void EventSystem::OnDisable() {
    std::erase_if(State().enabled, [this](const Ref<EventSystem>& e) { return !e || e.TryGet() == this; });
    // Hovers, presses and drags in progress end here without exit, up or end drag events. The
    // selection is kept.
    _pointers.clear();
}

void EventSystem::Fields(FieldVisitor& v) {
    v("pixelDragThreshold", _pixelDragThreshold);
    v("sendNavigationEvents", _sendNavigationEvents);
}

}  // namespace platform
