#pragma once
// On-screen frame-rate display for debugging, placed in a scene by the designer. It measures in
// real (unscaled) time, so a paused or slowed game still shows the true frame rate.
#include "math/Vector.h"
#include "render/Gui.h"
#include "scene/Behaviour.h"

/// Debug overlay: frame rate and the device's Android SDK level, drawn as two red labels.
class FPS : public platform::Behaviour {
public:
    /// The first measurement provisionally starts at the real time of construction.
    FPS();

    /// Keeps its scene object across scene loads and reads the device's Android SDK level.
    void Awake() override;
    /// Starts the first measurement now and sets the label rectangles and style.
    void Start() override;
    /// Counts the frame; every m_updateTime real seconds, turns the count into a frame rate.
    void Update() override;
    /// Draws "FPS: " + the rate (rounded, at least two digits) and "SDK: " + the level.
    void OnGUI() override;

    /// The serialisable fields, in declaration order (the read-only interval is not one).
    void Fields(platform::FieldVisitor& v) override;

private:
    float m_lastUpdateShowTime;        // real seconds since start-up at the last measurement
    const float m_updateTime = 0.05f;  // real seconds between two measurements
    int m_frames = 0;                  // frames counted since the last measurement
    float m_frameDeltaTime = 0;        // seconds per frame at the last measurement
    float m_FPS = 0;                   // frames per second at the last measurement
    platform::Rect m_fps{0, 0, 100, 100};
    platform::Rect m_dtime{0, 100, 100, 100};
    platform::GUIStyle m_style;
    int SDKVersion = 0;
};
