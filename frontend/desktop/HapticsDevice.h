#pragma once
// The desktop's vibration: SDL's haptic device (a rumble-capable joystick or game pad), installed as
// the engine's haptics sink. Without one the engine keeps no sink and only counts the pulses.
#include <SDL2/SDL.h>

#include <memory>

namespace frontend {

class HapticsDevice {
public:
    /// The first haptic device that can rumble, or nullptr (with one info line) when there is none.
    static std::unique_ptr<HapticsDevice> Open();
    /// Removes its sink, when it is the one installed, and closes the device.
    ~HapticsDevice();
    HapticsDevice(const HapticsDevice&) = delete;
    HapticsDevice& operator=(const HapticsDevice&) = delete;

    /// Makes this device the engine's haptics sink (again, after an application reset).
    void Install();
    /// One rumble of `milliseconds` at `strength` in [0, 1]; a failure is logged once.
    void Pulse(int milliseconds, float strength);

private:
    explicit HapticsDevice(SDL_Haptic* device) : _device(device) {}

    SDL_Haptic* _device;
    bool _warned = false;
};

}  // namespace frontend
