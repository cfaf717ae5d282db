#include "web/WebFrontend.h"

#include <emscripten.h>

#include <cstdio>

namespace frontend {

bool InBrowser() {
    // Plain "!=" only: the script is C++ tokens to the preprocessor and clang-format.
    return EM_ASM_INT({ return typeof document != 'undefined' ? 1 : 0; }) != 0;
}

int RunDesktop(const DesktopOptions&, const std::function<void(long frame)>&) {
    if (!InBrowser()) {
        std::fprintf(stderr, "no page to draw on (running under node)\n");
        return kDesktopNoDisplay;
    }
    std::fprintf(stderr, "the page front-end is not built into this program\n");
    return kDesktopFailed;
}

}  // namespace frontend
