/*
 * Counts frames in Update and, once enough real time has passed, turns the count into the rate
 * that OnGUI draws. Awake reads the SDK level, and Start restarts the measurement and sets the
 * layout and style used for drawing.
 */
#include "core/FPS.h"

#include <string>

#include "core/StringExtents.h"
#include "device/Haptics.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

using platform::Time;

FPS::FPS() : m_lastUpdateShowTime(Time::realtimeSinceStartup()) {}

void FPS::Awake() {
    platform::DontDestroyOnLoad(&gameObject());
    SDKVersion = platform::Haptics::AndroidSdkLevel();
}

void FPS::Start() {
    m_lastUpdateShowTime = Time::realtimeSinceStartup();
    m_fps = platform::Rect(0, 0, 100, 100);
    m_dtime = platform::Rect(0, 100, 100, 100);
    m_style.fontSize = 30;
    m_style.textColor = platform::Color::red();
}

void FPS::Update() {
    m_frames++;
    const float now = Time::realtimeSinceStartup();
    const float elapsed = now - m_lastUpdateShowTime;
    if (elapsed >= m_updateTime) {
        // Dividing by the measured time, not the nominal interval, allows for overshoot: 4 frames
        // of 0.016 s give 4 / 0.064 = 62.5. The count is at least 1 here, so the next division is
        // defined.
        m_FPS = static_cast<float>(m_frames) / elapsed;
        m_frameDeltaTime = elapsed / static_cast<float>(m_frames);
        m_frames = 0;
        m_lastUpdateShowTime = now;
    }
}

void FPS::OnGUI() {
    platform::GUI::Label(m_fps, "FPS: " + StringExtents::ToD2(m_FPS), m_style);
    platform::GUI::Label(m_dtime, "SDK: " + std::to_string(SDKVersion), m_style);
}

void FPS::Fields(platform::FieldVisitor& v) {
    Behaviour::Fields(v);
    v("m_lastUpdateShowTime", m_lastUpdateShowTime);
    v("m_frames", m_frames);
    v("m_frameDeltaTime", m_frameDeltaTime);
    v("m_FPS", m_FPS);
    v("m_fps", m_fps);
    v("m_dtime", m_dtime);
    v("m_style", m_style);
    v("SDKVersion", SDKVersion);
}
