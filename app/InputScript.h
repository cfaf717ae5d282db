#pragma once
// The pointer script of --input: one event a line, '#' starts a comment.
//   FRAME down X Y    press at (X, Y) screen pixels, origin bottom-left
//   FRAME move X Y    move to (X, Y)
//   FRAME up X Y      release at (X, Y)
//   FRAME click NAME  press and release at the centre of the active UI element named NAME
// FRAME counts from 0 (the first frame); an event is delivered at the start of its frame. Frames
// never go back from one line to the next; several lines may share a frame.
#include <string>
#include <string_view>
#include <vector>

#include "math/Math.h"

namespace fistwave {

/// One line of a pointer script.
struct InputEvent {
    enum class Kind { Down, Move, Up, Click };
    long frame = 0;  ///< frame at whose start the event is delivered
    Kind kind = Kind::Down;
    float x = 0, y = 0;  ///< screen pixels, origin bottom-left (not used by Click)
    std::string name;    ///< scene object name (Click only)
    int line = 0;        ///< 1-based line in the script
};

/// Parses a whole script. False, with one line "line N: reason" in `error`, on a malformed line
/// or a frame earlier than the previous line's; `out` then holds nothing.
bool ParseInputScript(std::string_view text, std::vector<InputEvent>& out, std::string& error);
/// Reads and parses the script at `path`; the error names the file.
bool LoadInputScript(const std::string& path, std::vector<InputEvent>& out, std::string& error);

/// The screen-pixel centre of the RectTransform of the active UI element whose scene object is
/// named `name` (or `name` + "(Clone)", a copy of a template), after a layout pass. Among several, one whose
/// centre is on screen is preferred, then the last in hierarchy order (drawn on top). False when there is
/// none.
bool FindUiElementCentre(const std::string& name, platform::Vector2& out);

/// Plays a parsed script into the event system, frame by frame.
class InputPlayer {
public:
    explicit InputPlayer(std::vector<InputEvent> events) : _events(std::move(events)) {}
    /// Queues the events of `frame` (call before Engine::Frame of that frame, frames in order). A
    /// click with no active element of its name is skipped with a warning.
    void BeforeFrame(long frame);
    /// True once every event has been queued (or skipped).
    bool Done() const { return _next >= _events.size(); }

private:
    std::vector<InputEvent> _events;
    std::size_t _next = 0;
};

}  // namespace fistwave
