// PNG files: any bytes decoded as a texture.
#include <stdexcept>

#include "FuzzSupport.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto tex = platform::Texture::FromPng(fuzzsupport::Text(data, size), "input");
        if (tex) {
            fuzzsupport::Require(tex->width() > 0 && tex->height() > 0, "a decoded texture has pixels");
            // The pixels are decoded at their first use; an undecodable image is logged and transparent.
            fuzzsupport::Require(
                tex->pixels().size() == std::size_t(tex->width()) * std::size_t(tex->height()) * 4,
                "a texture holds its header's pixels");
        }
    } catch (const std::exception&) {
        // A file the decoder refuses: the loaders log it.
    }
    return 0;
}
