#pragma once
// Layout arithmetic for screens: world points to canvas positions, sprite-proportioned rectangles,
// grids whose columns fill their width, and canvases that follow their camera or the screen.
#include <string>

#include "math/Vector.h"
#include "scene/Behaviour.h"
#include "scene/Object.h"

namespace platform {
class Camera;
class Canvas;
class CanvasScaler;
class GridLayoutGroup;
class RectTransform;
class Sprite;
}  // namespace platform

class Util {
public:
    Util() = default;
    /// `position` (world) as canvas units from the centre of the screen manager's canvas, through
    /// the main camera; (0, 0) without a main camera or a manager canvas.
    static platform::Vector2 ObjToUIPosition(platform::Vector3 position);
    /// Anchors `target` to its parent's whole rectangle and sizes it, centred, to the sprite's
    /// proportions with the deciding side `edgeDic` units shorter than the parent's.
    static void RatioScaleSize(platform::RectTransform* target, platform::Sprite* sprite, float edgeDic);
    /// The same for a sprite rectangle of `spriteSize` (width, height).
    static void RatioScaleSize(platform::RectTransform* target, platform::Vector2 spriteSize, float edgeDic);
    /// The built-in resource at `path` as a sprite, or nullptr.
    static platform::Sprite* LoadSprite(const std::string& path);
};

/// Before its first frame, scales the cells of a grid so that a whole number of columns fills its width.
class ScrollAutoScle : public platform::Behaviour {
public:
    /// Wanted number of columns; rewritten when the cells are not too wide for it.
    int row = 3;
    /// The grid; the one on this object when not set.
    platform::Ref<platform::GridLayoutGroup> group;

    void Start() override;
    void Fields(platform::FieldVisitor& v) override;
};

/// Keeps a canvas sized to its camera's view, or an overlay canvas's reference resolution in step
/// with the screen (at least 1080 wide).
class AutoResize : public platform::Behaviour {
public:
    platform::Ref<platform::Camera> cam;
    platform::Ref<platform::Canvas> canvas;

    void Start() override;
    void Update() override;
    /// Sizes the canvas rectangle to the camera's visible width and height.
    void CanvasSize();
    void Fields(platform::FieldVisitor& v) override;

private:
    float heightRatio = 1;
    float planeDistance = 0;
    platform::Ref<platform::RectTransform> canvasSize;
    platform::Ref<platform::CanvasScaler> scaler;
    float _lastWidth = 0, _lastHeight = 0;
};
