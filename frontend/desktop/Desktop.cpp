#include "desktop/Desktop.h"

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "desktop/Gl.h"
#include "desktop/Sdl.h"
#include "scene/Engine.h"
#include "scene/Screen.h"

namespace frontend {
namespace {

/// Bumped by every application reset, which drops the frame hooks the desktop added.
unsigned g_resetEpoch = 1;

void WatchResets() {
    static platform::ResetHook hook([] { ++g_resetEpoch; });
}

/// Installed as the render backend; forwards to the desktop's renderer, which outlives it.
class Forwarding final : public platform::RenderBackend {
public:
    explicit Forwarding(GlRenderer& r) : _r(r) {}
    std::string name() const override { return _r.name(); }
    bool SupportsImageEffects() const override { return _r.SupportsImageEffects(); }
    bool SupportsShader(const platform::Shader& s) const override { return _r.SupportsShader(s); }
    void CreateImage(platform::RenderImage& i) override { _r.CreateImage(i); }
    void ReleaseImage(platform::RenderImage& i) override { _r.ReleaseImage(i); }
    std::vector<platform::Color32> ReadPixels(const platform::RenderImage& i) override {
        return _r.ReadPixels(i);
    }
    void WritePixels(platform::RenderImage& i, const std::vector<platform::Color32>& p) override {
        _r.WritePixels(i, p);
    }
    void RenderCamera(const platform::Camera& c, platform::RenderImage* t) override { _r.RenderCamera(c, t); }
    void Copy(const platform::RenderImage& s, platform::RenderImage* d) override { _r.Copy(s, d); }
    bool DrawPass(const platform::RenderImage& s, platform::RenderImage* d, const platform::Material& m,
                  int pass) override {
        return _r.DrawPass(s, d, m, pass);
    }
    void BeginFrame() override { _r.BeginFrame(); }
    void EndFrame() override { _r.EndFrame(); }
    GlRenderer& renderer() const { return _r; }

private:
    GlRenderer& _r;
};

bool IsInstalled(const GlRenderer& r) {
    const auto* f = dynamic_cast<const Forwarding*>(&platform::RenderBackend::Current());
    return f && &f->renderer() == &r;
}

bool Headless(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<platform::Color32>& pixels,
              std::string& error) {
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height)) {
        error = "screenshot: no pixels to write";
        return false;
    }
    const int stride = width * 4;
    // PNG rows run from the top down.
    const auto* bottomRow =
        reinterpret_cast<const unsigned char*>(pixels.data()) + std::size_t(height - 1) * std::size_t(stride);
    if (!stbi_write_png(path.c_str(), width, height, 4, bottomRow, -stride)) {
        error = "screenshot: cannot write " + path;
        return false;
    }
    return true;
}

std::unique_ptr<Desktop> Desktop::Open(const DesktopOptions& o, std::string& error, int& code) {
    WatchResets();
    code = kDesktopFailed;
    if (o.offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    const bool chosen = requested && *requested;
#if defined(__linux__)
    // With no display server named there is nothing to open; asking SDL would only have the
    // display libraries complain on standard error first.
    auto named = [](const char* var) {
        const char* v = std::getenv(var);
        return v && *v;
    };
    if (!chosen && !named("DISPLAY") && !named("WAYLAND_DISPLAY")) {
        error = "no display (set DISPLAY or WAYLAND_DISPLAY)";
        code = kDesktopNoDisplay;
        return nullptr;
    }
#endif
    // SDL is loaded only now that a window is wanted; without it there is no window to open.
    if (!sdl::Load(error)) {
        error = "cannot open a window: " + error;
        return nullptr;
    }
    // Touches stay touches; no mouse events are made up from them (and none the other way).
    sdl::SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl::SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    std::unique_ptr<Desktop> d(new Desktop);
    if (sdl::InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display: ") + sdl::GetError();
        code = kDesktopNoDisplay;
        return nullptr;
    }
    d->_sdlSystems |= SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    // Without a display SDL falls back to drawing off screen; a window nobody can see is no
    // window, unless that is what was asked for.
    if (!chosen && Headless(sdl::GetCurrentVideoDriver())) {
        error = "no display (set DISPLAY or WAYLAND_DISPLAY)";
        code = kDesktopNoDisplay;
        return nullptr;
    }

    auto attributes = [&](bool gles) {
        sdl::GL_ResetAttributes();
        sdl::GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                             gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        sdl::GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl::GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        sdl::GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        sdl::GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        sdl::GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        sdl::GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        sdl::GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    };
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    bool gles = o.gles;
    for (int attempt = 0; attempt < 2 && !d->_context; ++attempt, gles = !gles) {
        attributes(gles);
        if (d->_window) sdl::DestroyWindow(d->_window);
        d->_window = sdl::CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       std::max(1, o.width), std::max(1, o.height), flags);
        if (!d->_window) {
            error = std::string("cannot open a window: ") + sdl::GetError();
            code = chosen ? kDesktopFailed : kDesktopNoDisplay;
            return nullptr;
        }
        d->_context = sdl::GL_CreateContext(d->_window);
        if (d->_context) break;
    }
    if (!d->_context) {
        error = std::string("no OpenGL 3.3 or OpenGL ES 3.0 context: ") + sdl::GetError();
        return nullptr;
    }
    d->_fullscreen = o.fullscreen;
    std::string missing;
    if (!gl::Load(sdl::GL_GetProcAddress, missing)) {
        error = "the OpenGL driver lacks " + missing;
        return nullptr;
    }
    // SDL's offscreen driver (SDL_VIDEODRIVER=offscreen) accepts a swap interval but never waits
    // for a display, so its frames are paced like any unsynced window's.
    const char* driver = sdl::GetCurrentVideoDriver();
    const bool headlessDriver = driver && std::string_view(driver) == "offscreen";
    d->_vsync =
        !o.offscreen && !headlessDriver && sdl::GL_SetSwapInterval(1) == 0 && sdl::GL_GetSwapInterval() != 0;
    const char* device = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
    try {
        d->_renderer = std::make_unique<GlRenderer>(gles, device ? device : "OpenGL");
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    if (o.audio) {
        if (sdl::InitSubSystem(SDL_INIT_AUDIO) == 0) {
            d->_sdlSystems |= SDL_INIT_AUDIO;
            std::string why;
            d->_audio = AudioDevice::Open(why);
            if (!d->_audio) platform::Log::Warning("no sound device (" + why + "); playing silently");
        } else {
            platform::Log::Warning(std::string("no sound (") + sdl::GetError() + "); playing silently");
        }
    }
    d->_haptics = HapticsDevice::Open();
    d->UpdateSizes();
    d->EnsureInstalled();
    code = 0;
    return d;
}

Desktop::~Desktop() {
    for (int& id : _hooks)
        if (id && _hooksEpoch == g_resetEpoch) platform::Engine::RemoveHook(id), id = 0;
    if (_audio && &platform::AudioOutput::Current() == _audio.get()) platform::AudioOutput::Install(nullptr);
    _audio.reset();
    _haptics.reset();
    if (_renderer) {
        if (IsInstalled(*_renderer)) platform::RenderBackend::SetCurrent(nullptr);
        _renderer.reset();  // needs the context
    }
    if (_context) sdl::GL_DeleteContext(_context);
    if (_window) sdl::DestroyWindow(_window);
    if (_sdlSystems) sdl::QuitSubSystem(_sdlSystems);
}

void Desktop::UpdateSizes() {
    int ww = 0, wh = 0;
    sdl::GetWindowSize(_window, &ww, &wh);
    sdl::GL_GetDrawableSize(_window, &_drawW, &_drawH);
    if (_drawW <= 0 || _drawH <= 0) _drawW = ww, _drawH = wh;
    _input.SetSizes(ww, wh, _drawW, _drawH);
    platform::Screen::SetSize(std::max(1, _drawW), std::max(1, _drawH));
}

void Desktop::EnsureInstalled() {
    // An application reset (tests) restores the headless output and forgets the frame hooks.
    if (!IsInstalled(*_renderer))
        platform::RenderBackend::SetCurrent(std::make_unique<Forwarding>(*_renderer));
    if (_audio && &platform::AudioOutput::Current() != _audio.get())
        platform::AudioOutput::Install(_audio.get());
    if (_hooksEpoch == g_resetEpoch) return;
    // A reset also drops the haptics sink.
    if (_haptics) _haptics->Install();
    using platform::Engine;
    using platform::FrameStage;
    GlRenderer* r = _renderer.get();
    // Around everything else of the render stage.
    _hooks[0] = Engine::AddHook(
        FrameStage::Render, [r] { r->BeginScreen(platform::Screen::width(), platform::Screen::height()); },
        platform::HookOrder::ScreenBegin);
    _hooks[1] = Engine::AddHook(
        FrameStage::Render, [r] { r->DrawCanvases(); }, platform::HookOrder::Canvases);
    // The immediate-mode labels are recorded by OnGUI, after the Gui stage's hooks.
    _hooks[2] = Engine::AddHook(
        FrameStage::EndOfFrame, [r] { r->DrawGuiLabels(); }, platform::HookOrder::GuiLabelsDraw);
    _hooksEpoch = g_resetEpoch;
}

bool Desktop::PollEvents() {
    SDL_Event e;
    bool run = true;
    while (sdl::PollEvent(&e)) {
        if (_input.Handle(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                run = false;
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE) run = false;
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                    _fullscreen = !_fullscreen;
                    sdl::SetWindowFullscreen(_window, _fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSizes();
                break;
            default:
                break;
        }
    }
    return run;
}

void Desktop::Frame(double dt, double realNow) {
    UpdateSizes();
    EnsureInstalled();
    platform::Engine::Frame(dt, realNow);
}

void Desktop::Present() { sdl::GL_SwapWindow(_window); }

bool Desktop::SaveScreenshot(const std::string& path, std::string& error) const {
    return WritePng(path, _renderer->screenWidth(), _renderer->screenHeight(), ReadScreen(), error);
}

bool PacesFrames(bool offscreen, bool fixedStep, bool displaySyncs) {
    // Real-time frames are held to 60 a second unless the display syncs them, offscreen too; only
    // fixed-step offscreen runs (screenshots, scripted runs) go as fast as they can.
    return !(offscreen && fixedStep) && !displaySyncs;
}

int RunDesktop(const DesktopOptions& o, const std::function<void(long)>& beforeFrame) {
    using Clock = std::chrono::steady_clock;
    std::string error;
    int code = 0;
    std::unique_ptr<Desktop> d = Desktop::Open(o, error, code);
    if (!d) {
        std::fprintf(stderr, "fistwave: %s\n", error.c_str());
        return code;
    }
    const bool fixed = o.dt > 0;
    // Screenshots want the last frame: with no frame count, the first one is the last.
    const long frames = !o.screenshot.empty() && o.frames < 0 ? 1 : o.frames;
    // Offscreen either by the option or by SDL's video driver chosen in the environment.
    const char* driver = sdl::GetCurrentVideoDriver();
    const bool offscreen = o.offscreen || (driver && std::strcmp(driver, "offscreen") == 0);
    const bool pace = PacesFrames(offscreen, fixed, d->vsync());
    const auto start = Clock::now();
    auto last = start;
    int result = 0;
    for (long f = 0; (frames < 0 || f < frames) && !(o.stop && *o.stop); ++f) {
        const auto begin = Clock::now();
        if (!d->PollEvents()) break;
        if (beforeFrame) beforeFrame(f);
        const double now = std::chrono::duration<double>(begin - start).count();
        const double dt =
            fixed ? o.dt : (f == 0 ? 1.0 / 60.0 : std::chrono::duration<double>(begin - last).count());
        last = begin;
        d->Frame(dt, fixed ? -1 : now);
        if (!o.screenshot.empty() && f + 1 == frames && !d->SaveScreenshot(o.screenshot, error)) {
            std::fprintf(stderr, "fistwave: %s\n", error.c_str());
            result = kDesktopFailed;
        }
        d->Present();
        if (pace) std::this_thread::sleep_until(begin + std::chrono::microseconds(16667));
    }
    return result;
}

}  // namespace frontend
