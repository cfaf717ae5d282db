/*
 * Press and drag take the same path: ValueAt turns the finger's position into a value,
 * SetValueWithoutNotify stores and shows it, and onScrub reports it. The release reports the
 * stored value without reading the position again.
 */
#include "screens/ReplaySlider.h"

#include <algorithm>

#include "canvas/EventData.h"
#include "canvas/Image.h"
#include "scene/Transform.h"

using namespace platform;

void ReplaySlider::SetValueWithoutNotify(float v) {
    _value = std::clamp(v, 0.0f, 1.0f);
    if (Image* f = fill.TryGet()) f->SetFillAmount(_value);
    if (RectTransform* h = handle.TryGet()) {
        Vector2 lo = h->anchorMin(), hi = h->anchorMax();
        // Both anchors get the same x, so the handle sits at one point of its parent's width;
        // their y values are kept.
        lo.x = hi.x = _value;
        h->SetAnchorMin(lo);
        h->SetAnchorMax(hi);
    }
}

float ReplaySlider::ValueAt(Vector2 screen) const {
    auto* rt = dynamic_cast<const RectTransform*>(&transform());
    if (!rt) return _value;
    Vector3 c[4];
    rt->GetWorldCorners(c);
    const float width = c[2].x - c[0].x;
    // A track without width keeps the current value instead of dividing by zero. With edges at 100
    // and 500, a finger at 200 gives 0.25.
    if (!(width > 0)) return _value;
    return std::clamp((screen.x - c[0].x) / width, 0.0f, 1.0f);
}

void ReplaySlider::OnPointerDown(PointerEventData& e) {
    _held = true;
    SetValueWithoutNotify(ValueAt(e.position));
    onScrub.Invoke(_value);
}

void ReplaySlider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void ReplaySlider::OnDrag(PointerEventData& e) {
    SetValueWithoutNotify(ValueAt(e.position));
    onScrub.Invoke(_value);
}

void ReplaySlider::OnPointerUp(PointerEventData&) {
    if (!_held) return;
    // Cleared before the event, so listeners already see isHeld() as false.
    _held = false;
    onRelease.Invoke(_value);
}

void ReplaySlider::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("fill", fill);
    v("handle", handle);
}
