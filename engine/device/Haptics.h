#pragma once
// Local stand-in for the haptics package. The game uses only its query of the device's Android
// SDK level; without a device that level is a setting (0 until set, as off Android).
namespace platform {

class Haptics {
public:
    /// The Android SDK (API) level of the device; 0 when not on Android or not set.
    static int AndroidSdkLevel();
    /// Sets the level the query reports (the platform bridge at start-up, or tests); back to 0 on a static
    /// reset.
    static void SetAndroidSdkLevel(int level);
};

}  // namespace platform
