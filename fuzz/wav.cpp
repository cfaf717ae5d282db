// WAV files: any bytes decoded as a sound clip.
#include <stdexcept>

#include "FuzzSupport.h"
#include "sound/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto clip = platform::AudioClip::FromWav(fuzzsupport::Text(data, size), "input");
        if (clip) (void)clip->length();
    } catch (const std::exception&) {
        // A file the decoder refuses: the loaders log it.
    }
    return 0;
}
