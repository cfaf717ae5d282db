#pragma once
// A horizontal slider for scrubbing a replay: a press anywhere on its track, and every movement
// while held, set the value (0 at the left edge, 1 at the right) to the finger's place and report
// it; the release reports the final value. It takes the whole tap, so a tap on it never reaches
// what lies behind. A Filled image shows the value and a handle sits at it.
#include "base/Event.h"
#include "canvas/EventInterfaces.h"
#include "scene/Engine.h"

namespace platform {
class Image;
class RectTransform;
}  // namespace platform

class ReplaySlider : public platform::Behaviour,
                     public platform::IPointerDownHandler,
                     public platform::IPointerUpHandler,
                     public platform::IPointerClickHandler,
                     public platform::IInitializePotentialDragHandler,
                     public platform::IDragHandler {
public:
    /// The played part of the track (a Filled image), may be empty.
    platform::Ref<platform::Image> fill;
    /// The handle, placed at the value along the track by its anchors; may be empty.
    platform::Ref<platform::RectTransform> handle;
    /// The press and each movement while held, with the value under the finger.
    platform::Event<float> onScrub;
    /// The release of a press, with the last value.
    platform::Event<float> onRelease;

    /// 0..1.
    float value() const { return _value; }
    /// Moves the fill and the handle to `v` (clamped to 0..1) without reporting it.
    void SetValueWithoutNotify(float v);
    /// A finger is on the slider.
    bool isHeld() const { return _held; }
    /// The value at a screen position (pixels): its place along the track, clamped to 0..1.
    float ValueAt(platform::Vector2 screen) const;

    void OnPointerDown(platform::PointerEventData& e) override;
    void OnPointerUp(platform::PointerEventData& e) override;
    /// Nothing: it keeps the tap from the screen behind.
    void OnPointerClick(platform::PointerEventData&) override {}
    /// No drag threshold: the value follows the finger from the first movement.
    void OnInitializePotentialDrag(platform::PointerEventData& e) override;
    void OnDrag(platform::PointerEventData& e) override;
    /// fill, handle.
    void Fields(platform::FieldVisitor& v) override;

private:
    float _value = 0;
    bool _held = false;
};
