// PNG files: any bytes decoded as a texture.
#include <stdexcept>

#include "FuzzSupport.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto tex = platform::Texture::FromPng(fuzzsupport::Text(data, size), "input");
        if (tex) fuzzsupport::Require(tex->width() > 0 && tex->height() > 0, "a decoded texture has pixels");
    } catch (const std::exception&) {
        // A file the decoder refuses: the loaders log it.
    }
    return 0;
}
