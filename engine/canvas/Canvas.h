#pragma once
// The root of a UI hierarchy: everything with a RectTransform below a root canvas is laid out,
// drawn and hit-tested with it.
//
// Canvas space. A screen-space canvas (overlay or camera) is sized to the screen divided by its
// scale factor, so its children are laid out in canvas units; one unit is `scaleFactor()` screen
// pixels. The canvas drives its own RectTransform: anchors (0, 0), pivot (0.5, 0.5), size delta =
// screen size / scale factor. An overlay canvas is also placed so that world coordinates of its
// elements are screen pixels (position (w / 2, h / 2), scale = scale factor); a camera canvas keeps
// its world placement (the scene may move it in front of its camera) and maps to the screen exactly
// as an overlay canvas does. A world canvas keeps its own size and placement and reaches the screen
// through its camera (worldCamera, else the main camera; with neither it is laid out but neither
// drawn nor hit).
//
// Draw order. Root canvases draw in order of render mode (camera and world first, overlay on top),
// then sorting order (lower first), then the order in which they were enabled. Inside a canvas,
// elements draw depth first in hierarchy order: a parent before its children, earlier siblings
// before later ones. A canvas nested in another one draws as part of its parent.
#include <vector>

#include "canvas/EnumJson.h"
#include "math/Math.h"
#include "scene/Behaviour.h"
#include "scene/Transform.h"

namespace platform {

class Camera;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
PLATFORM_UI_ENUM_JSON(RenderMode, "render mode", "ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace")

class Canvas : public Behaviour {
public:
    /// How the canvas reaches the screen (overlay by default).
    RenderMode renderMode() const { return _renderMode; }
    void SetRenderMode(RenderMode m) { _renderMode = m; }
    /// The camera of a camera or world canvas (a world canvas without one uses Camera::main()).
    Ref<Camera> worldCamera() const { return _worldCamera; }
    void SetWorldCamera(Ref<Camera> c) { _worldCamera = c; }
    /// World distance of a camera canvas in front of its camera (for the scene's own placement).
    float planeDistance() const { return _planeDistance; }
    void SetPlaneDistance(float d) { _planeDistance = d; }
    /// Order among root canvases of the same kind; higher draws on top and is hit first.
    int sortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int o) { _sortingOrder = o; }
    /// Screen pixels per canvas unit; a CanvasScaler on the canvas's object sets it every layout.
    float scaleFactor() const { return _scaleFactor; }
    /// Sets the scale factor (values at or below 0 are refused and keep the old one).
    void SetScaleFactor(float f) {
        if (f > 0) _scaleFactor = f;
    }
    /// Sprite pixels per canvas unit for Image::SetNativeSize (with the sprite's own pixels per unit).
    float referencePixelsPerUnit() const { return _referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float v) { _referencePixelsPerUnit = v; }

    /// True when no enabled canvas sits on a parent of this one.
    bool isRootCanvas() const;
    /// The topmost enabled canvas on this object or its parents (this one when it is the root).
    Canvas* rootCanvas();
    /// The canvas's own rectangle (a canvas lives on a UI object).
    RectTransform& rectTransform() const;
    /// Maps a point in this root canvas's local space to screen pixels (for screen-space canvases the
    /// screen centre is the canvas's pivot). False when the canvas cannot reach the screen (a world
    /// canvas without a camera).
    bool CanvasToScreen(Vector3 canvasPoint, Vector2& screen) const;
    /// Matrix from this root canvas's local space to screen pixels; false as for CanvasToScreen.
    bool CanvasToScreenMatrix(Matrix4x4& out) const;

    /// Runs the UI layout pass now (layouts, rectangles, draw order, meshes of dirty graphics).
    static void ForceUpdateCanvases();

    /// Enabled canvases on active objects, in the order they were enabled.
    static const std::vector<Ref<Canvas>>& EnabledCanvases();

    /// Joins the enabled canvases (drawn from the next layout pass) and makes sure the UI hooks run.
    void OnEnable() override;
    /// Leaves the enabled canvases: nothing under it is drawn or hit from the next pass.
    void OnDisable() override;
    /// renderMode, worldCamera, planeDistance, sortingOrder, scaleFactor, referencePixelsPerUnit.
    void Fields(FieldVisitor& v) override;

private:
    friend class UILayout;
    RenderMode _renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> _worldCamera;
    float _planeDistance = 100;
    int _sortingOrder = 0;
    float _scaleFactor = 1;
    float _referencePixelsPerUnit = 100;
    uint64_t _enableSeq = 0;
};

}  // namespace platform
