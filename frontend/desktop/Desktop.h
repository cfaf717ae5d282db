#pragma once
// The desktop game: an SDL window with an OpenGL context, the GL renderer installed as the render
// backend, the SDL audio device as the audio output, and mouse and touch as pointer events.
//
// A frame (Desktop::Frame): the screen size the game sees is set to the drawable's pixels, then
// Engine::Frame runs; inside it the screen is cleared at the start of the render stage, the
// cameras draw, the UI canvases are drawn over them at the end of the render stage, and the
// immediate-mode labels at the end of the frame (after OnGUI). Present() shows the result.
//
// Keys: Esc (or closing the window, or SIGINT when the program set no handler of its own) quits,
// F11 toggles full screen.
#include <SDL2/SDL.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/AudioDevice.h"
#include "desktop/GlRenderer.h"
#include "desktop/HapticsDevice.h"
#include "desktop/Input.h"
#include "math/Color.h"

namespace frontend {

struct DesktopOptions {
    int width = 540;         ///< window width in points (portrait by default)
    int height = 960;        ///< window height in points
    double dt = -1;          ///< fixed frame time in seconds; at or below 0 the frames follow real time
    long frames = -1;        ///< frames to run; -1 runs until quit
    std::string screenshot;  ///< PNG written from the last of `frames` frames ("" for none)
    bool offscreen = false;  ///< render without a display (SDL's offscreen video driver)
    bool gles = false;       ///< ask for an OpenGL ES 3.0 context instead of OpenGL 3.3 core
    bool audio = true;       ///< open the sound device (the game runs without one)
    bool fullscreen = false;
    std::string title = "Fistwave";
    /// When set, RunDesktop stops before the next frame once it reads non-zero (a signal handler's flag).
    const volatile std::sig_atomic_t* stop = nullptr;
    /// Used only by a front-end whose frames go on after RunDesktop returned kDesktopRunning (the
    /// browser's): called once when the run stops, with the run's result. The desktop never calls it.
    std::function<void(int result)> finished;
};

/// RunDesktop's results: 0 when the run ended normally.
constexpr int kDesktopFailed = 1;     ///< the window or the renderer could not be made
constexpr int kDesktopNoDisplay = 3;  ///< no display to open a window on (fall back to headless)
constexpr int kDesktopRunning = 4;    ///< the frames go on in the browser's loop; `finished` ends them

class Desktop {
public:
    /// Opens the window, context, renderer, audio and input; nullptr with a one-line reason in
    /// `error` and kDesktopNoDisplay or kDesktopFailed in `code`. Only one desktop at a time.
    static std::unique_ptr<Desktop> Open(const DesktopOptions& options, std::string& error, int& code);
    /// Restores the headless backend and output, then closes everything.
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    /// Handles window, key, mouse and touch events; false once the player asked to quit.
    bool PollEvents();
    /// One engine frame of `dt` seconds drawn to the screen (`realNow` as for Engine::Frame).
    void Frame(double dt, double realNow = -1);
    /// Shows the drawn frame (swaps the buffers).
    void Present();

    /// The drawn screen, rows from the bottom up (before Present).
    std::vector<platform::Color32> ReadScreen() const { return _renderer->ReadScreen(); }
    int drawableWidth() const { return _drawW; }
    int drawableHeight() const { return _drawH; }
    /// Writes the drawn screen as a PNG; false with the reason in `error`.
    bool SaveScreenshot(const std::string& path, std::string& error) const;

    GlRenderer& renderer() { return *_renderer; }
    /// The sound device, or nullptr when none could be opened.
    AudioDevice* audio() { return _audio.get(); }
    InputTranslator& input() { return _input; }
    SDL_Window* window() { return _window; }
    /// Whether buffer swaps wait for the display (no frame pacing needed).
    bool vsync() const { return _vsync; }

private:
    Desktop() = default;
    void UpdateSizes();
    void EnsureInstalled();

    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::unique_ptr<GlRenderer> _renderer;  // installed through a forwarding backend
    std::unique_ptr<AudioDevice> _audio;
    std::unique_ptr<HapticsDevice> _haptics;  // the haptics sink, when there is a device
    InputTranslator _input;
    int _drawW = 0, _drawH = 0;
    bool _vsync = false;
    bool _fullscreen = false;
    unsigned _hooksEpoch = 0;
    int _hooks[3] = {0, 0, 0};
    unsigned _sdlSystems = 0;
};

/// Opens the desktop, runs frames until `options.frames` are done or the player quits, calling
/// `beforeFrame(frame)` before each, writes the screenshot, and closes. Returns 0, kDesktopFailed
/// or kDesktopNoDisplay (with a one-line message on standard error in both cases). Engine::Quit
/// is left to the caller.
int RunDesktop(const DesktopOptions& options, const std::function<void(long frame)>& beforeFrame);

/// True when RunDesktop sleeps to hold 60 frames a second: every run but a fixed-step offscreen one,
/// unless the display already syncs the frames.
bool PacesFrames(bool offscreen, bool fixedStep, bool displaySyncs);

/// Writes RGBA pixels (rows from the bottom up) as a PNG file; false with the reason in `error`.
bool WritePng(const std::string& path, int width, int height, const std::vector<platform::Color32>& pixels,
              std::string& error);

}  // namespace frontend
