// Sprite-sheet files: any bytes as the JSON next to a real sheet's picture.
#include <filesystem>

#include "FuzzSupport.h"
#include "render/Sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::FreshApplication();
    const std::filesystem::path png = fuzzsupport::ContentRoot() / "Sheets/input.png";
    // Copied only when absent, because copy_file reports an error for a target that exists; after
    // that only the JSON is rewritten.
    if (!std::filesystem::exists(png)) {
        std::filesystem::create_directories(png.parent_path());
        std::filesystem::copy_file(
            std::filesystem::path(FISTWAVE_CONTENT_DIR) / "TexturePacker/Skin/skin.png", png);
    }
    // Written before the load and under the picture's base name, since LoadAll is given just
    // "Sheets/input". An input that yields no sprites passes.
    fuzzsupport::WriteContent("Sheets/input.json", fuzzsupport::Text(data, size));
    for (platform::Sprite* sprite : platform::Resources::LoadAll<platform::Sprite>("Sheets/input"))
        fuzzsupport::Require(sprite->rect().width > 0 && sprite->rect().height > 0, "a sprite has an area");
    return 0;
}
