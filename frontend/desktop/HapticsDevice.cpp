#include "desktop/HapticsDevice.h"

#include <string>

#include "base/Log.h"
#include "device/Haptics.h"

namespace frontend {
namespace {

// The installed sink calls through this, so a sink left behind never reaches a closed device.
HapticsDevice* g_active = nullptr;

}  // namespace

std::unique_ptr<HapticsDevice> HapticsDevice::Open() {
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
        platform::Log::Info(std::string("no vibration (") + SDL_GetError() + ")");
        return nullptr;
    }
    const int count = SDL_NumHaptics();
    for (int i = 0; i < count; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            const char* name = SDL_HapticName(i);
            platform::Log::Info(std::string("vibration on ") + (name ? name : "a haptic device"));
            return std::unique_ptr<HapticsDevice>(new HapticsDevice(h));
        }
        SDL_HapticClose(h);
    }
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    platform::Log::Info("no haptic device that can rumble; vibration is off");
    return nullptr;
}

HapticsDevice::~HapticsDevice() {
    if (g_active == this) {
        g_active = nullptr;
        platform::Haptics::SetSink({});
    }
    SDL_HapticClose(_device);
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void HapticsDevice::Install() {
    g_active = this;
    platform::Haptics::SetSink([](int milliseconds, float strength) {
        if (g_active) g_active->Pulse(milliseconds, strength);
    });
}

void HapticsDevice::Pulse(int milliseconds, float strength) {
    if (strength <= 0.0f) return;
    if (SDL_HapticRumblePlay(_device, strength, static_cast<Uint32>(milliseconds)) != 0 && !_warned) {
        _warned = true;
        platform::Log::Warning(std::string("vibration failed: ") + SDL_GetError());
    }
}

}  // namespace frontend
