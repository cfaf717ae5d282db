/*
 * Computes a canvas scale factor from the screen size, either as a fixed value or by comparing
 * width and height ratios with a reference resolution.
 */
#include "canvas/CanvasScaler.h"

#include <cmath>

namespace platform {

float CanvasScaler::ScaleFor(Vector2 screen) const {
    if (_uiScaleMode == CanvasScaleMode::ConstantPixelSize) return _scaleFactor > 0 ? _scaleFactor : 1.0f;
    const Vector2 ref = _referenceResolution;
    // Guards the divisions below and keeps log2 away from zero or negative ratios.
    if (screen.x <= 0 || screen.y <= 0 || ref.x <= 0 || ref.y <= 0) return 1.0f;
    const float sx = screen.x / ref.x, sy = screen.y / ref.y;
    switch (_screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(sx, sy);
        case ScreenMatchMode::Shrink:
            return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight:
        default: {
            // Blending on a log scale makes a 2x wider and 2x narrower screen symmetric.
            const float lw = std::log2(sx), lh = std::log2(sy);
            // With sx = 2, sy = 0.5 and a match of 0.5, the logs 1 and -1 blend to 0, giving a
            // factor of 1.
            return std::exp2(lw + (lh - lw) * _matchWidthOrHeight);
        }
    }
}

void CanvasScaler::Fields(FieldVisitor& v) {
    v("uiScaleMode", _uiScaleMode);
    v("scaleFactor", _scaleFactor);
    v("referenceResolution", _referenceResolution);
    v("screenMatchMode", _screenMatchMode);
    v("matchWidthOrHeight", _matchWidthOrHeight);
    v("referencePixelsPerUnit", _referencePixelsPerUnit);
}

}  // namespace platform
