#pragma once
// Sets the scale factor of the canvas on its object from the screen size, once per layout pass.
#include "canvas/EnumJson.h"
#include "math/Math.h"
#include "scene/Behaviour.h"

namespace platform {

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };
PLATFORM_UI_ENUM_JSON(CanvasScaleMode, "canvas scale mode", "ConstantPixelSize", "ScaleWithScreenSize")

enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
PLATFORM_UI_ENUM_JSON(ScreenMatchMode, "screen match mode", "MatchWidthOrHeight", "Expand", "Shrink")

class CanvasScaler : public Behaviour {
public:
    /// ConstantPixelSize uses scaleFactor; ScaleWithScreenSize compares the screen to the reference.
    CanvasScaleMode uiScaleMode() const { return _uiScaleMode; }
    void SetUiScaleMode(CanvasScaleMode m) { _uiScaleMode = m; }
    /// The factor used by ConstantPixelSize.
    float scaleFactor() const { return _scaleFactor; }
    void SetScaleFactor(float f) { _scaleFactor = f; }
    /// The resolution the layout was designed for, in pixels (ScaleWithScreenSize).
    Vector2 referenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vector2 r) { _referenceResolution = r; }
    /// How a screen of other proportions is matched (ScaleWithScreenSize).
    ScreenMatchMode screenMatchMode() const { return _screenMatchMode; }
    void SetScreenMatchMode(ScreenMatchMode m) { _screenMatchMode = m; }
    /// 0 matches the width, 1 the height, in between blends the two on a logarithmic scale.
    float matchWidthOrHeight() const { return _matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float m) { _matchWidthOrHeight = Mathf::Clamp01(m); }
    /// Sprite pixels per canvas unit passed on to the canvas.
    float referencePixelsPerUnit() const { return _referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float v) { _referencePixelsPerUnit = v; }

    /// The scale factor for a screen of `screenSize` pixels; 1 when a size or the reference is not positive.
    float ScaleFor(Vector2 screenSize) const;

    /// uiScaleMode, scaleFactor, referenceResolution, screenMatchMode, matchWidthOrHeight,
    /// referencePixelsPerUnit.
    void Fields(FieldVisitor& v) override;

private:
    CanvasScaleMode _uiScaleMode = CanvasScaleMode::ConstantPixelSize;
    float _scaleFactor = 1;
    Vector2 _referenceResolution{800, 600};
    ScreenMatchMode _screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float _matchWidthOrHeight = 0;
    float _referencePixelsPerUnit = 100;
};

}  // namespace platform
