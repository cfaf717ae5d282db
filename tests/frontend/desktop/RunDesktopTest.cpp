/*
 * Exercises the desktop front end's whole run: a fixed number of frames ending in a screenshot,
 * the choice to pace frames, and start-up without a display or a font. RunDesktop() drives its own
 * loop and calls back once per frame, so the first test changes the scene and records the clock
 * from inside that callback. The tests steer start-up through environment variables, which belong
 * to the whole process and must be set before the desktop opens.
 */
#include <stb/stb_image.h>

#include "FrontendSupport.h"
#include "base/Log.h"
#include "scene/Time.h"

namespace fetest {
namespace {

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("FISTWAVE_TEST_TMP");
    // An empty variable counts as unset; otherwise the file would land in the root directory. With
    // the variable at /x/y, the name a.png gives /x/y/a.png.
    std::string d = dir && *dir ? dir : "/tmp";
    std::filesystem::create_directories(d);
    return d + "/" + name;
}

TEST(RunDesktopTest, FixedFramesEndInAScreenshotOfTheLastOne) {
    Engine::Reset();
    RegisterRenderComponents();
    PinDriverLibraries();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    frontend::DesktopOptions o;
    o.offscreen = true;
    o.frames = 4;
    o.dt = 0.05;
    o.screenshot = TempPath("last-frame.png");
    // A picture left by an earlier run would otherwise pass for this one's.
    std::filesystem::remove(o.screenshot);
    std::vector<long> frames;
    std::vector<double> times;
    Camera* cam = nullptr;
    // The callback runs before its frame is drawn: the green set in frame 3 must already be in the
    // screenshot of frame 3.
    const int rc = frontend::RunDesktop(o, [&](long f) {
        frames.push_back(f);
        times.push_back(Time::timeAsDouble());
        if (f == 0) cam = MakeCamera(Color(1, 0, 0));
        if (f == 3) cam->SetBackgroundColor(Color(0, 1, 0));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(frames, (std::vector<long>{0, 1, 2, 3}));
    ASSERT_EQ(times.size(), 4u);
    // The clock starts at 0 in the first callback and advances by exactly dt: 0, 0.05, 0.10, 0.15.
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.05 * double(i), 1e-9);
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels fixes the layout at RGBA whatever the file holds, so bytes 0 and 1 are
    // the first pixel's red and green.
    unsigned char* png = stbi_load(o.screenshot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(png[0], 0);  // top-left pixel: the last frame's green
    EXPECT_EQ(png[1], 255);
    stbi_image_free(png);
    Engine::Reset();
}

TEST(RunDesktopTest, RealTimeFramesArePacedOffscreenToo) {
    struct Case {
        bool offscreen, fixedStep, displaySyncs, paced;
    } cases[] = {
        {false, false, false, true},  // a window without vsync
        {true, false, false, true},   // offscreen, real time: still at most 60 a second
        {true, true, false, false},   // offscreen with --dt: as fast as it can
        {false, true, false, true},   // a window with --dt still shows its frames at 60
        {false, false, true, false},  // the display's sync paces it
    };
    // In these cases pacing is off only when the display already syncs, or when an offscreen run
    // has a fixed step. A failure prints the three flags as digits, such as 110.
    for (const Case& c : cases)
        EXPECT_EQ(frontend::PacesFrames(c.offscreen, c.fixedStep, c.displaySyncs), c.paced)
            << c.offscreen << c.fixedStep << c.displaySyncs;
}

TEST(RunDesktopTest, WithoutADisplayItSaysSoInOneLineAndAsksForTheHeadlessFallback) {
    Engine::Reset();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // This variable can force an SDL driver that needs no display, so clearing the two display
    // variables alone would not be enough.
    unsetenv("SDL_VIDEODRIVER");
    bool ran = false;
    ::testing::internal::CaptureStderr();
    const int rc = frontend::RunDesktop({}, [&](long) { ran = true; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, frontend::kDesktopNoDisplay);
    EXPECT_FALSE(ran);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    // Exactly one newline means one complete line, with no further messages around it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace fetest

namespace fetest {
namespace {

TEST(RunDesktopTest, AMissingFontCostsTheCaptionsNotTheGame) {
    Engine::Reset();
    RegisterRenderComponents();
    setenv("FISTWAVE_FONT", "/nonexistent/font.ttf", 1);
    // Has to exist before the desktop opens, because the font error is logged during opening.
    LogCapture log;
    auto d = OpenOffscreen();
    // Cleared straight after opening so that later tests in this process get their usual font.
    unsetenv("FISTWAVE_FONT");
    ASSERT_TRUE(d);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "/nonexistent/font.ttf")) << "the reason is logged";
    Camera* cam = MakeCamera(Color(0, 0, 0));
    MeshRenderer* box =
        MakeMesh("Box", PrimitiveType::Box, {0, 1, 4}, {1, 1, 1}, ToonMaterial(Color::blue()));
    d->Frame(1.0 / 60);
    const auto px = d->ReadScreen();
    const Vector3 p = cam->WorldToScreenPoint(box->transform().position());
    // Pixels are stored row by row from the bottom, like screen points: at width 540, the point
    // (270, 480) is index 480 * 540 + 270 = 259470.
    EXPECT_GT(px[std::size_t(p.y) * std::size_t(d->drawableWidth()) + std::size_t(p.x)].b, 100);
    d.reset();
    Engine::Reset();
}

}  // namespace
}  // namespace fetest
