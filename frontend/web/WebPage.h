#pragma once
// The browser page's side of RunDesktop (web/WebFrontend.h): compiled into the page build only.
#include <functional>

#include "web/WebFrontend.h"

namespace frontend {

/// Opens the WebGL2 context on the page's canvas, installs the renderer, the Web Audio output,
/// pointer input, vibration and the saves' sync, and hands the frames to the browser: returns
/// kDesktopRunning (the frames go on; `options.finished` is called when they stop), or
/// kDesktopFailed with the reason shown on the page.
int RunPage(const DesktopOptions& options, const std::function<void(long frame)>& beforeFrame);

}  // namespace frontend
