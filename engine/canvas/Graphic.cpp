/*
 * Turns a UI element's rectangle and colour into a mesh, and finds the canvas the element belongs
 * to. SetColor only raises the dirty flag; RebuildFor clears it, stores the rect that
 * OnPopulateMesh then reads, and fills the mesh through one shared vertex buffer. canvasRect
 * relates the rectangle to the root of the nearest canvas.
 */
#include "canvas/Graphic.h"

#include <algorithm>

#include "base/Log.h"
#include "canvas/Canvas.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

namespace platform {

void Graphic::SetColor(Color c) {
    if (c == _color) return;
    _color = c;
    SetVerticesDirty();
}

RectTransform& Graphic::rectTransform() const {
    if (auto* rt = dynamic_cast<RectTransform*>(&transform())) return *rt;
    throw MissingReferenceError("Graphic on '" + name() + "' needs a RectTransform");
}

Canvas* Graphic::canvas() const {
    // The search starts at the object itself and passes over destroyed or disabled canvases, so
    // one further up can still be found.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (auto& c : t->gameObject().Components())
            if (auto* cv = dynamic_cast<Canvas*>(c); cv && !cv->IsDestroyed() && cv->enabled()) return cv;
    return nullptr;
}

Rect Graphic::canvasRect() const {
    const RectTransform& rt = rectTransform();
    Canvas* c = canvas();
    if (!c) return rt.rect();
    Canvas* root = c->rootCanvas();
    Matrix4x4 m = root->transform().worldToLocalMatrix() * rt.localToWorldMatrix();
    Vector3 corners[4];
    rt.GetLocalCorners(corners);
    // Inverted bounds, so the first corner replaces both; all four corners are tested because a
    // rotation can make any of them the outermost.
    Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (auto& p : corners) {
        Vector3 q = m.MultiplyPoint3x4(p);
        lo = Vector2::Min(lo, q.xy());
        hi = Vector2::Max(hi, q.xy());
    }
    return Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
}

void Graphic::Rebuild() { RebuildFor(rectTransform().rect()); }

void Graphic::RebuildFor(const Rect& rect) {
    static VertexHelper vh;  // main thread only; reused so a rebuild of the same size allocates nothing
    vh.Clear();
    _meshRect = rect;
    _meshDimensions = rectTransform().dimensionsVersion();
    // Cleared before the callback, so a SetVerticesDirty call made inside OnPopulateMesh is kept.
    _verticesDirty = false;
    ++_rebuildCount;
    // A throw can leave some vertices behind; clearing them avoids a partial mesh.
    if (!Engine::Guard("OnPopulateMesh", this, [&] { OnPopulateMesh(vh); })) vh.Clear();
    vh.FillMesh(_mesh);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const Rect r = _meshRect;
    const Color32 c(_color);
    vh.AddVert({r.xMin(), r.yMin(), 0}, c, {0, 0, 0, 0});
    vh.AddVert({r.xMin(), r.yMax(), 0}, c, {0, 1, 0, 0});
    vh.AddVert({r.xMax(), r.yMax(), 0}, c, {1, 1, 0, 0});
    vh.AddVert({r.xMax(), r.yMin(), 0}, c, {1, 0, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Graphic::Fields(FieldVisitor& v) {
    v("color", _color);
    v("raycastTarget", _raycastTarget);
}

}  // namespace platform
