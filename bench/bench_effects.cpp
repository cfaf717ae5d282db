// Camera image effects and line charts.
//
//   BM_Pass/K        one full-screen pass at 540 x 960 in the desktop renderer (Mesa llvmpipe
//                    here), GPU finished: K = 0 the plain copy, 1 the radial blur, 2 the iterated
//                    blur (15 samples), 3 the depth-based blur; the same source image every time
//   BM_SmoothChart   rebuilding the mesh of a smooth chart of 1,000 points (Graphic::Rebuild)
//   BM_ChartQuadsBare  the same quads written straight into a mesh builder from ready samples
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/UIComponents.h"
#include "desktop/Desktop.h"
#include "desktop/Gl.h"
#include "lines/DrawLineComponent.h"
#include "lines/UIDrawLine.h"
#include "prefs/Prefs.h"
#include "render/Material.h"
#include "render/RenderBackend.h"
#include "render/RenderComponents.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

using namespace platform;

namespace {

constexpr int kW = 540, kH = 960;

frontend::Desktop& TheDesktop() {
    static std::unique_ptr<frontend::Desktop> d = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        frontend::DesktopOptions o;
        o.offscreen = true;
        o.width = kW;
        o.height = kH;
        std::string error;
        int code = 0;
        auto desk = frontend::Desktop::Open(o, error, code);
        if (!desk) {
            std::fprintf(stderr, "bench_effects: %s\n", error.c_str());
            std::exit(1);
        }
        return desk;
    }();
    return *d;
}

/// A busy picture: stripes and a gradient, so that a blur has something to change.
std::vector<Color32> Picture() {
    std::vector<Color32> px(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            px[std::size_t(y) * kW + std::size_t(x)] =
                Color32(uint8_t((x / 20) % 2 ? 255 : 0), uint8_t(y * 255 / kH),
                        uint8_t((y / 30) % 2 ? 200 : 40), 255);
    return px;
}

void BM_Pass(benchmark::State& state) {
    TheDesktop();
    Engine::Reset();
    RegisterRenderComponents();
    const char* shaders[] = {nullptr, "Hidden/RadialBlur", "Hidden/IteratedMotionBlur",
                             "Hidden/MotionBlurWithDepth"};
    const char* shaderName = shaders[state.range(0)];
    RenderImage src(kW, kH), dst(kW, kH);
    const std::vector<Color32> picture = Picture();
    src.WritePixels(picture);
    std::unique_ptr<Material> m;
    if (shaderName) {
        m = std::make_unique<Material>(Shader::Find(shaderName));
        m->SetFloat("_BlurFactor", 0.3f);
        m->SetVector("_BlurCenter", Vector4(0.5f, 0.3f, 0, 0));
        m->SetFloat("_Value", 0.125f);
        m->SetFloat("_BlurSize", 0.5f);
        // A camera turned a little between frames, so the depth blur samples away from the pixel.
        const Matrix4x4 proj = Matrix4x4::Perspective(60, float(kW) / kH, 0.3f, 1000);
        const Matrix4x4 cur = proj * Matrix4x4::WorldToCamera({0, 6, -8}, Quaternion::Euler(30, 0, 0));
        const Matrix4x4 pre = proj * Matrix4x4::WorldToCamera({0, 6, -8}, Quaternion::Euler(30, 2, 0));
        m->SetMatrix("_PreViewMatrix", pre);
        m->SetMatrix("_CurViewInserseMatrix", cur.inverse());
        if (!RenderBackend::Current().SupportsShader(*m->shader())) {
            state.SkipWithError("the renderer has no pass for the shader");
            return;
        }
    }
    auto run = [&] {
        if (m)
            Graphics::Blit(src, &dst, *m);
        else
            Graphics::Blit(src, &dst);
        frontend::gl::Finish();
    };
    // Both sides do their work: the copy reproduces the picture, a blur changes it.
    run();
    const bool same = dst.ReadPixels() == picture;
    if (same != !m) {
        state.SkipWithError(m ? "the pass left the picture unchanged" : "the copy changed the picture");
        return;
    }
    for (auto _ : state) run();
    state.counters["pixels"] = double(kW) * kH;
}
BENCHMARK(BM_Pass)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

/// 1,000 points across a 1,000-unit chart: a wavy run of counts.
std::vector<Vector3> ChartPoints() {
    std::vector<Vector3> pts;
    for (int i = 0; i < 1000; ++i) pts.push_back({float(i), 100 + 80 * std::sin(float(i) * 0.05f), 0});
    return pts;
}

void BM_SmoothChart(benchmark::State& state) {
    Engine::Reset();
    Screen::SetSize(1080, 1920);
    RegisterUIComponents();
    RegisterLinesComponents();
    SceneObject* canvas = SceneObject::CreateUI("Canvas");
    canvas->AddComponent<Canvas>();
    SceneObject* o = SceneObject::CreateUI("Chart");
    o->transform().SetParent(&canvas->transform(), false);
    static_cast<RectTransform&>(o->transform()).SetSizeDelta({1000, 200});
    auto* chart = o->AddComponent<DrawLineComponent>();
    chart->SetLineType(LineType::Smooth);
    chart->AddPoint(ChartPoints());
    for (auto _ : state) {
        chart->Rebuild();
        benchmark::DoNotOptimize(chart->mesh().vertices.data());
    }
    state.counters["quads"] = double(chart->mesh().vertices.size() / 4);
    Engine::Reset();
}
BENCHMARK(BM_SmoothChart)->Unit(benchmark::kMicrosecond);

void BM_ChartQuadsBare(benchmark::State& state) {
    // The samples of every interval computed once beforehand; each iteration only writes quads.
    const std::vector<Vector3> pts = ChartPoints();
    std::vector<Vector3> samples, all;
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vector3 lsp = i >= 2 ? pts[i - 2] : Vector3::zero();
        UIDrawLine::GetBezierList(samples, pts[i], pts[i + 1], lsp, pts[i + 1], 2, 2);
        all.insert(all.end(), samples.begin(), samples.end());
        ends.push_back(all.size());
    }
    VertexHelper vh;
    UIMesh mesh;
    const Color32 white(255, 255, 255, 255);
    for (auto _ : state) {
        vh.Clear();
        std::size_t start = 0;
        for (std::size_t end : ends) {
            for (std::size_t j = start; j + 1 < end; ++j)
                UIDrawLine::DrawLine(vh, all[j], all[j + 1], 1, white);
            start = end;
        }
        vh.FillMesh(mesh);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.counters["quads"] = double(mesh.vertices.size() / 4);
}
BENCHMARK(BM_ChartQuadsBare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
