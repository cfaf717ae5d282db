#pragma once
// The device's vibration motor, and the Android SDK level query of the haptics package. The game asks
// for short pulses; a front-end that can vibrate (SDL's haptic device on desktop, navigator.vibrate
// in the browser) installs a sink at start-up. Without a sink a pulse is counted and dropped, so
// headless runs and tests can still follow what would have vibrated.
#include <cstdint>
#include <functional>

namespace platform {

class Haptics {
public:
    /// Receives one pulse: its length in milliseconds and its strength in [0, 1].
    using Sink = std::function<void(int milliseconds, float strength)>;

    /// The Android SDK (API) level of the device; 0 when not on Android or not set.
    static int AndroidSdkLevel();
    /// Sets the level the query reports (the platform bridge at start-up, or tests); back to 0 on a static
    /// reset.
    static void SetAndroidSdkLevel(int level);

    /// One pulse. Lengths are clamped to [1, 1000] ms and strengths to [0, 1]; a pulse of zero
    /// strength is still counted. Goes to the sink when one is installed.
    static void Vibrate(int milliseconds, float strength = 1.0f);
    /// Installs the device's sink (an empty function removes it). Back to none on a static reset.
    static void SetSink(Sink sink);
    /// Pulses asked for since start-up (or the last static reset), with or without a sink.
    static std::uint64_t PulseCount();
};

}  // namespace platform
