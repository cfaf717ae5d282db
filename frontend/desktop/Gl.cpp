/*
 * Defines one null pointer for each entry of the function list, which Load then fills in list
 * order.
 */
#include "desktop/Gl.h"

namespace frontend::gl {

#define FRONTEND_GL_DEFINE(ret, name, params) ret(APIENTRYP name) params = nullptr;
FRONTEND_GL_FUNCTIONS(FRONTEND_GL_DEFINE)
#undef FRONTEND_GL_DEFINE

bool Load(void* (*getProc)(const char*), std::string& missing) {
// Stops at the first name that does not resolve; later pointers are not filled, so call through
// them only after Load returned true.
#define FRONTEND_GL_LOAD(ret, fn, params)                            \
    fn = reinterpret_cast<ret(APIENTRYP) params>(getProc("gl" #fn)); \
    if (!fn) {                                                       \
        missing = "gl" #fn;                                          \
        return false;                                                \
    }
    FRONTEND_GL_FUNCTIONS(FRONTEND_GL_LOAD)
#undef FRONTEND_GL_LOAD
    return true;
}

}  // namespace frontend::gl
