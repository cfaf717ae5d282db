#include "web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "desktop/AudioDevice.h"
#include "desktop/Gl.h"
#include "desktop/GlRenderer.h"
#include "device/Haptics.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/Screen.h"
#include "sound/AudioSource.h"
#include "web/WebInput.h"

// The page's script (page.js) defines Module.fistwavePage: the canvas, the pointer queue, the
// status shown to the player and the saves' sync. These are the calls into it. Plain "!=" only in
// the scripts: they are C++ tokens to the preprocessor and clang-format.

// Shows `text` in the page's error element (the canvas cannot show anything).
EM_JS(void, fistwave_page_error, (const char* text), { Module['fistwavePage'].error(UTF8ToString(text)); });

// The drawing buffer's size the page chose for the canvas (CSS size times the pixel ratio).
EM_JS(void, fistwave_page_size, (int* width, int* height), {
    var size = Module['fistwavePage'].size();
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
});

// Moves up to `max` queued pointer events into `out`, six numbers each (kind, action, id, button,
// x, y); returns how many.
EM_JS(int, fistwave_page_pointers, (double* out, int max), {
    var queue = Module['fistwavePage'].pointers;
    var n = Math.min(max, queue.length);
    for (var i = 0; i < n; i++) {
        var e = queue[i];
        for (var k = 0; k < 6; k++) HEAPF64[(out >> 3) + i * 6 + k] = e[k];
    }
    queue.splice(0, n);
    return n;
});

// The frame counters the page's hook (window.fistwave) shows.
EM_JS(void, fistwave_page_frame, (double frame, double frameMs),
      { Module['fistwavePage'].frame(frame, frameMs); });

// The run is over: the page says so (the last frame stays on the canvas).
EM_JS(void, fistwave_page_done, (double frames), { Module['fistwavePage'].done(frames); });

// The run is over but the page stays: the runtime is kept (no exit, no static destructors, the last
// frame stays on the canvas) and the sound stops.
EM_JS(void, fistwave_page_keep_runtime, (), {
    runtimeKeepalivePush();
    var audio = Module['fistwaveAudio'];
    if (audio) audio.context.suspend();
});

// A committed change of the saves: the page copies the file system to IndexedDB.
EM_JS(void, fistwave_page_save, (), { Module['fistwavePage'].save(); });

// One vibration pulse, where the browser can vibrate.
EM_JS(void, fistwave_page_vibrate, (int ms), {
    if (typeof navigator != 'undefined' && navigator.vibrate) navigator.vibrate(ms);
});

namespace frontend {
namespace {

/// Everything of the running page; lives until the page closes.
struct Page {
    DesktopOptions options;
    std::function<void(long)> beforeFrame;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    GlRenderer* renderer = nullptr;  // owned by the engine as its render backend
    std::unique_ptr<AudioDevice> audio;
    WebInput input;
    long frame = 0;
    double start = 0, last = 0;  // ms
    int width = 0, height = 0;
};

Page* g_page = nullptr;

void Fail(const std::string& text) {
    std::fprintf(stderr, "fistwave: %s\n", text.c_str());
    fistwave_page_error(text.c_str());
}

void PollPointers(Page& p) {
    double buffer[6 * 64];
    for (int n; (n = fistwave_page_pointers(buffer, 64)) > 0;) {
        for (int i = 0; i < n; ++i) {
            const double* e = buffer + 6 * i;
            PagePointer ev;
            ev.kind = e[0] == 0 ? PagePointer::Kind::Mouse : PagePointer::Kind::Touch;
            ev.action = static_cast<PagePointer::Action>(std::clamp(int(e[1]), 0, 3));
            ev.id = int(e[2]);
            ev.button = int(e[3]);
            ev.x = float(e[4]);
            ev.y = float(e[5]);
            p.input.Handle(ev);
        }
        if (n < 64) break;
    }
}

void Finish(Page& p) {
    fistwave_page_keep_runtime();
    emscripten_cancel_main_loop();
    std::fprintf(stderr, "fistwave: the run ended after %ld frames\n", p.frame);
    fistwave_page_done(double(p.frame));
    // The app's end of the run: the last results, the trace's end line, the saves closed.
    if (p.options.finished) p.options.finished(0);
}

/// One frame, as the desktop's loop runs it: input, the app's per-frame work, the engine frame.
void Frame(void* arg) {
    Page& p = *static_cast<Page*>(arg);
    const DesktopOptions& o = p.options;
    if ((o.frames >= 0 && p.frame >= o.frames) || (o.stop && *o.stop)) {
        Finish(p);
        return;
    }
    const double begin = emscripten_get_now();
    fistwave_page_size(&p.width, &p.height);
    platform::Screen::SetSize(std::max(1, p.width), std::max(1, p.height));
    PollPointers(p);
    if (p.beforeFrame) p.beforeFrame(p.frame);
    const bool fixed = o.dt > 0;
    const double dt =
        fixed ? o.dt : (p.frame == 0 ? 1.0 / 60.0 : std::clamp((begin - p.last) / 1000.0, 0.0, 0.25));
    p.last = begin;
    platform::Engine::Frame(dt, fixed ? -1 : (begin - p.start) / 1000.0);
    ++p.frame;
    fistwave_page_frame(double(p.frame), emscripten_get_now() - begin);
}

}  // namespace

int RunPage(const DesktopOptions& o, const std::function<void(long)>& beforeFrame) {
    if (g_page) {
        Fail("the game already runs on this page");
        return kDesktopFailed;
    }
    auto page = std::make_unique<Page>();
    page->options = o;
    page->beforeFrame = beforeFrame;

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.depth = true;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    page->context = emscripten_webgl_create_context("#canvas", &attrs);
    if (page->context <= 0) {
        Fail(
            "This browser cannot run the game: it has no WebGL 2 (try a current Chrome, Firefox or Safari, "
            "with hardware acceleration on).");
        return kDesktopFailed;
    }
    emscripten_webgl_make_context_current(page->context);
    std::string missing;
    if (!gl::Load([](const char* name) { return emscripten_webgl_get_proc_address(name); }, missing)) {
        Fail("This browser's WebGL 2 lacks " + missing + ".");
        return kDesktopFailed;
    }
    const char* device = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
    try {
        auto renderer = std::make_unique<GlRenderer>(true, device ? device : "WebGL 2");
        page->renderer = renderer.get();
        platform::RenderBackend::SetCurrent(std::move(renderer));
    } catch (const std::exception& e) {
        Fail(std::string("The game's renderer could not start: ") + e.what());
        return kDesktopFailed;
    }
    GlRenderer* r = page->renderer;
    using platform::Engine;
    using platform::FrameStage;
    // The same screen passes as the desktop's, in the same places of the frame.
    Engine::AddHook(
        FrameStage::Render, [r] { r->BeginScreen(platform::Screen::width(), platform::Screen::height()); },
        platform::HookOrder::ScreenBegin);
    Engine::AddHook(
        FrameStage::Render, [r] { r->DrawCanvases(); }, platform::HookOrder::Canvases);
    Engine::AddHook(
        FrameStage::EndOfFrame, [r] { r->DrawGuiLabels(); }, platform::HookOrder::GuiLabelsDraw);

    if (o.audio) {
        std::string why;
        page->audio = AudioDevice::Open(why);
        if (page->audio)
            platform::AudioOutput::Install(page->audio.get());
        else
            platform::Log::Warning("no sound (" + why + "); playing silently");
    }
    platform::Haptics::SetSink([](int ms, float strength) {
        if (strength > 0) fistwave_page_vibrate(ms);
    });
    platform::Prefs::SetCommitHook([] { fistwave_page_save(); });
    // Stores made before the hook was set (none at start-up normally) reach IndexedDB too.
    fistwave_page_save();

    page->start = page->last = emscripten_get_now();
    g_page = page.release();
    // The browser calls Frame before each repaint from here on; the caller returns to it.
    emscripten_set_main_loop_arg(Frame, g_page, 0, 0);
    return kDesktopRunning;
}

}  // namespace frontend
