#pragma once
// Pointer input of the page, queued as pointer events of the event system.
//
// The page's script collects the browser's pointer events (mouse, touch and pen alike) and hands
// them over once a frame; positions arrive in the drawing buffer's pixels with the origin at the
// bottom-left corner, as the game's screen has them. The mouse behaves as on the desktop: its
// buttons are pointers kMousePointerId (left), kMousePointerId - 1 (right) and kMousePointerId - 2
// (middle), movement moves the left pointer and any other button held. Touch and pen: the first
// finger down is touch pointer 0 and steers; other fingers are ignored until it lifts (a new
// finger then takes over only from its own press). A cancelled pointer (the browser took the
// gesture) is released where it was last seen.
#include <optional>

namespace frontend {

/// One pointer event from the page.
struct PagePointer {
    enum class Kind { Mouse, Touch };
    enum class Action { Down, Move, Up, Cancel };
    Kind kind = Kind::Mouse;
    Action action = Action::Move;
    int id = 0;      ///< the browser's pointerId
    int button = 0;  ///< the browser's button number of a press or release (0 left, 1 middle, 2 right)
    float x = 0, y = 0;
};

class WebInput {
public:
    /// Queues what `e` means for the game.
    void Handle(const PagePointer& e);
    /// True while a finger steers.
    bool fingerDown() const { return _finger.has_value(); }

private:
    unsigned _buttons = 0;       // mouse buttons held, bit per pointer offset
    std::optional<int> _finger;  // the browser id of the steering finger
    float _fingerX = 0, _fingerY = 0;
};

}  // namespace frontend
