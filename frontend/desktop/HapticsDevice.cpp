/*
 * Opens the first SDL haptic device that accepts rumble and hands it the engine's pulses. Open
 * takes a hold on SDL's haptic subsystem, given back by the destructor, or by Open itself when no
 * device fits. Pulses arrive only after Install, through the shared g_active pointer, which the
 * destructor clears before it closes the device.
 */
#include "desktop/HapticsDevice.h"

#include <string>

#include "base/Log.h"
#include "desktop/Sdl.h"
#include "device/Haptics.h"

namespace frontend {
namespace {

// The installed sink calls through this, so a sink left behind never reaches a closed device.
HapticsDevice* g_active = nullptr;

}  // namespace

std::unique_ptr<HapticsDevice> HapticsDevice::Open() {
    if (sdl::InitSubSystem(SDL_INIT_HAPTIC) != 0) {
        platform::Log::Info(std::string("no vibration (") + sdl::GetError() + ")");
        return nullptr;
    }
    const int count = sdl::NumHaptics();
    for (int i = 0; i < count; ++i) {
        SDL_Haptic* h = sdl::HapticOpen(i);
        if (!h) continue;
        // Support alone is not enough: HapticRumblePlay needs the effect HapticRumbleInit
        // prepares, so a device failing either step is closed and the next one tried.
        if (sdl::HapticRumbleSupported(h) == SDL_TRUE && sdl::HapticRumbleInit(h) == 0) {
            const char* name = sdl::HapticName(i);
            platform::Log::Info(std::string("vibration on ") + (name ? name : "a haptic device"));
            return std::unique_ptr<HapticsDevice>(new HapticsDevice(h));
        }
        sdl::HapticClose(h);
    }
    sdl::QuitSubSystem(SDL_INIT_HAPTIC);
    platform::Log::Info("no haptic device that can rumble; vibration is off");
    return nullptr;
}

HapticsDevice::~HapticsDevice() {
    // If another device was installed since, g_active points to that one and its sink must stay.
    if (g_active == this) {
        g_active = nullptr;
        platform::Haptics::SetSink({});
    }
    sdl::HapticClose(_device);
    sdl::QuitSubSystem(SDL_INIT_HAPTIC);
}

void HapticsDevice::Install() {
    g_active = this;
    platform::Haptics::SetSink([](int milliseconds, float strength) {
        if (g_active) g_active->Pulse(milliseconds, strength);
    });
}

void HapticsDevice::Pulse(int milliseconds, float strength) {
    if (strength <= 0.0f) return;
    if (sdl::HapticRumblePlay(_device, strength, static_cast<Uint32>(milliseconds)) != 0 && !_warned) {
        _warned = true;
        platform::Log::Warning(std::string("vibration failed: ") + sdl::GetError());
    }
}

}  // namespace frontend
