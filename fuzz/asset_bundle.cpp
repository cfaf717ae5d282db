// Asset bundle files: the input read as a bundle file as it is, and its pieces packed as the
// entries of a well-formed bundle (so the entry decoders see the bytes past the checksum).
#include <vector>

#include "FuzzComponents.h"
#include "FuzzSupport.h"
#include "assets/AssetBundle.h"

namespace {

void LoadEverything(const std::string& file) {
    if (platform::AssetBundle* bundle = platform::AssetBundle::LoadFromFile(file)) {
        for (platform::Object* asset : bundle->LoadAllAssets(platform::RefTypeFor<platform::Object>()))
            (void)asset->name();
        bundle->Unload(true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::FreshApplication();
    fuzzsupport::RegisterFuzzComponents();
    const std::string_view text = fuzzsupport::Text(data, size);
    fuzzsupport::WriteContent("raw.bundle", text);
    LoadEverything((fuzzsupport::ContentRoot() / "raw.bundle").string());

    // Entries separated by NUL bytes; each one's first byte picks its kind.
    static const char* const kinds[] = {".json", ".txt", ".wav", ".png", ".csv"};
    std::vector<platform::AssetBundleEntry> entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\0') {
            std::string_view piece = text.substr(start, i - start);
            start = i + 1;
            if (piece.empty()) continue;
            const char* kind = kinds[static_cast<unsigned char>(piece[0]) % 5];
            entries.push_back({"entry" + std::to_string(entries.size()), kind, std::string(piece.substr(1))});
        }
    std::string error;
    const std::string packed = (fuzzsupport::ContentRoot() / "packed.bundle").string();
    if (platform::AssetBundle::WriteFile(packed, "packed", entries, &error)) LoadEverything(packed);
    return 0;
}
