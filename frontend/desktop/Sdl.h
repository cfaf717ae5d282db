#pragma once
// The SDL2 functions the desktop front-end calls, loaded from the library when a window is first
// asked for (sdl::Load), so a headless run never maps SDL and the four dozen libraries it pulls in.
//
// The pointers live in namespace frontend::sdl and are named as in SDL without the "SDL_" prefix
// (sdl::CreateWindow); their types are taken from SDL's own declarations, so a call that compiles
// against the headers is a call the library understands. Nothing here links SDL: only the headers
// are used. The web build, which has no SDL, compiles the desktop's mixer (AudioDevice.cpp) against
// its page's few audio functions (web/sdl_audio); there the same names call those directly.
#include <SDL2/SDL.h>

#include <string>

// The audio device's calls: the only ones the web build answers.
#define FRONTEND_SDL_AUDIO_FUNCTIONS(X) \
    X(OpenAudioDevice)                  \
    X(PauseAudioDevice)                 \
    X(CloseAudioDevice)                 \
    X(GetError)

#define FRONTEND_SDL_FUNCTIONS(X)   \
    FRONTEND_SDL_AUDIO_FUNCTIONS(X) \
    X(InitSubSystem)                \
    X(QuitSubSystem)                \
    X(SetHint)                      \
    X(GetCurrentVideoDriver)        \
    X(CreateWindow)                 \
    X(DestroyWindow)                \
    X(GetWindowSize)                \
    X(SetWindowSize)                \
    X(SetWindowFullscreen)          \
    X(PollEvent)                    \
    X(GL_ResetAttributes)           \
    X(GL_SetAttribute)              \
    X(GL_CreateContext)             \
    X(GL_DeleteContext)             \
    X(GL_GetProcAddress)            \
    X(GL_SetSwapInterval)           \
    X(GL_GetSwapInterval)           \
    X(GL_GetDrawableSize)           \
    X(GL_SwapWindow)                \
    X(NumHaptics)                   \
    X(HapticOpen)                   \
    X(HapticClose)                  \
    X(HapticName)                   \
    X(HapticRumbleSupported)        \
    X(HapticRumbleInit)             \
    X(HapticRumblePlay)

namespace frontend::sdl {

#if defined(__EMSCRIPTEN__)
#define FRONTEND_SDL_DECLARE(name) inline constexpr auto name = &::SDL_##name;
FRONTEND_SDL_AUDIO_FUNCTIONS(FRONTEND_SDL_DECLARE)
#undef FRONTEND_SDL_DECLARE
#else
#define FRONTEND_SDL_DECLARE(name) extern decltype(&::SDL_##name) name;
FRONTEND_SDL_FUNCTIONS(FRONTEND_SDL_DECLARE)
#undef FRONTEND_SDL_DECLARE

/// The file loaded: the environment's FISTWAVE_SDL when set (another build of SDL2), else
/// kLibrary, found the way the system finds any shared library.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

/// Loads SDL2 and every function above once; later calls return true at once. False with a
/// one-line reason in `error` ("SDL2 cannot be loaded (libSDL2-2.0.so.0: cannot open shared object
/// file...)", or the first function the file lacks), leaving every pointer null.
bool Load(std::string& error);
/// Whether Load has succeeded.
bool Loaded();
#endif

}  // namespace frontend::sdl
