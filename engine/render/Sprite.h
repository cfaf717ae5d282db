#pragma once
// Sprites: named rectangles of a texture, and the sprite sheet loader of the built-in resources.
//
// Sprite sheet files: "<path>.png" holds the texture; an optional sidecar "<path>.json" names the
// sprites cut from it:
//
//   {"sprites": [
//     {"name": "Skin_Blue", "rect": [x, y, width, height], "pivot": [0.5, 0.5], "pixelsPerUnit": 100},
//     ...
//   ]}
//
// "rect" is in pixels with its origin at the texture's bottom-left corner and must lie inside the
// texture with a positive size; "pivot" (optional, default [0.5, 0.5]) is relative to the rectangle,
// 0..1 from its bottom-left corner; "pixelsPerUnit" is optional (default 100). Loading "<path>"
// gives the texture first, then the sprites in file order. A corrupt PNG or a malformed sidecar is an
// error for the whole sheet (no texture, no sprites), reported with a message.
#include <string>

#include "assets/Resources.h"
#include "math/Rect.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace platform {

class Sprite : public Asset {
public:
    /// The texture the sprite is cut from (reads null once the texture is unloaded).
    Ref<Texture> texture() const { return _texture; }
    /// Pixels of the texture, origin at its bottom-left corner.
    const Rect& rect() const { return _rect; }
    /// Pivot in pixels from the rectangle's bottom-left corner.
    Vector2 pivot() const { return {_normalizedPivot.x * _rect.width, _normalizedPivot.y * _rect.height}; }
    /// Pivot relative to the rectangle, 0..1 from its bottom-left corner.
    Vector2 normalizedPivot() const { return _normalizedPivot; }
    /// Texture pixels per world unit.
    float pixelsPerUnit() const { return _pixelsPerUnit; }
    /// Size in world units: rect size / pixelsPerUnit.
    Vector2 size() const { return {_rect.width / _pixelsPerUnit, _rect.height / _pixelsPerUnit}; }

    /// A sprite over `rect` of `texture`; throws std::invalid_argument when the rectangle is empty or
    /// leaves the texture, or pixelsPerUnit is not positive.
    Sprite(std::string name, Texture& texture, Rect rect, Vector2 normalizedPivot = {0.5f, 0.5f},
           float pixelsPerUnit = 100.0f);

private:
    Ref<Texture> _texture;
    Rect _rect;
    Vector2 _normalizedPivot;
    float _pixelsPerUnit;
};

/// Registers the ".png" sprite sheet loader with the built-in resources; later calls do nothing.
void RegisterSpriteSheetLoader();

}  // namespace platform
