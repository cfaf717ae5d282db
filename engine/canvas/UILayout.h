#pragma once
// The UI layout pass and hit-testing.
//
// The pass, for every enabled root canvas (see Canvas.h for their order):
//   1. the canvas's scaler sets its scale factor; a screen-space canvas drives its RectTransform;
//   2. depth first in hierarchy order, each element's rectangle is computed from its anchors, pivot
//      and offsets in its parent's rectangle, and the x and y of its localPosition are set to match;
//      a GridLayoutGroup places its children before they are visited;
//   3. every enabled graphic on an active object is appended to the draw list with the matrix from
//      its local space to screen pixels, its screen corners, the alpha of its canvas groups and
//      whether a group blocks hits on it; its depth() becomes its index in that list;
//   4. before rendering only: the mesh of each drawn graphic that is dirty, whose anchors, pivot
//      or size were set, or whose rectangle came out different, is rebuilt (see Graphic.h).
//
// When it runs: at FrameStage::Input (HookOrder::LayoutAndPointer) before queued pointer events are
// delivered, when there are any; at FrameStage::Render (HookOrder::UILayout, before the renderer)
// every frame; and on demand through Canvas::ForceUpdateCanvases() or Update(). The
// hooks are registered when the first canvas or event system is enabled (again after
// Engine::Reset). Hit-testing reads the geometry of the last pass; liveness, active state,
// enabled state and raycastTarget are checked at the time of the test.
#include <cstdint>
#include <vector>

#include "canvas/EventData.h"
#include "math/Math.h"

namespace platform {

class Canvas;
class Graphic;

/// One drawn graphic, bottom to top in the draw list.
struct UIDrawItem {
    Ref<Graphic> graphic;
    Graphic* graphicPtr = nullptr;  ///< valid while `graphic` reads true
    Canvas* canvas = nullptr;       ///< the root canvas it is drawn with
    Matrix4x4 localToScreen;        ///< graphic local space to screen pixels (when onScreen)
    Vector2 corners[4];          ///< rect corners on screen: bottom-left, top-left, top-right, bottom-right
    Rect bounds;                 ///< bounding box of the corners
    float alpha = 1;             ///< product of the canvas groups' alphas
    bool blocksRaycasts = true;  ///< false when a canvas group turns hits off
    bool onScreen = true;        ///< false for a world canvas without a camera projection
    int sortingOrder = 0;        ///< of the root canvas
};

class UILayout {
public:
    /// Runs the pass now; with `rebuildMeshes` also step 4.
    static void Update(bool rebuildMeshes);
    /// The draw list of the last pass.
    static const std::vector<UIDrawItem>& DrawList();
    /// Number of passes run since start-up (or the last reset).
    static uint64_t PassCount();

    /// The top-most graphic at `screen` that catches pointers: drawn, raycastTarget, active and
    /// enabled, not blocked by a canvas group. An invalid result when none.
    static RaycastResult Raycast(Vector2 screen);
    /// Every such graphic at `screen`, top-most first (appended to `out`).
    static void RaycastAll(Vector2 screen, std::vector<RaycastResult>& out);

    /// Registers the frame hooks when they are not registered.
    static void EnsureHooks();

private:
    struct Walker;
};

}  // namespace platform
