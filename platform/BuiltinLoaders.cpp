/*
 * Registers the audio-clip and sprite-sheet loaders in one call.
 */
#include "platform/BuiltinLoaders.h"

#include "platform/AudioClip.h"
#include "platform/Sprite.h"

namespace platform {

void RegisterBuiltinLoaders() {
    RegisterAudioClipLoader();
    RegisterSpriteSheetLoader();
}

}  // namespace platform
