#include "device/Haptics.h"

#include "base/StaticReset.h"

namespace platform {
namespace {

int& Level() {
    static int level = 0;
    static ResetHook reset([] { level = 0; });
    return level;
}

}  // namespace

int Haptics::AndroidSdkLevel() { return Level(); }

void Haptics::SetAndroidSdkLevel(int level) { Level() = level; }

}  // namespace platform
