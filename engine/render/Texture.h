#pragma once
// Textures: RGBA8 images decoded from PNG files.
//
// Loading checks the file's header and chunk layout (a file cut short, or without image data, is
// refused then) and keeps the encoded bytes; the pixels are decoded the first time they are asked
// for, so a run that never draws (headless) never decodes an image. Image data that cannot be
// decoded is an error logged at that first use; the pixels then read as transparent black.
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
    /// Width in pixels (from the file's header).
    int width() const { return _width; }
    /// Height in pixels (from the file's header).
    int height() const { return _height; }
    /// RGBA8 pixels, 4 bytes each, rows from the bottom up (row 0 is the bottom edge, matching sprite
    /// rectangles whose origin is the bottom-left corner); width() * height() * 4 bytes. Decoded
    /// at the first call (see the file comment).
    const std::vector<uint8_t>& pixels() const;
    /// The pixel at column x, row y counted from the bottom; transparent black outside the image.
    Color32 GetPixel(int x, int y) const;
    /// Whether the pixels have been decoded (or found undecodable) yet.
    bool decoded() const { return _encoded.empty(); }

    /// Largest accepted width or height; larger images are refused before any pixel is decoded.
    static constexpr int kMaxSize = 8192;

    /// A PNG file held in memory, its header and chunks checked and its bytes kept for the pixels.
    /// Throws std::runtime_error naming what is wrong with the signature, the chunks or the header.
    static std::unique_ptr<Texture> FromPng(std::string_view bytes, const std::string& name);

private:
    void Decode() const;

    int _width = 0;
    int _height = 0;
    mutable std::string _encoded;  // the PNG file until its pixels are decoded
    mutable std::vector<uint8_t> _pixels;
};

}  // namespace platform
