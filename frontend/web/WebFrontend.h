#pragma once
// The web front-end's side of the app's front-end contract (the same names as the desktop's, so
// the app builds unchanged for the web).
//
// Under node there is no page to draw on: RunDesktop reports kDesktopNoDisplay and the app plays
// headless, as it does on a machine without a display.
#include <csignal>
#include <functional>
#include <string>

namespace frontend {

struct DesktopOptions {
    int width = 540;         ///< canvas width in CSS pixels (portrait by default)
    int height = 960;        ///< canvas height in CSS pixels
    double dt = -1;          ///< fixed frame time in seconds; at or below 0 the frames follow real time
    long frames = -1;        ///< frames to run; -1 runs until the page closes
    std::string screenshot;  ///< unused on the web (the browser tests capture the page)
    bool offscreen = false;  ///< unused on the web
    bool gles = true;        ///< WebGL2 is OpenGL ES 3.0
    bool audio = true;       ///< start Web Audio on the first tap
    bool fullscreen = false;
    std::string title = "Fistwave";
    /// When set, RunDesktop stops before the next frame once it reads non-zero.
    const volatile std::sig_atomic_t* stop = nullptr;
};

/// RunDesktop's results: 0 when the run ended normally.
constexpr int kDesktopFailed = 1;     ///< the page's WebGL2 context or the renderer could not be made
constexpr int kDesktopNoDisplay = 3;  ///< no page to draw on (node): fall back to headless

/// Runs the game on the page; under node returns kDesktopNoDisplay with a one-line message on
/// standard error, as the desktop does without a display.
int RunDesktop(const DesktopOptions& options, const std::function<void(long frame)>& beforeFrame);

/// True when the program runs in a browser page rather than under node.
bool InBrowser();

}  // namespace frontend
