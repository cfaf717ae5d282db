#include "web/WebInput.h"

#include "canvas/EventSystem.h"

namespace frontend {
namespace {

using platform::EventSystem;
using platform::InputButton;
using platform::PointerAction;

/// Offset below kMousePointerId of the browser's button number, or -1 for a button not used.
int ButtonOffset(int button) {
    switch (button) {
        case 0:
            return 0;  // left
        case 2:
            return 1;  // right
        case 1:
            return 2;  // middle
        default:
            return -1;
    }
}

constexpr InputButton kButtons[] = {InputButton::Left, InputButton::Right, InputButton::Middle};

}  // namespace

void WebInput::Handle(const PagePointer& e) {
    const platform::Vector2 at{e.x, e.y};
    if (e.kind == PagePointer::Kind::Mouse) {
        if (e.action == PagePointer::Action::Move) {
            EventSystem::QueuePointer(PointerAction::Move, at, platform::kMousePointerId, InputButton::Left);
            for (int off = 1; off < 3; ++off)
                if (_buttons & (1u << off))
                    EventSystem::QueuePointer(PointerAction::Move, at, platform::kMousePointerId - off,
                                              kButtons[off]);
            return;
        }
        const int off = ButtonOffset(e.button);
        if (off < 0) return;
        const bool down = e.action == PagePointer::Action::Down;
        if (down == bool(_buttons & (1u << off))) return;  // a repeat, or a release without its press
        _buttons = down ? _buttons | (1u << off) : _buttons & ~(1u << off);
        EventSystem::QueuePointer(down ? PointerAction::Down : PointerAction::Up, at,
                                  platform::kMousePointerId - off, kButtons[off]);
        return;
    }
    if (e.action == PagePointer::Action::Down) {
        if (_finger) return;  // a second finger while the first steers
        _finger = e.id;
        _fingerX = e.x, _fingerY = e.y;
        EventSystem::QueuePointer(PointerAction::Down, at, 0);
        return;
    }
    if (!_finger || *_finger != e.id) return;
    if (e.action == PagePointer::Action::Move) {
        _fingerX = e.x, _fingerY = e.y;
        EventSystem::QueuePointer(PointerAction::Move, at, 0);
        return;
    }
    // The browser reports no position of its own for a cancel: the finger is released where it was.
    const platform::Vector2 last =
        e.action == PagePointer::Action::Cancel ? platform::Vector2{_fingerX, _fingerY} : at;
    EventSystem::QueuePointer(PointerAction::Up, last, 0);
    _finger.reset();
}

}  // namespace frontend
