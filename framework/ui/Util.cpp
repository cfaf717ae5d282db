/*
 * Does the size and position arithmetic for screens. The static helpers work at once on what they
 * are given, using the manager's canvas where a canvas is needed. ScrollAutoScle fits grid cells
 * once, in Start. AutoResize measures the camera distance in Start, then follows size changes in
 * Update, where both of its modes share _lastWidth and _lastHeight as the last applied size.
 */
#include "ui/Util.h"

#include <cmath>
#include <string>

#include "assets/Resources.h"
#include "base/Log.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/GridLayoutGroup.h"
#include "render/Camera.h"
#include "render/Sprite.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "scene/Transform.h"
#include "ui/UIManager.h"

using namespace platform;

Vector2 Util::ObjToUIPosition(Vector3 position) {
    Camera* camera = Camera::main();
    Ref<UIManager> ma = SingleMonoObj<UIManager>::Ins();
    RectTransform* parent = ma ? ma->CanvasParent() : nullptr;
    if (!camera || !parent) return {};
    const Vector3 s = camera->WorldToScreenPoint(position);
    const float w = float(Screen::width()), h = float(Screen::height());
    const Vector2 size = parent->sizeDelta();
    // Moves the origin to the screen centre and scales to canvas units. On a 1000 x 500 screen
    // with a 1920 x 1080 canvas, the pixel (750, 125) gives (480, -270).
    return {(s.x - w * 0.5f) / w * size.x, (s.y - h * 0.5f) / h * size.y};
}

void Util::RatioScaleSize(RectTransform* target, Sprite* sprite, float edgeDic) {
    if (sprite) RatioScaleSize(target, Vector2{sprite->rect().width, sprite->rect().height}, edgeDic);
}

void Util::RatioScaleSize(RectTransform* target, Vector2 spriteSize, float edgeDic) {
    if (!target) return;
    auto* parent = dynamic_cast<RectTransform*>(target->parent());
    if (!parent) return;
    // With anchors on the parent's corners, the offsets set below are plain distances from its
    // edges.
    target->SetAnchorMin({0, 0});
    target->SetAnchorMax({1, 1});
    const Rect pr = parent->rect();
    const float W = pr.width, H = pr.height;
    const float sw = spriteSize.x, sh = spriteSize.y;
    if (sw <= 0 || sh <= 0) return;  // no proportions to keep
    // Picks the side that is fitted to the parent; a square sprite goes by width. Parent 1000 x
    // 500, sprite 200 x 100 and edgeDic 20 go by height: k = 480 / 100 = 4.8, the size is 960 x
    // 480, and the offsets are (20, 10) and (-20, -10). The other side follows from the
    // proportions alone and may exceed the parent.
    const bool byHeight = W > H ? (sh < sw) : (sh > sw);
    const float k = byHeight ? (H - edgeDic) / sh : (W - edgeDic) / sw;
    const float dx = W - sw * k, dy = H - sh * k;
    target->SetOffsetMin({0.5f * dx, 0.5f * dy});
    target->SetOffsetMax({-0.5f * dx, -0.5f * dy});
}

Sprite* Util::LoadSprite(const std::string& path) { return Resources::Load<Sprite>(path); }

void ScrollAutoScle::Start() {
    if (!group) group = platform::Ref(gameObject().GetComponent<GridLayoutGroup>());
    if (!group) {
        Log::Error(gameObject().name() + ": 缺少 " + std::string("GridLayoutGroup") + " 组件");
        return;
    }
    auto* rt = dynamic_cast<RectTransform*>(&transform());
    if (!rt) return;
    const float Wd = rt->rect().width - rt->offsetMin().x;
    const Vector2 spacing = group->spacing();
    const Vector2 cell = group->cellSize();
    if (cell.x <= 0 || row <= 0) return;
    // Cell width at which row columns and the gaps between them fill Wd exactly. Wd 620, spacing
    // 10 and row 3 give (620 - 20) / 3 = 200.
    const float a = (Wd - spacing.x * float(row - 1)) / float(row);
    float f;
    // Cells too wide for row columns shrink: 250 x 100 with a = 200 gives f = 0.8, so 200 x 80.
    // Otherwise the column count is chosen anew: width 100 gives 620 / 110 = 5.6, rounded to 6
    // columns of (620 - 50) / 6 = 95, so f = 0.95.
    if (cell.x > a) {
        f = a / cell.x;
    } else {
        const int c = int(std::nearbyint(Wd / (spacing.x + cell.x)));  // halves to even
        // Narrower than half a cell: no column count fits; the cells are left as they are.
        if (c < 1) return;
        row = c;
        f = ((Wd - spacing.x * float(c - 1)) / float(c)) / cell.x;
    }
    group->SetCellSize({cell.x * f, cell.y * f});
}

void ScrollAutoScle::Fields(FieldVisitor& v) {
    v("row", row);
    v("group", group);
}

void AutoResize::Start() {
    if (!canvas) return;
    canvasSize = platform::Ref(dynamic_cast<RectTransform*>(&canvas->transform()));
    scaler = platform::Ref(canvas->gameObject().GetComponent<CanvasScaler>());
    if (!cam) return;
    const Vector3 camPos = cam->transform().position();
    const Vector3 fwd = cam->transform().forward();
    const Vector3 rel = canvas->transform().position() - camPos;
    // Keeps the canvas's depth but centres it on the camera's axis: with the camera at the origin
    // looking along z, (3, 2, 10) becomes (0, 0, 10) and planeDistance is 10.
    const float along = Vector3::Dot(rel, fwd);
    canvas->transform().SetPosition(camPos + fwd * along);
    const float d = (canvas->transform().position() - camPos).magnitude();
    planeDistance = d;
    // CanvasSize multiplies by planeDistance again, so the distance cancels out: a 45 degree field
    // of view gives a height of about 1920 at any d above 0. The test avoids a division by zero
    // and leaves the ratio at 1.
    if (d > 0) heightRatio = 1920.0f / (2 * d * 0.41421357f);
}

void AutoResize::Update() {
    const float sw = float(Screen::width()), sh = float(Screen::height());
    if (_lastWidth == sw && _lastHeight == sh) return;
    if (!canvas) return;
    // A canvas that is not an overlay takes its size from the camera's view instead of the screen.
    if (canvas->renderMode() != RenderMode::ScreenSpaceOverlay) {
        CanvasSize();
        return;
    }
    _lastWidth = sw;
    _lastHeight = sh;
    // Narrow screens are scaled up in proportion: 720 x 1280 becomes 1080 x 1920.
    if (sw < 1080 && sw > 0) {
        _lastHeight = sh * 1080 / sw;
        _lastWidth = 1080;
    }
    if (scaler) scaler->SetReferenceResolution({_lastWidth, _lastHeight});
}

// Needs canvasSize from Start. An orthographic size is half the visible height, so size 5 with
// aspect 0.5 gives a height of 10 and a width of 5. The rectangle is written only when a value
// changed.
void AutoResize::CanvasSize() {
    if (!cam || !canvasSize) return;
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;
    const float h = cam->orthographic()
                        ? 2 * cam->orthographicSize()
                        : 2 * planeDistance * std::tan(cam->fieldOfView() * 0.5f * kDegToRad) * heightRatio;
    const float w = h * cam->aspect();
    if (w != _lastWidth || h != _lastHeight) {
        _lastWidth = w;
        _lastHeight = h;
        canvasSize->SetSizeDelta({w, h});
    }
}

// Visits just the two references; sizes and ratio are worked out at run time.
void AutoResize::Fields(FieldVisitor& v) {
    v("cam", cam);
    v("canvas", canvas);
}
