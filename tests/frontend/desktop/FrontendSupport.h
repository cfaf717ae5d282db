#pragma once
// Scaffolding of the front-end tests: one offscreen desktop (no display, no sound card needed)
// shared by a test suite, a fresh application per test, scene builders and pixel helpers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas/UIComponents.h"
#include "desktop/Desktop.h"
#include "prefs/Prefs.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace fetest {

using namespace platform;

/// Keeps the libraries SDL and GL load at run time loaded to the end of the process: the leak
/// checker cannot name the memory of a library that is gone (it shows as an unknown module and
/// cannot be told apart from ours). No leak is suppressed.
inline void PinDriverLibraries() {
    static const bool pinned = [] {
        for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLESv2.so.2", "libGL.so.1",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libdbus-1.so.3"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        return true;
    }();
    (void)pinned;
}

/// Opens an offscreen desktop with the dummy sound driver; fails the test when it cannot.
inline std::unique_ptr<frontend::Desktop> OpenOffscreen(bool gles = false) {
    PinDriverLibraries();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    frontend::DesktopOptions o;
    o.offscreen = true;
    o.gles = gles;
    std::string error;
    int code = 0;
    auto d = frontend::Desktop::Open(o, error, code);
    EXPECT_TRUE(d) << error;
    return d;
}

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop = OpenOffscreen(); }
    static void TearDownTestSuite() {
        desktop.reset();
        Engine::Reset();
    }
    void SetUp() override {
        ASSERT_TRUE(desktop);
        Engine::Reset();
        Prefs::OpenInMemory();
        RegisterRenderComponents();
        RegisterUIComponents();
    }
    void TearDown() override { Engine::Reset(); }

    /// One frame drawn; the screen's pixels are read back into `pixels`.
    void Frame(double dt = 1.0 / 60) {
        desktop->Frame(dt);
        pixels = desktop->ReadScreen();
        width = desktop->drawableWidth();
        height = desktop->drawableHeight();
    }
    Color32 At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    Color32 At(Vector3 screen) const { return At(int(screen.x), int(screen.y)); }
    /// Pixels in [x0, x1) x [y0, y1) for which `pred` holds.
    template <class Pred>
    int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += pred(At(x, y)) ? 1 : 0;
        return n;
    }

    static inline std::unique_ptr<frontend::Desktop> desktop;
    std::vector<Color32> pixels;
    int width = 0, height = 0;
};

/// Colour distance, largest channel difference.
inline int Diff(Color32 a, Color32 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}
inline bool Near(Color32 a, Color32 b, int tolerance = 6) { return Diff(a, b) <= tolerance; }
/// Grey: the channels agree and the pixel is neither black nor white.
inline bool IsGrey(Color32 c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 8 && c.r > 30 && c.r < 230;
}

/// The game's camera placement: behind and above the swarm, looking down the track.
inline Camera* MakeCamera(Color background = Color(0.2f, 0.3f, 0.5f)) {
    SceneObject* o = SceneObject::Create("Main Camera");
    o->SetTag("MainCamera");
    o->transform().SetPosition({0, 6, -8});
    o->transform().SetEulerAngles({30, 0, 0});
    Camera* c = o->AddComponent<Camera>();
    c->SetClearFlags(CameraClearFlags::SolidColor);
    c->SetBackgroundColor(background);
    return c;
}

inline Material* ToonMaterial(Color color, Color shadow = Color(0.6f, 0.6f, 0.6f)) {
    Material* m = Material::Create(Shader::Find("Toon/Lit"));
    m->SetColor("_Color", color);
    m->SetColor("_SColor", shadow);
    return m;
}

inline MeshRenderer* MakeMesh(const std::string& name, PrimitiveType type, Vector3 position, Vector3 scale,
                              Material* material, Transform* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name);
    if (parent) o->transform().SetParent(parent, false);
    o->transform().SetLocalPosition(position);
    o->transform().SetLocalScale(scale);
    auto* r = o->AddComponent<MeshRenderer>();
    r->SetMesh(Mesh::Primitive(type));
    r->SetSharedMaterial(material);
    return r;
}

/// A swarm of `count` fists packed into a block at most 3 units wide around the origin, as
/// children of "Swarm".
inline SceneObject* MakeSwarm(int count, Material* material) {
    SceneObject* swarm = SceneObject::Create("Swarm");
    const int side = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    const float step = std::min(0.3f, 3.0f / float(side)), size = step * 0.8f;
    for (int i = 0; i < count; ++i) {
        const float x = (float(i % side) - float(side - 1) / 2) * step;
        const float z = (float(i / side) - float(side - 1) / 2) * step;
        MakeMesh("Fist", PrimitiveType::Box, {x, size / 2, z}, {size, size, size}, material,
                 &swarm->transform());
    }
    return swarm;
}

}  // namespace fetest
