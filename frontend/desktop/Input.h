#pragma once
// Mouse and touch input from SDL, queued as pointer events of the event system.
//
// Positions become screen pixels with the origin at the bottom-left corner (window points scaled
// to the drawable's pixels, y flipped). The mouse's buttons are pointers kMousePointerId (left),
// kMousePointerId - 1 (right) and kMousePointerId - 2 (middle); mouse movement moves the left
// pointer (hovering or dragging) and any other button held. Fingers take the touch pointer ids
// 0 and up, the lowest free one at touch-down, given back at lift. Mouse events SDL makes up from
// touches are ignored, so a tap is one press, not two.
#include <SDL2/SDL_events.h>

#include <map>

namespace frontend {

class InputTranslator {
public:
    /// The window's size in points and its drawable's in pixels.
    void SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    /// Queues what a mouse or touch event means; false for any other event.
    bool Handle(const SDL_Event& e);

private:
    void MouseToScreen(int x, int y, float& sx, float& sy) const;
    int TouchId(SDL_FingerID finger, bool allocate);

    int _winW = 1, _winH = 1, _drawW = 1, _drawH = 1;
    unsigned _buttons = 0;  // mouse buttons held, bit per pointer offset
    std::map<SDL_FingerID, int> _fingers;
};

}  // namespace frontend
