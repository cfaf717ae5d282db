/*
 * Picks the front-end in two steps: a run-time test for a page sends node back with
 * kDesktopNoDisplay, then FISTWAVE_WEB_PAGE decides at compile time whether RunPage is there to
 * call.
 */
#include "web/WebFrontend.h"

#include <emscripten.h>

#include <cstdio>

#ifdef FISTWAVE_WEB_PAGE
#include "web/WebPage.h"
#endif

namespace frontend {

bool InBrowser() {
    // Plain "!=" only: the script is C++ tokens to the preprocessor and clang-format.
    return EM_ASM_INT({ return typeof document != 'undefined' ? 1 : 0; }) != 0;
}

int RunDesktop(const DesktopOptions& options, const std::function<void(long frame)>& beforeFrame) {
    if (!InBrowser()) {
        std::fprintf(stderr, "no page to draw on (running under node)\n");
        return kDesktopNoDisplay;
    }
#ifdef FISTWAVE_WEB_PAGE
    return RunPage(options, beforeFrame);
#else
    (void)options, (void)beforeFrame;
    std::fprintf(stderr, "the page front-end is not built into this program (a node build)\n");
    return kDesktopFailed;
#endif
}

}  // namespace frontend
