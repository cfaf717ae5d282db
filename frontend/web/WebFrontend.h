#pragma once
// The web front-end's side of the app's front-end contract (the same names as the desktop's, so
// the app builds unchanged for the web).
//
// Under node there is no page to draw on: RunDesktop reports kDesktopNoDisplay and the app plays
// headless, as it does on a machine without a display. In a page (the browser build) RunDesktop
// starts the game on the page's canvas and hands the frames to the browser (web/WebPage.h): it
// returns kDesktopRunning and the app returns from main while the page's frame loop goes on. The
// frames end at `frames` or once `stop` reads non-zero; `finished` then ends the app's run and the
// page keeps showing the last frame.
#include <csignal>
#include <functional>
#include <string>

namespace frontend {

struct DesktopOptions {
    int width = 540;         ///< unused in a page: the canvas fills it (the game sees its pixels)
    int height = 960;        ///< unused in a page
    double dt = -1;          ///< fixed frame time in seconds; at or below 0 the frames follow real time
    long frames = -1;        ///< frames to run; -1 runs until the page closes
    std::string screenshot;  ///< unused on the web (the browser tests capture the page)
    bool offscreen = false;  ///< unused on the web
    bool gles = true;        ///< WebGL2 is OpenGL ES 3.0
    bool audio = true;       ///< open the Web Audio output (it sounds from the first tap on)
    bool fullscreen = false;
    std::string title = "Fistwave";
    /// When set, RunDesktop stops before the next frame once it reads non-zero.
    const volatile std::sig_atomic_t* stop = nullptr;
    /// Called once when the page's run stops (RunDesktop returned kDesktopRunning), with its result.
    std::function<void(int result)> finished;
};

/// RunDesktop's results: 0 when the run ended normally.
constexpr int kDesktopFailed = 1;     ///< the page's WebGL2 context or the renderer could not be made
constexpr int kDesktopNoDisplay = 3;  ///< no page to draw on (node): fall back to headless
constexpr int kDesktopRunning = 4;    ///< the frames go on in the browser's loop; `finished` ends them

/// Runs the game on the page; under node returns kDesktopNoDisplay with a one-line message on
/// standard error, as the desktop does without a display.
int RunDesktop(const DesktopOptions& options, const std::function<void(long frame)>& beforeFrame);

/// True when the program runs in a browser page rather than under node.
bool InBrowser();

}  // namespace frontend
