#pragma once
// The data the event system passes to handlers. Positions are screen pixels with the origin at the
// bottom-left corner of the screen, y up.
#include <vector>

#include "math/Math.h"
#include "scene/Object.h"

namespace platform {

class SceneObject;
class Graphic;
class EventSystem;

enum class InputButton { Left, Right, Middle };
enum class MoveDirection { Left, Up, Right, Down, None };

/// What happened to a pointer (a finger or a mouse button).
enum class PointerAction {
    Down,  ///< pressed at the position
    Move,  ///< moved to the position (pressed or hovering)
    Up     ///< released at the position
};

/// The pointer id of the mouse (left button); touches use ids 0 and up.
constexpr int kMousePointerId = -1;

/// The top-most hit of a raycast.
struct RaycastResult {
    Ref<SceneObject> gameObject;  ///< the hit graphic's object (empty when nothing was hit)
    Ref<Graphic> graphic;
    Vector2 screenPosition;
    int depth = -1;        ///< draw index of the graphic (higher is on top)
    int sortingOrder = 0;  ///< of its root canvas
    bool isValid() const { return bool(gameObject); }
};

/// Data common to all events.
class BaseEventData {
public:
    virtual ~BaseEventData() = default;
    /// The event system that sent the event.
    EventSystem* eventSystem = nullptr;
    /// Marks the event as used (handlers may check it; the event system does not).
    void Use() { used = true; }
    bool used = false;
    /// The selected object when the event was sent.
    Ref<SceneObject> selectedObject;
};

/// One pointer's state, kept by the event system from press to release (touches) or for as long
/// as the mouse exists, and passed to every pointer handler.
class PointerEventData : public BaseEventData {
public:
    int pointerId = 0;
    InputButton button = InputButton::Left;
    /// Current position.
    Vector2 position;
    /// Movement since the previous event of this pointer.
    Vector2 delta;
    /// Where the current press started.
    Vector2 pressPosition;
    /// Scroll amount of a scroll event.
    Vector2 scrollDelta;
    /// True between begin drag and end drag.
    bool dragging = false;
    /// False: a drag starts with the first movement instead of after the drag threshold.
    bool useDragThreshold = true;
    /// True while a release over the pressed object still counts as a click.
    bool eligibleForClick = false;
    /// Presses on the same object within the click interval, counting this one.
    int clickCount = 0;
    /// Unscaled time of the last press, seconds.
    float clickTime = 0;

    /// The object the pointer is over (the lowest of the hovered ones).
    Ref<SceneObject> pointerEnter;
    /// The object that took the press (its down handler or click handler), until release or drag.
    Ref<SceneObject> pointerPress;
    /// The object hit by the press, whether or not it handles it.
    Ref<SceneObject> rawPointerPress;
    /// The object that handles a click of the current press.
    Ref<SceneObject> pointerClick;
    /// The object that handles dragging for the current press.
    Ref<SceneObject> pointerDrag;
    /// The press handler of the previous press (for click counting).
    Ref<SceneObject> lastPress;
    /// Objects that received an enter and no exit since.
    std::vector<Ref<SceneObject>> hovered;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    /// True when the last event moved the pointer.
    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
    /// True during a scroll event.
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0; }
};

/// The engineering guide's name for the pointer data.
using PointerData = PointerEventData;

/// A navigation move sent to the selected object.
class AxisEventData : public BaseEventData {
public:
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace platform
