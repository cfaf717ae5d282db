#pragma once
#include "math/Math.h"

namespace platform {

/// The screen (or window drawable) size in pixels; 1080 x 1920 in a headless run unless set.
class Screen {
public:
    static int width() { return _width; }
    static int height() { return _height; }
    static Vector2 size() { return {float(_width), float(_height)}; }
    static void SetSize(int w, int h) { _width = w, _height = h; }

private:
    static inline int _width = 1080;
    static inline int _height = 1920;
};

}  // namespace platform
