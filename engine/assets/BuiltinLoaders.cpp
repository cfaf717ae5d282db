/*
 * Calls the audio clip and sprite sheet registrations, in that order.
 */
#include "assets/BuiltinLoaders.h"

#include "render/Sprite.h"
#include "sound/AudioClip.h"

namespace platform {

void RegisterBuiltinLoaders() {
    RegisterAudioClipLoader();
    RegisterSpriteSheetLoader();
}

}  // namespace platform
