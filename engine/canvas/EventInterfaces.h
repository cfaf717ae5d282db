#pragma once
// Event handler interfaces. A component handles a kind of event by deriving from its interface
// as well as from Behaviour (or Component):
//
//     class Menu : public platform::Behaviour, public platform::IPointerClickHandler {
//         void OnPointerClick(platform::PointerEventData& e) override;
//     };
//
// Handlers are only called on enabled behaviours of active objects (plain components always).
// Each call runs inside the engine's callback guard: an exception is logged and delivery goes on.
#include <type_traits>
#include <vector>

#include "canvas/EventData.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

namespace platform {

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    /// The pointer came over this object (or a child of it) from outside.
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    /// The pointer left this object and its children.
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    /// A press on this object (or a child that handles no press).
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    /// The release of a press this object took (also when a drag of another object ends it).
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    /// A press and release on this object with no drag in between.
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
/// Sent to the drag handler when a press starts, before any movement (it may turn off the threshold).
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    /// A press that may become a drag of this object.
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    /// The pointer moved past the drag threshold; followed at once by OnDrag.
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    /// Each movement while dragging; `e.delta` is the movement since the previous event.
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    /// The release that ends a drag.
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    /// A drag ended over this object (or a child that handles no drop).
    virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    /// A scroll over this object; `e.scrollDelta` is the amount.
    virtual void OnScroll(PointerEventData& e) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    /// This object became the selected object.
    virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    /// This object stopped being the selected object.
    virtual void OnDeselect(BaseEventData& e) = 0;
};
class IUpdateSelectedHandler {
public:
    virtual ~IUpdateSelectedHandler() = default;
    /// Once per frame while this object is selected.
    virtual void OnUpdateSelected(BaseEventData& e) = 0;
};
class IMoveHandler {
public:
    virtual ~IMoveHandler() = default;
    /// A navigation move while this object is selected.
    virtual void OnMove(AxisEventData& e) = 0;
};

/// Sending one kind of event to objects.
namespace ExecuteEvents {

namespace detail {
bool ShouldSend(const Component& c);
}

/// True when `go` has a component that handles H and would be called now.
template <class H>
bool CanHandle(const SceneObject& go) {
    for (auto& c : go.Components())
        if (dynamic_cast<H*>(c) && detail::ShouldSend(*c)) return true;
    return false;
}

/// Calls `fn` on every component of `go` that handles H, in component order. True when one did.
template <class H, class D, class A>
requires std::is_base_of_v<A, D>
bool Execute(SceneObject* go, D& data, void (H::*fn)(A&)) {
    if (!go || go->IsDestroyed()) return false;
    std::vector<Ref<Component>> targets;
    for (auto& c : go->Components())
        if (dynamic_cast<H*>(c) && detail::ShouldSend(*c)) targets.emplace_back(c);
    for (auto& r : targets) {
        Component* c = r.TryGet();
        if (!c || !detail::ShouldSend(*c)) continue;  // an earlier handler may have turned it off
        H* h = dynamic_cast<H*>(c);
        Engine::Guard("UI event handler", c, [&] { (h->*fn)(data); });
    }
    return !targets.empty();
}

/// The nearest object, from `go` up through its parents, that handles H; nullptr when none does.
template <class H>
SceneObject* GetEventHandler(SceneObject* go) {
    for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
        if (CanHandle<H>(t->gameObject())) return &t->gameObject();
    return nullptr;
}

/// Executes on the nearest handling object from `go` upwards; returns that object or nullptr.
template <class H, class D, class A>
requires std::is_base_of_v<A, D> SceneObject* ExecuteHierarchy(SceneObject* go, D& data, void (H::*fn)(A&)) {
    SceneObject* target = GetEventHandler<H>(go);
    if (target) Execute<H>(target, data, fn);
    return target;
}

}  // namespace ExecuteEvents

}  // namespace platform
