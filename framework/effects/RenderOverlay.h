#pragma once
// Changes that exist only while a frame is drawn: a shake of the camera, an enemy's flash and
// push. Each overlay's apply runs in the render stage before the cameras draw and its undo after
// the drawing (at the start of the immediate-mode UI pass), so every callback of the frame (physics,
// Update, LateUpdate, routines, the recorder) sees the scene as the game left it, and a purely
// visual effect cannot change what the game does. Main thread only.
#include <functional>

class RenderOverlay {
public:
    /// Called before the cameras draw; returns false when the overlay is over (it is then removed
    /// without an undo for that frame).
    using Apply = std::function<bool()>;
    /// Called after the drawing of a frame whose apply returned true: puts back what apply changed.
    using Undo = std::function<void()>;

    /// Adds an overlay from the next render stage on; returns its id (never 0).
    static int Add(Apply apply, Undo undo);
    /// Removes an overlay; its pending undo (if applied this frame) still runs first.
    static void Remove(int id);
    /// Overlays alive.
    static int Count();
};
