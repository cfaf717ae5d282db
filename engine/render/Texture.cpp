#include "render/Texture.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/Log.h"

namespace platform {
namespace {

std::string Reason() {
    const char* r = stbi_failure_reason();
    return r ? r : "cannot decode";
}

}  // namespace

const std::vector<uint8_t>& Texture::pixels() const {
    if (!_encoded.empty()) Decode();
    return _pixels;
}

Color32 Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return {};
    const uint8_t* p = &pixels()[(std::size_t(y) * std::size_t(_width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::unique_ptr<Texture> Texture::FromPng(std::string_view bytes, const std::string& name) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        throw std::runtime_error("PNG: not a PNG file (no PNG signature)");
    if (bytes.size() > std::size_t(INT_MAX)) throw std::runtime_error("PNG: file too large");
    // Every chunk must lie inside the file: the decoder sizes its buffers from the declared chunk
    // lengths before it reads them, so a few bytes that declare a 2 GiB chunk would allocate 2 GiB.
    // (What is too short to hold a chunk's length and type is left to the decoder to refuse.) A
    // whole file has its image data and ends in IEND: so a file cut short is refused here, at its
    // load, not when it is first drawn.
    bool end = false, image = false;
    for (std::size_t at = sizeof kSignature; bytes.size() - at >= 8;) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t length =
            (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
        const std::string type(bytes.data() + at + 4, 4);
        if (bytes.size() - at < 12 || length > bytes.size() - at - 12)
            throw std::runtime_error("PNG: chunk '" + type + "' at byte " + std::to_string(at) +
                                     " runs past the end of the file");
        at += 12 + length;
        image = image || type == "IDAT";
        if (type == "IEND") {
            end = true;
            break;
        }
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = int(bytes.size());
    int w = 0, h = 0, comp = 0;
    // The header alone, so an absurd size is refused before the decoder allocates for it.
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) throw std::runtime_error("PNG: " + Reason());
    if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize)
        throw std::runtime_error("PNG: image size " + std::to_string(w) + "x" + std::to_string(h) +
                                 " is outside 1.." + std::to_string(kMaxSize));
    if (!image) throw std::runtime_error("PNG: no image data (no IDAT chunk)");
    if (!end) throw std::runtime_error("PNG: the file is cut short (no IEND chunk)");
    auto tex = std::make_unique<Texture>();
    tex->SetName(name);
    tex->_width = w;
    tex->_height = h;
    tex->_encoded.assign(bytes.data(), bytes.size());
    return tex;
}

void Texture::Decode() const {
    std::string file = std::move(_encoded);
    _encoded.clear();
    const std::size_t row = std::size_t(_width) * 4;
    _pixels.assign(row * std::size_t(_height), 0);
    int w = 0, h = 0, comp = 0;
    stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), &w,
                                          &h, &comp, 4);
    std::string error;
    if (!rgba)
        error = "PNG: " + Reason();
    else if (w != _width || h != _height)
        error = "PNG: the image is " + std::to_string(w) + "x" + std::to_string(h) + ", its header said " +
                std::to_string(_width) + "x" + std::to_string(_height);
    if (!error.empty()) {
        Log::Error("Texture '" + (path().empty() ? name() : path()) + "': cannot decode its pixels (" +
                   error + "); it is drawn transparent");
    } else {
        // The file stores the top row first; rows are kept bottom-up.
        for (int y = 0; y < h; ++y)
            std::memcpy(&_pixels[std::size_t(h - 1 - y) * row], rgba + std::size_t(y) * row, row);
    }
    stbi_image_free(rgba);
}

}  // namespace platform
