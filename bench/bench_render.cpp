// The desktop renderer on this machine's GL (Mesa llvmpipe here), offscreen at 540 x 960.
//
//   BM_Frame/N          one whole frame of a run (engine frame, draw, GPU finished, buffers swapped):
//                       the game scene's player rig running with N fists from the shipped fist
//                       template in the swarm's own layout (bench/SwarmRig.h), the game's camera rig
//                       following it, its light and its ground
//   BM_SwarmVsBare/N    in one run, alternately: the camera drawing a scene of N fists (scene
//                       walk, batching, upload, one instanced draw) and a bare instanced draw of
//                       the same mesh from ready instance data; "ratio" is the first over the second
//   BM_LaunchToFirstFrame  a fresh process of this program opening the window and showing the
//                       game's first frame; "launch_ms" is from the process's start (exec) to the
//                       first swap, "in_main_ms" from main, "picture_ms" from exec to the first
//                       frame with a camera's picture (-1: none within 600 frames)
//
//   bench_render --shot FILE N   writes BM_Frame/N's picture (its first frame after the warm-up)
//                       as a PNG, to compare what the renderer draws before and after a change
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "SwarmRig.h"
#include "app/Application.h"
#include "assets/Resources.h"
#include "base/Log.h"
#include "desktop/Desktop.h"
#include "desktop/Gl.h"
#include "gameplay/FollowCamera.h"
#include "gameplay/GameControll.h"
#include "prefs/Prefs.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

frontend::Desktop& TheDesktop() {
    static std::unique_ptr<frontend::Desktop> d = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        frontend::DesktopOptions o;
        o.offscreen = true;
        std::string error;
        int code = 0;
        auto desk = frontend::Desktop::Open(o, error, code);
        if (!desk) {
            std::fprintf(stderr, "bench_render: %s\n", error.c_str());
            std::exit(1);
        }
        return desk;
    }();
    return *d;
}

/// The game's camera over its ground, and `count` fists (the game's mesh and material, each with
/// its own material copy as a fist that changes colour has) packed into the swarm's block.
Camera* BuildScene(int count, bool ground = true) {
    Engine::Reset();
    Prefs::OpenInMemory();
    RegisterRenderComponents();
    Mesh* cube = Resources::Load<Mesh>("Prefabs/Meshes/Cube");
    Material* fist = Resources::Load<Material>("Prefabs/Materials/Fist");
    Material* groundMat = Resources::Load<Material>("Prefabs/Materials/Ground");
    if (!cube) cube = Mesh::Primitive(PrimitiveType::Box);
    if (!fist) fist = Material::Create(Shader::Find("Toon/Lit"));
    if (!groundMat) groundMat = Material::Create(Shader::Find("Toon/Lit"));
    SceneObject* camObj = SceneObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->transform().SetPosition({0, 6.5f, -7});
    camObj->transform().SetEulerAngles({32, 0, 0});
    Camera* cam = camObj->AddComponent<Camera>();
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color(0.56f, 0.78f, 0.96f));
    cam->SetFarClipPlane(300);
    if (ground) {
        SceneObject* g = SceneObject::Create("Ground");
        g->transform().SetPosition({0, -0.5f, 120});
        g->transform().SetLocalScale({7, 1, 280});
        auto* r = g->AddComponent<MeshRenderer>();
        r->SetMesh(cube);
        r->SetSharedMaterial(groundMat);
    }
    SceneObject* swarm = SceneObject::Create("Swarm");
    int side = 1;
    while (side * side < count) ++side;
    const float step = std::min(0.35f, 3.0f / float(side));
    for (int i = 0; i < count; ++i) {
        SceneObject* f = SceneObject::Create("Fist");
        f->transform().SetParent(&swarm->transform(), false);
        f->transform().SetLocalPosition(
            {(float(i % side) - float(side) / 2) * step, 0.2f, (float(i / side) - float(side) / 2) * step});
        SceneObject* model = SceneObject::Create("Model");
        model->transform().SetParent(&f->transform(), false);
        model->transform().SetLocalScale({0.32f, 0.32f, 0.32f});
        auto* r = model->AddComponent<MeshRenderer>();
        r->SetMesh(cube);
        r->SetSharedMaterial(fist);
        r->material();
    }
    return cam;
}

/// The game scene as a run shows it: the player rig with `count` fists from the shipped template
/// (their own layout in the swarm's disc), running; the game's camera rig following the player,
/// its light and its ground (placements as in the game scene). Null when the swarm did not fill.
Camera* BuildRun(int count) {
    Game_FistCreate* swarm = benchrig::BuildPlayerRig();
    Transform& player = *swarm->transform().parent();
    SceneObject* ground = SceneObject::Create("Ground look");
    ground->transform().SetPosition({0, -0.5f, 120});
    ground->transform().SetLocalScale({7, 1, 280});
    auto* look = ground->AddComponent<MeshRenderer>();
    look->SetMesh(Resources::Load<Mesh>("Prefabs/Meshes/Cube"));
    look->SetSharedMaterial(Resources::Load<Material>("Prefabs/Materials/Ground"));
    SceneObject* light = SceneObject::Create("Directional Light");
    light->transform().SetEulerAngles({50, -30, 0});
    light->AddComponent<Light>();
    SceneObject* rig = SceneObject::Create("CameraRig");
    rig->AddComponent<FollowCamera>()->target = Ref<Transform>(&player);
    SceneObject* camObj = SceneObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->transform().SetParent(&rig->transform(), false);
    camObj->transform().SetLocalPosition({0, 6.5f, -7});
    camObj->transform().SetLocalEulerAngles({32, 0, 0});
    Camera* cam = camObj->AddComponent<Camera>();
    cam->SetFieldOfView(60);
    cam->SetNearClipPlane(0.3f);
    cam->SetFarClipPlane(300);
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color(0.56f, 0.78f, 0.96f));
    Engine::Frame(0.02);
    if (!benchrig::FillSwarm(*swarm, count, 200)) return nullptr;
    GameControll::SetGameRun(true);
    return cam;
}

void BM_Frame(benchmark::State& state) {
    frontend::Desktop& d = TheDesktop();
    if (!BuildRun(int(state.range(0)))) {
        state.SkipWithError("the swarm did not fill");
        Engine::Reset();
        return;
    }
    for (int i = 0; i < 60; ++i) d.Frame(1.0 / 60), d.Present();  // caches filled, gain effects gone
    for (auto _ : state) {
        d.Frame(1.0 / 60);
        frontend::gl::Finish();
        d.Present();
    }
    state.counters["fists"] = double(state.range(0));
    state.counters["draws"] = d.renderer().lastStats().drawCalls;
    state.counters["instances"] = d.renderer().lastStats().instances;
    Engine::Reset();
}
BENCHMARK(BM_Frame)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwarmVsBare(benchmark::State& state) {
    frontend::Desktop& d = TheDesktop();
    Camera* cam = BuildScene(int(state.range(0)), false);
    d.Frame(1.0 / 60);
    // The bare draw's data: the same placements and colours, computed once.
    std::vector<frontend::Instance> ready;
    const Mesh* mesh = nullptr;
    for (Renderer* r : Renderer::All()) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr) continue;
        mesh = mr->mesh();
        frontend::Instance in{};
        std::memcpy(in.model, mr->transform().localToWorldMatrix().data(), sizeof in.model);
        const Color c = mr->renderMaterial(0)->GetColor("_Color"),
                    s = mr->renderMaterial(0)->GetColor("_SColor");
        const float cc[4] = {c.r, c.g, c.b, c.a}, ss[4] = {s.r, s.g, s.b, s.a};
        std::memcpy(in.color, cc, sizeof cc);
        std::memcpy(in.shade, ss, sizeof ss);
        ready.push_back(in);
    }
    double swarm = 0, bare = 0;
    frontend::GlRenderer& r = d.renderer();
    for (auto _ : state) {
        r.BeginScreen(d.drawableWidth(), d.drawableHeight());
        frontend::gl::Finish();
        auto t0 = Clock::now();
        r.RenderCamera(*cam, nullptr);
        frontend::gl::Finish();
        auto t1 = Clock::now();
        r.BeginScreen(d.drawableWidth(), d.drawableHeight());
        frontend::gl::Finish();
        auto t2 = Clock::now();
        r.DrawInstancesDirect(*cam, *mesh, ready);
        frontend::gl::Finish();
        auto t3 = Clock::now();
        swarm += std::chrono::duration<double, std::milli>(t1 - t0).count();
        bare += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["swarm_ms"] = swarm / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["ratio"] = bare > 0 ? swarm / bare : 0;
    Engine::Reset();
}
BENCHMARK(BM_SwarmVsBare)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Milliseconds since this process was started by the kernel.
double MsSinceExec() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[4096] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the command name may hold spaces
    if (!p) return -1;
    unsigned long long start = 0;
    int field = 2;
    for (const char* q = p + 1; *q; ++q)
        if (*q == ' ' && ++field == 22) {
            start = std::strtoull(q + 1, nullptr, 10);
            break;
        }
    timespec up{};
    clock_gettime(CLOCK_BOOTTIME, &up);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (double(up.tv_sec) + double(up.tv_nsec) * 1e-9 - double(start) / ticks) * 1000.0;
}

/// The child's side of BM_LaunchToFirstFrame: the game's start-up, its first frame shown, and the
/// first frame that shows a camera's picture (the menu over the track; the start-up scene itself
/// has no camera). Prints both times from exec, then the first one from main.
int LaunchProbe() {
    const auto mainStart = Clock::now();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Log::SetStderr(false);
    Prefs::OpenInMemory();
    frontend::DesktopOptions o;
    o.offscreen = true;
    std::string error;
    int code = 0;
    auto d = frontend::Desktop::Open(o, error, code);
    if (!d) return 1;
    fistwave::RegisterGame();
    SceneRegistry::LoadSceneNow("Startup");
    double first = -1, picture = -1, inMain = -1;
    for (int f = 0; f < 600 && picture < 0; ++f) {
        d->Frame(1.0 / 60);
        d->Present();
        frontend::gl::Finish();
        if (f == 0) {
            first = MsSinceExec();
            inMain = std::chrono::duration<double, std::milli>(Clock::now() - mainStart).count();
        }
        if (!Camera::allCameras().empty()) picture = MsSinceExec();
    }
    std::printf("%.3f %.3f %.3f\n", first, picture, inMain);
    std::fflush(stdout);
    std::_Exit(0);  // the figures are out; tearing down is not part of them
}

/// This program's own path (a shell started by popen would read its own from /proc/self/exe).
std::string SelfPath() {
    char buf[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string("bench_render");
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
    double first = 0, picture = 0, inMain = 0;
    for (auto _ : state) {
        FILE* p = popen((SelfPath() + " --launch-probe").c_str(), "r");
        double a = -1, b = -1, c = -1;
        if (!p || std::fscanf(p, "%lf %lf %lf", &a, &b, &c) != 3) {
            state.SkipWithError("the launch probe printed no figure");
            if (p) pclose(p);
            return;
        }
        pclose(p);
        first += a, picture += b, inMain += c;
    }
    const double n = double(state.iterations());
    state.counters["launch_ms"] = first / n;
    state.counters["picture_ms"] = picture / n;
    state.counters["in_main_ms"] = inMain / n;
}
BENCHMARK(BM_LaunchToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

/// `--shot FILE N`: writes the picture BM_Frame/N measures (its frame after the warm-up) as a PNG,
/// to compare what the renderer draws before and after a change.
int Shot(const char* path, int fists) {
    frontend::Desktop& d = TheDesktop();
    if (!BuildRun(fists)) {
        std::fprintf(stderr, "bench_render: the swarm did not fill\n");
        return 1;
    }
    for (int i = 0; i < 60; ++i) d.Frame(1.0 / 60), d.Present();
    d.Frame(1.0 / 60);
    std::string error;
    const bool saved = d.SaveScreenshot(path, error);
    if (!saved) std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    Engine::Reset();
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--launch-probe") == 0) return LaunchProbe();
    if (argc == 4 && std::strcmp(argv[1], "--shot") == 0) return Shot(argv[2], std::atoi(argv[3]));
    Log::SetStderr(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
