#include "assets/BuiltinLoaders.h"

#include "sound/AudioClip.h"
#include "render/Sprite.h"

namespace platform {

void RegisterBuiltinLoaders() {
    RegisterAudioClipLoader();
    RegisterSpriteSheetLoader();
}

}  // namespace platform
