// WAV files: any bytes decoded as a sound clip.
#include <stdexcept>

#include "FuzzSupport.h"
#include "sound/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto clip = platform::AudioClip::FromWav(fuzzsupport::Text(data, size), "input");
        if (clip) {
            (void)clip->length();
            // The samples are decoded at their first use.
            fuzzsupport::Require(
                clip->data().size() == std::size_t(clip->samples()) * std::size_t(clip->channels()),
                "a clip holds its samples");
        }
    } catch (const std::exception&) {
        // A file the decoder refuses: the loaders log it.
    }
    return 0;
}
