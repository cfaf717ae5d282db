/*
 * Builds a single quad for a sprite, or for a plain rectangle when there is none. OnPopulateMesh
 * works in a fixed order: find the sprite's part of the texture, fit the rect to the sprite's
 * proportions, cut both down to the fill fraction, then emit the vertices. The setters store a
 * value and mark the mesh dirty, leaving the work to the next rebuild.
 */
#include "canvas/Image.h"

#include "canvas/Canvas.h"
#include "scene/SceneObject.h"

namespace platform {

void Image::SetSprite(Ref<Sprite> s) {
    _sprite = s;
    SetVerticesDirty();
}

void Image::SetType(ImageType t) {
    _type = t;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod m) {
    _fillMethod = m;
    SetVerticesDirty();
}

void Image::SetFillOrigin(int o) {
    _fillOrigin = o;
    SetVerticesDirty();
}

void Image::SetFillAmount(float f) {
    f = Mathf::Clamp01(f);
    // Compared after clamping, so setting 1.5 on a full image causes no rebuild.
    if (f == _fillAmount) return;
    _fillAmount = f;
    SetVerticesDirty();
}

void Image::SetPreserveAspect(bool on) {
    _preserveAspect = on;
    SetVerticesDirty();
}

Texture* Image::mainTexture() const {
    Sprite* s = _sprite.TryGet();
    return s ? s->texture().TryGet() : nullptr;
}

void Image::SetNativeSize() {
    Sprite* s = _sprite.TryGet();
    if (!s) return;
    float canvasPpu = 100;
    if (Canvas* c = canvas()) canvasPpu = c->referencePixelsPerUnit();
    // Sprite pixels per canvas unit: a sprite at 200 pixels per unit on a canvas at 100 gives 2,
    // so 64 pixels become 32 units.
    const float ppu = canvasPpu > 0 ? s->pixelsPerUnit() / canvasPpu : 1.0f;
    RectTransform& rt = rectTransform();
    // The anchors must coincide for the size delta to be the size itself; with stretched anchors
    // it would be added to the parent's share.
    rt.SetAnchorMax(rt.anchorMin());
    rt.SetSizeDelta({s->rect().width / ppu, s->rect().height / ppu});
    SetVerticesDirty();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    Rect r = meshRect();
    Vector4 uv{0, 0, 1, 1};  // xMin, yMin, xMax, yMax in texture space
    Sprite* s = _sprite.TryGet();
    if (s) {
        if (Texture* tex = s->texture().TryGet(); tex && tex->width() > 0 && tex->height() > 0) {
            const Rect sr = s->rect();
            uv = {sr.xMin() / tex->width(), sr.yMin() / tex->height(), sr.xMax() / tex->width(),
                  sr.yMax() / tex->height()};
        }
        if (_preserveAspect && s->rect().height > 0 && r.height != 0) {
            const float spriteAspect = s->rect().width / s->rect().height;
            const float rectAspect = r.width / r.height;
            const Vector2 c = r.center();
            // Shrinks the side that is too long: a square sprite in a 200 by 100 rect gets width
            // 100. The centre was saved first because resizing moves it.
            if (spriteAspect > rectAspect)
                r.height = r.width / spriteAspect;
            else
                r.width = r.height * spriteAspect;
            r.SetCenter(c);
        }
    }
    if (_type == ImageType::Filled) {
        const float f = fillAmount();
        // Returns with no vertices, so the mesh is empty.
        if (f <= 0) return;
        if (_fillMethod == FillMethod::Horizontal) {
            // Rect and texture range are cut by the same fraction, so the sprite is cropped, not
            // squeezed. At 0.25 a 200 wide rect keeps 50; with origin 1 its left edge moves to 50
            // short of the right edge, which is why xMax is read before the width changes.
            const float w = r.width * f, du = (uv.z - uv.x) * f;
            if (_fillOrigin == 1)
                r.x = r.xMax() - w, uv.x = uv.z - du;
            else
                uv.z = uv.x + du;
            r.width = w;
        } else {
            const float h = r.height * f, dv = (uv.w - uv.y) * f;
            if (_fillOrigin == 1)
                r.y = r.yMax() - h, uv.y = uv.w - dv;
            else
                uv.w = uv.y + dv;
            r.height = h;
        }
    }
    const Color32 c(color());
    vh.AddVert({r.xMin(), r.yMin(), 0}, c, {uv.x, uv.y, 0, 0});
    vh.AddVert({r.xMin(), r.yMax(), 0}, c, {uv.x, uv.w, 0, 0});
    vh.AddVert({r.xMax(), r.yMax(), 0}, c, {uv.z, uv.w, 0, 0});
    vh.AddVert({r.xMax(), r.yMin(), 0}, c, {uv.z, uv.y, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Image::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("sprite", _sprite);
    v("type", _type);
    v("fillMethod", _fillMethod);
    v("fillOrigin", _fillOrigin);
    v("fillAmount", _fillAmount);
    v("preserveAspect", _preserveAspect);
}

}  // namespace platform
