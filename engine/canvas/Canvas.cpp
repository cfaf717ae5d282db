/*
 * Tracks the enabled canvases in one shared list, finds the root of nested ones and maps canvas
 * points to screen pixels. Enabling and disabling maintain the list, and enabling also makes sure
 * the layout hooks exist. The mapping is pure scale and offset for screen-space canvases, while a
 * world canvas goes through a camera.
 */
#include "canvas/Canvas.h"

#include <algorithm>

#include "base/StaticReset.h"
#include "canvas/UILayout.h"
#include "render/Camera.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace platform {
namespace {

struct CanvasState {
    std::vector<Ref<Canvas>> enabled;  // handles: an application reset deletes objects silently
    uint64_t seq = 0;
};

CanvasState& State() {
    static CanvasState s;
    // Being a function static, the hook is created once, on first use. It empties the list but
    // leaves `seq` running, so later enable numbers stay higher than earlier ones.
    static ResetHook reset([] { s.enabled.clear(); });
    return s;
}

}  // namespace

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        for (auto& c : t->gameObject().Components())
            if (auto* cv = dynamic_cast<Canvas*>(c); cv && !cv->IsDestroyed() && cv->enabled()) return false;
    return true;
}

// The walk does not stop at the first match: each enabled canvas further up overwrites the last,
// leaving the topmost.
Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (const Transform* t = transform().parent(); t; t = t->parent())
        for (auto& c : t->gameObject().Components())
            if (auto* cv = dynamic_cast<Canvas*>(c); cv && !cv->IsDestroyed() && cv->enabled()) root = cv;
    return root;
}

RectTransform& Canvas::rectTransform() const {
    if (auto* rt = dynamic_cast<RectTransform*>(&transform())) return *rt;
    throw MissingReferenceError("Canvas on '" + name() + "' needs a RectTransform");
}

bool Canvas::CanvasToScreenMatrix(Matrix4x4& out) const {
    if (_renderMode != RenderMode::WorldSpace) {
        // The local origin lands at the screen centre. On a 1280 x 720 screen with scale 2, point
        // (10, 5) maps to (640 + 20, 360 + 10) = (660, 370).
        const float s = _scaleFactor > 0 ? _scaleFactor : 1.0f;
        out = Matrix4x4::Translate({Screen::width() * 0.5f, Screen::height() * 0.5f, 0}) *
              Matrix4x4::Scale({s, s, s});
        return true;
    }
    const Camera* cam = _worldCamera.TryGet();
    if (!cam) cam = Camera::main();
    if (!cam) return false;
    // Viewport × projection × view: clip space to the camera's pixel rectangle.
    const Rect r = cam->pixelRect();
    const Matrix4x4 viewport = Matrix4x4::Translate({r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0}) *
                               Matrix4x4::Scale({r.width * 0.5f, r.height * 0.5f, 1});
    // Applied right to left: local to world, to camera, to clip, to pixels. The viewport step
    // sends clip x -1 to the rectangle's left edge and +1 to its right edge.
    out = viewport * cam->projectionMatrix() * cam->worldToCameraMatrix() * transform().localToWorldMatrix();
    return true;
}

bool Canvas::CanvasToScreen(Vector3 p, Vector2& screen) const {
    Matrix4x4 m;
    if (!CanvasToScreenMatrix(m)) return false;
    screen = m.MultiplyPoint(p).xy();
    return true;
}

void Canvas::ForceUpdateCanvases() { UILayout::Update(true); }

const std::vector<Ref<Canvas>>& Canvas::EnabledCanvases() { return State().enabled; }

void Canvas::OnEnable() {
    auto& s = State();
    _enableSeq = ++s.seq;
    // Removing this canvas before appending keeps it listed once and moves it to the end. Dead
    // handles are dropped in the same pass.
    std::erase_if(s.enabled, [this](const Ref<Canvas>& c) { return !c || c.TryGet() == this; });
    s.enabled.emplace_back(this);
    UILayout::EnsureHooks();
}

void Canvas::OnDisable() {
    std::erase_if(State().enabled, [this](const Ref<Canvas>& c) { return !c || c.TryGet() == this; });
}

void Canvas::Fields(FieldVisitor& v) {
    v("renderMode", _renderMode);
    v("worldCamera", _worldCamera);
    v("planeDistance", _planeDistance);
    v("sortingOrder", _sortingOrder);
    v("scaleFactor", _scaleFactor);
    v("referencePixelsPerUnit", _referencePixelsPerUnit);
}

}  // namespace platform
