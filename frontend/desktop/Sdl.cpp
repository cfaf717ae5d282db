/*
 * Defines the table of SDL function pointers and fills it from the shared library at run time.
 * Load works all or nothing: g_library is set only once every name has resolved, so a failed call
 * can be repeated. The pointers may be called only after Load has returned true.
 */
#include "desktop/Sdl.h"

#include <dlfcn.h>

#include <cstdlib>

namespace frontend::sdl {

// The decltype operand is never evaluated, so naming ::SDL_ functions here creates no link
// dependency.
#define FRONTEND_SDL_DEFINE(name) decltype(&::SDL_##name) name = nullptr;
FRONTEND_SDL_FUNCTIONS(FRONTEND_SDL_DEFINE)
#undef FRONTEND_SDL_DEFINE

namespace {

// Kept to the end of the process: SDL's threads, its atexit work and the drivers it loaded
// outlive any one window.
void* g_library = nullptr;

void Clear() {
#define FRONTEND_SDL_CLEAR(name) name = nullptr;
    FRONTEND_SDL_FUNCTIONS(FRONTEND_SDL_CLEAR)
#undef FRONTEND_SDL_CLEAR
}

}  // namespace

bool Load(std::string& error) {
    if (g_library) return true;
    const char* chosen = std::getenv("FISTWAVE_SDL");
    const std::string file = chosen && *chosen ? chosen : kLibrary;
    auto fail = [&](const std::string& why) {
        error =
            "SDL2 cannot be loaded (" + why + "); install it (Debian: libsdl2-2.0-0) or run with --headless";
        return false;
    };
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return fail(why ? why : file);
    }
// Expands inside Load, so its return leaves Load at the first missing name. Clear runs before the
// library is closed because names resolved earlier would otherwise point into unmapped code.
#define FRONTEND_SDL_RESOLVE(name)                                                  \
    name = reinterpret_cast<decltype(&::SDL_##name)>(dlsym(library, "SDL_" #name)); \
    if (!name) {                                                                    \
        Clear();                                                                    \
        dlclose(library);                                                           \
        return fail(file + " has no SDL_" #name);                                   \
    }
    FRONTEND_SDL_FUNCTIONS(FRONTEND_SDL_RESOLVE)
#undef FRONTEND_SDL_RESOLVE
    g_library = library;
    return true;
}

bool Loaded() { return g_library != nullptr; }

}  // namespace frontend::sdl
