#pragma once
// Textures: RGBA8 images decoded from PNG files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Resources.h"
#include "math/Color.h"

namespace platform {

class Texture : public Asset {
public:
    /// Width in pixels.
    int width() const { return _width; }
    /// Height in pixels.
    int height() const { return _height; }
    /// RGBA8 pixels, 4 bytes each, rows from the bottom up (row 0 is the bottom edge, matching sprite
    /// rectangles whose origin is the bottom-left corner).
    const std::vector<uint8_t>& pixels() const { return _pixels; }
    /// The pixel at column x, row y counted from the bottom; transparent black outside the image.
    Color32 GetPixel(int x, int y) const;

    /// Largest accepted width or height; larger images are refused before any pixel is decoded.
    static constexpr int kMaxSize = 8192;

    /// Decodes a PNG file held in memory. Throws std::runtime_error naming what is wrong.
    static std::unique_ptr<Texture> FromPng(std::string_view bytes, const std::string& name);

private:
    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
};

}  // namespace platform
