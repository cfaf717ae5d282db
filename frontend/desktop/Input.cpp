/*
 * Turns SDL mouse and finger events into pointer actions queued on the event system. Handle
 * converts each position to drawable pixels, so SetSizes has to be called with the current sizes
 * before positions come out right. Two pieces of state link events together: a bit mask of the
 * held mouse buttons and a map from SDL finger to pointer id, both updated on press and release.
 */
#include "desktop/Input.h"

#include <SDL2/SDL_touch.h>

#include <algorithm>

#include "canvas/EventSystem.h"

namespace frontend {
namespace {

using platform::EventSystem;
using platform::InputButton;
using platform::PointerAction;

/// Offset below kMousePointerId of a button's pointer, or -1 for a button not used.
int ButtonOffset(Uint8 button) {
    // The offset serves three purposes: it is subtracted from kMousePointerId, it is the bit
    // number in _buttons and it indexes kButtons, so the three must stay in step.
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

constexpr InputButton kButtons[] = {InputButton::Left, InputButton::Right, InputButton::Middle};

}  // namespace

// Sizes are kept at 1 or more because MouseToScreen divides by the window's size, which may be
// reported as 0.
void InputTranslator::SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    _winW = std::max(1, windowWidth), _winH = std::max(1, windowHeight);
    _drawW = std::max(1, drawableWidth), _drawH = std::max(1, drawableHeight);
}

// With an 800x600 window on a 1600x1200 drawable, the point (100, 50) becomes x = 100 * 1600 / 800
// = 200 and y = (600 - 50) * 1200 / 600 = 1100.
void InputTranslator::MouseToScreen(int x, int y, float& sx, float& sy) const {
    sx = float(x) * float(_drawW) / float(_winW);
    sy = float(_winH - y) * float(_drawH) / float(_winH);
}

int InputTranslator::TouchId(SDL_FingerID finger, bool allocate) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) return it->second;
    if (!allocate) return -1;
    int id = 0;
    // Tries ids from 0 until no finger holds one: with 0 and 2 taken, a new finger gets 1.
    while (std::any_of(_fingers.begin(), _fingers.end(), [id](const auto& f) { return f.second == id; }))
        ++id;
    _fingers[finger] = id;
    return id;
}

bool InputTranslator::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            const int off = ButtonOffset(e.button.button);
            if (off < 0) return true;
            float x, y;
            MouseToScreen(e.button.x, e.button.y, x, y);
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // A release without its press (the press went to another window) is dropped.
            if (!down && !(_buttons & (1u << off))) return true;
            _buttons = down ? _buttons | (1u << off) : _buttons & ~(1u << off);
            EventSystem::QueuePointer(down ? PointerAction::Down : PointerAction::Up, {x, y},
                                      platform::kMousePointerId - off, kButtons[off]);
            return true;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            float x, y;
            MouseToScreen(e.motion.x, e.motion.y, x, y);
            EventSystem::QueuePointer(PointerAction::Move, {x, y}, platform::kMousePointerId,
                                      InputButton::Left);
            // Starts at 1 because the left pointer has just been moved, held or not.
            for (int off = 1; off < 3; ++off)
                if (_buttons & (1u << off))
                    EventSystem::QueuePointer(PointerAction::Move, {x, y}, platform::kMousePointerId - off,
                                              kButtons[off]);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window from its top left, so they
            // scale straight to the drawable without the window's size.
            const float x = e.tfinger.x * float(_drawW), y = (1.0f - e.tfinger.y) * float(_drawH);
            if (e.type == SDL_FINGERDOWN) {
                if (_fingers.count(e.tfinger.fingerId)) return true;  // already down: a repeat
                EventSystem::QueuePointer(PointerAction::Down, {x, y}, TouchId(e.tfinger.fingerId, true));
                return true;
            }
            const int id = TouchId(e.tfinger.fingerId, false);
            if (id < 0) return true;  // a finger that went down elsewhere
            if (e.type == SDL_FINGERMOTION) {
                EventSystem::QueuePointer(PointerAction::Move, {x, y}, id);
            } else {
                EventSystem::QueuePointer(PointerAction::Up, {x, y}, id);
                // Erased only after the Up is queued under this id; from here the next finger down
                // may take it.
                _fingers.erase(e.tfinger.fingerId);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace frontend
