#pragma once
// A graphic that shows a sprite (or a plain rectangle in its colour without one), whole or filled
// up to a fraction along one axis.
#include "canvas/EnumJson.h"
#include "canvas/Graphic.h"
#include "render/Sprite.h"

namespace platform {

/// Simple stretches the sprite over the rect; Filled shows the fraction fillAmount of it.
enum class ImageType { Simple, Filled };
PLATFORM_UI_ENUM_JSON(ImageType, "image type", "Simple", "Filled")

/// The axis a Filled image grows along.
enum class FillMethod { Horizontal, Vertical };
PLATFORM_UI_ENUM_JSON(FillMethod, "fill method", "Horizontal", "Vertical")

class Image : public Graphic {
public:
    using Type = ImageType;

    Ref<Sprite> sprite() const { return _sprite; }
    /// Sets the sprite; the mesh is rebuilt (new texture coordinates).
    void SetSprite(Ref<Sprite> s);
    ImageType type() const { return _type; }
    void SetType(ImageType t);
    FillMethod fillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m);
    /// 0: fill from the left (Horizontal) or the bottom (Vertical); 1: from the right or the top.
    int fillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int o);
    /// Shown fraction 0..1 of a Filled image (values outside are clamped).
    float fillAmount() const { return Mathf::Clamp01(_fillAmount); }
    void SetFillAmount(float f);
    /// True: the sprite keeps its proportions, centred in the rect.
    bool preserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool on);

    /// Sizes the rect to the sprite's pixel size (converted by the canvas's reference pixels per
    /// unit), with both anchors at the lower anchor. Nothing without a sprite.
    void SetNativeSize();

    /// The sprite's texture, or nullptr without a sprite.
    Texture* mainTexture() const override;
    /// The Graphic fields, sprite, type, fillMethod, fillOrigin, fillAmount, preserveAspect.
    void Fields(FieldVisitor& v) override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<Sprite> _sprite;
    ImageType _type = ImageType::Simple;
    FillMethod _fillMethod = FillMethod::Horizontal;
    int _fillOrigin = 0;
    float _fillAmount = 1;
    bool _preserveAspect = false;
};

}  // namespace platform
