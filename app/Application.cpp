#include "app/Application.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/Autoplayer.h"
#include "app/InputScript.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "canvas/UIComponents.h"
#include "core/CoreComponents.h"
#include "desktop/Desktop.h"
#include "device/Analytics.h"
#include "gameplay/GameplayComponents.h"
#include "physics/Physics.h"
#include "prefs/Prefs.h"
#include "render/RenderComponents.h"
#include "resources/ResourcesComponents.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Screen.h"
#include "scene/Time.h"
#include "screens/ScreensComponents.h"
#include "services/ServicesComponents.h"
#include "ui/UiFrameworkComponents.h"

namespace fistwave {
namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

void RegisterGame() {
    platform::RegisterRenderComponents();
    platform::RegisterPhysicsComponents();
    platform::RegisterUIComponents();
    RegisterCoreComponents();
    RegisterResourcesComponents();
    RegisterUiFrameworkComponents();
    RegisterScreensComponents();
    RegisterGameplayComponents();
    RegisterServicesComponents();
    platform::SceneRegistry::RegisterFile("Startup", "Scenes/Startup");
    platform::SceneRegistry::RegisterFile("Game", "Scenes/Game");
}

namespace {

using platform::Trace;
using platform::services::Analytics;

// The run's screen and clock: a window's drawable size and real-time frames (dt null without
// --dt) are known only once the window is open, so a windowed run writes it at its first frame.
void WriteRunStart(const Options& o, bool realTime) {
    nlohmann::ordered_json start;
    start["seed"] = o.seed;
    if (realTime)
        start["dt"] = nullptr;
    else
        start["dt"] = o.dt;
    start["width"] = platform::Screen::width();
    start["height"] = platform::Screen::height();
    Trace::Write("start", start);
}

/// One run of the game after its start-up checks: the players, the level count and the end of the
/// run, shared by the headless loop and a window's frame callback.
struct Run {
    Run(const Options& options, std::vector<InputEvent> script)
        : o(options),
          input(script.empty() ? nullptr : std::make_unique<InputPlayer>(std::move(script))),
          autoplayer(options.autoplay ? std::make_unique<Autoplayer>() : nullptr),
          // Level results counted from here: the win and fail screens each send one when they open.
          resultsBefore(Analytics::LevelResults()),
          // Level results go to standard output, or beside the log on standard error when the trace
          // has standard output.
          results(options.trace == "-" ? stderr : stdout) {}

    void WriteStart(bool realTime) const { WriteRunStart(o, realTime); }

    long LevelsDone() const { return Analytics::LevelResults() - resultsBefore; }

    void ReportRuns() {
        if (!printResults || !autoplayer) return;
        for (; printed < autoplayer->Runs().size(); ++printed)
            std::fprintf(results, "%s\n", Autoplayer::Describe(autoplayer->Runs()[printed]).c_str());
        std::fflush(results);
    }

    void BeforeFrame(long f) {
        if (f == 0) platform::SceneRegistry::LoadSceneNow("Startup");
        if (input) input->BeforeFrame(f);
        if (autoplayer) autoplayer->BeforeFrame(f);
    }

    /// A window's frame callback, before each of its frames.
    void WindowFrame(long f) {
        if (f == 0) WriteStart(!o.dtSet);
        ReportRuns();
        if (o.levels > 0 && LevelsDone() >= o.levels) {
            g_stop = 1;
            return;
        }
        BeforeFrame(f);
        frame = f + 1;
    }

    /// After the window's run (or in place of it, without a display); the process's exit code.
    int AfterWindow(int rc) {
        ReportRuns();
        if (rc == frontend::kDesktopNoDisplay) {
            // No display here: the same game, headless, played by the built-in player.
            if (!autoplayer) autoplayer = std::make_unique<Autoplayer>();
            platform::Screen::SetSize(o.width, o.height);
            WriteStart(false);
            // The console shows the level results; only errors of the log join them there (the
            // trace, when asked for, still has every line).
            platform::Log::SetStderr(false);
            errorEcho = platform::Log::AddSink([](platform::LogLevel level, std::string_view text) {
                if (level == platform::LogLevel::Error)
                    std::fprintf(stderr, "[error] %.*s\n", static_cast<int>(text.size()), text.data());
            });
            return Headless(true);
        }
        if (rc != 0) {
            Trace::Close();
            platform::Prefs::Close();
            platform::Engine::Reset();
            return 1;
        }
        return End();
    }

    /// The frames without a window: `fallback` when played for lack of a display.
    int Headless(bool fallback) {
        printResults = autoplayer != nullptr;  // each level's result, as the fallback prints
        // Played by the built-in player for lack of a display, a run without a limit stops after
        // one lap of the five tracks.
        const long levels = fallback && o.levels < 0 && o.frames < 0 ? 5 : o.levels;
        while ((o.frames < 0 || frame < o.frames) && !g_stop) {
            BeforeFrame(frame);
            platform::Engine::Frame(o.dt);
            ++frame;
            ReportRuns();
            if (levels > 0 && LevelsDone() >= levels) break;
        }
        return End();
    }

    int End() {
        // The player notes a result when it sees the end screen, which may be the frame not run.
        if (autoplayer && printResults) {
            autoplayer->BeforeFrame(frame);
            ReportRuns();
        }
        platform::Engine::Quit();
        if (errorEcho >= 0) {
            platform::Log::RemoveSink(errorEcho);
            platform::Log::SetStderr(true);
            errorEcho = -1;
        }
        nlohmann::ordered_json end;
        end["frames"] = frame;
        end["levels"] = LevelsDone();
        Trace::Write("end", end);
        Trace::Close();
        platform::Prefs::Close();
        // Every object and routine goes, so nothing of the run is left for the leak check at exit.
        platform::Engine::Reset();
        return 0;
    }

    const Options o;
    std::unique_ptr<InputPlayer> input;
    std::unique_ptr<Autoplayer> autoplayer;
    const long resultsBefore;
    std::FILE* const results;
    long frame = 0;
    bool printResults = false;
    std::size_t printed = 0;
    int errorEcho = -1;
};

}  // namespace

int RunApplication(const Options& o) {
    using namespace platform;
    // A bad script stops the run before anything of it happens.
    std::vector<InputEvent> script;
    if (!o.input.empty()) {
        std::string error;
        if (!LoadInputScript(o.input, script, error)) {
            std::fprintf(stderr, "fistwave: %s\n", error.c_str());  // its values are escaped
            return 2;
        }
    }
    Random::InitState(o.seed);
    Screen::SetSize(o.width, o.height);

    std::string traceError;
    if (!o.trace.empty() && !Trace::Open(o.trace, &traceError)) {
        std::fprintf(stderr, "fistwave: %s\n", EscapeForMessage(traceError).c_str());
        return 1;
    }
    // With the trace on standard output, the console copy of the log goes to standard error only.
    // A store that cannot be opened is reported once, by the line below, not also by the log's
    // console copy (the trace still gets the log line).
    const std::string prefsPath = o.prefs.empty() ? Prefs::DefaultPath() : o.prefs;
    {
        const bool echo = Log::Stderr();
        Log::SetStderr(false);
        const bool opened = Prefs::Open(prefsPath);
        Log::SetStderr(echo);
        if (!opened) {
            std::fprintf(stderr, "fistwave: %s\n", EscapeForMessage(Prefs::LastError()).c_str());
            Trace::Close();
            return 1;
        }
    }
    if (o.headless) WriteRunStart(o, false);

    RegisterGame();
    g_stop = 0;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The run's state lives on the heap: the browser's frame loop goes on after this returns.
    auto run = std::make_shared<Run>(o, std::move(script));
    if (o.headless) return run->Headless(false);

    frontend::DesktopOptions d;
    d.width = o.sizeSet ? o.width : 540;
    d.height = o.sizeSet ? o.height : 960;
    d.dt = o.dtSet ? o.dt : -1;
    d.frames = o.frames;
    d.screenshot = o.screenshot;
    d.stop = &g_stop;
    d.finished = [run](int rc) { run->AfterWindow(rc); };
    run->printResults = run->autoplayer != nullptr;
    const int rc = frontend::RunDesktop(d, [run](long f) { run->WindowFrame(f); });
    // In the browser the page's frame loop runs on and calls `finished` when the run stops.
    if (rc == frontend::kDesktopRunning) return 0;
    return run->AfterWindow(rc);
}

int Main(int argc, const char* const* argv) {
    Options o;
    std::string error;
    if (!ParseCommandLine(argc, argv, o, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());  // already escaped
        return 2;
    }
    if (o.help) {
        std::fputs(HelpText(), stdout);
        return 0;
    }
    return RunApplication(o);
}

}  // namespace fistwave
