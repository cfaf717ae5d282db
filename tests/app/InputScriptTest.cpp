/*
 * Checks that text scripts of timed pointer and click lines parse into events, that bad text or
 * unreadable paths give a one-line error and no events, and that parsed events drive a real
 * canvas. The parser tests compare the event list directly. The playback tests share a fixture
 * with two buttons of the same name; it runs a script through the parser and then through a player
 * that acts before each engine frame. Results come back through counters raised by the buttons'
 * click callbacks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/EventSystem.h"
#include "canvas/Image.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "scene/Transform.h"
#include "support/Fresh.h"

using fistwave::InputEvent;
using fistwave::ParseInputScript;
using Kind = fistwave::InputEvent::Kind;
using namespace platform;

namespace {

TEST(InputScript, GoodLinesWithCommentsBlankLinesAndSharedFrames) {
    const std::string text =
        "# a drag, then a click\n"
        "\n"
        "0 down 540 400\n"
        "  3\tmove 600.5 -20   # off the bottom edge is allowed\n"
        "3 up 600.5 -20\r\n"
        "10 click Btn Play\n"
        "10 click mBtnRestart#trailing comment\n";
    std::vector<InputEvent> ev;
    std::string err;
    ASSERT_TRUE(ParseInputScript(text, ev, err)) << err;
    ASSERT_EQ(ev.size(), 5u);
    const struct {
        long frame;
        Kind kind;
        float x, y;
        const char* name;
        int line;
    } expected[] = {{0, Kind::Down, 540, 400, "", 3},
                    {3, Kind::Move, 600.5f, -20, "", 4},
                    {3, Kind::Up, 600.5f, -20, "", 5},
                    {10, Kind::Click, 0, 0, "Btn Play", 6},
                    {10, Kind::Click, 0, 0, "mBtnRestart", 7}};
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].frame, expected[i].frame) << i;
        EXPECT_EQ(ev[i].kind, expected[i].kind) << i;
        EXPECT_FLOAT_EQ(ev[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(ev[i].y, expected[i].y) << i;
        EXPECT_EQ(ev[i].name, expected[i].name) << i;
        EXPECT_EQ(ev[i].line, expected[i].line) << i;
    }
    // The list still holds the five events from above, so finding it empty afterwards shows that a
    // parse replaces old content instead of appending.
    EXPECT_TRUE(ParseInputScript("", ev, err)) << "an empty script is no error";
    EXPECT_TRUE(ev.empty());
}

TEST(InputScript, BadLinesAreRefusedNamingTheLine) {
    // The text is a std::string because some cases contain a NUL, which a plain C string would end
    // at; those cases pass their length explicitly.
    const struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"down 1 2", "line 1:"},
        {std::string("0 down 1\0"
                     "5 2",
                     10),
         "line 1:"},  // a NUL inside a coordinate
        {std::string("0 down 1 2\0", 11), "line 1:"},
        {"0 down 0x10 2", "line 1:"},
        {"0 frobnicate\x01\x1b[2J 1 2", "line 1:"},
        {"-1 down 1 2", "line 1:"},
        {"1.5 down 1 2", "line 1:"},
        {"0 down 1", "line 1:"},
        {"0 down 1 2 3", "line 1:"},
        {"0 down x 2", "line 1:"},
        {"0 down nan 2", "line 1:"},
        {"0 down 1e999 2", "line 1:"},
        {"0 press 1 2", "line 1:"},
        {"0", "line 1:"},
        {"0 click", "line 1:"},
        {"0 click   # only a comment", "line 1:"},
        {"# ok\n5 down 1 2\n\n4 up 1 2", "line 4:"},
        {"0 up 1 2\n0 DOWN 1 2", "line 2:"},
        {"99999999999999 down 1 2", "line 1:"},
    };
    for (const auto& c : cases) {
        // Starts with one event in the list, so the emptiness check below fails if the parser
        // merely leaves its output untouched on error.
        std::vector<InputEvent> ev{InputEvent{}};
        std::string err;
        EXPECT_FALSE(ParseInputScript(c.text, ev, err)) << c.text;
        // rfind with position 0 can only match at the start, so this asks for the line number as a
        // prefix, not somewhere in the message.
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.text << " -> " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // wrongly count as control bytes.
        for (char ch : err) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << "control byte in: " << err;
        EXPECT_TRUE(ev.empty()) << "nothing of a bad script is kept: " << c.text;
    }
}

TEST(InputScript, AFolderOrAMissingFileIsNotAScript) {
    const char* t = std::getenv("FISTWAVE_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(t && *t ? t : "/tmp") / "script-folder";
    std::filesystem::create_directories(dir);
    // Three failing paths: the folder itself, a file that was not created in it, and a path with a
    // line break, which must not split the error message in two.
    for (const std::string& path :
         {dir.string(), (dir / "missing.txt").string(), dir.string() + "\nforged"}) {
        std::vector<InputEvent> ev;
        std::string err;
        EXPECT_FALSE(LoadInputScript(path, ev, err)) << path;
        EXPECT_NE(err.find("input script"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << "escaped: " << err;
        EXPECT_TRUE(ev.empty());
    }
}

/// A 1080 x 1920 screen with a canvas scaled from 720 x 1280 and one button.
class ScriptPlayback : public ::testing::Test {
protected:
    // Both screen ratios, 1080/720 and 1920/1280, are 1.5, so one canvas unit is 1.5 pixels
    // whichever axis the scaler goes by.
    void SetUp() override {
        testsupport::FreshApplication();
        Screen::SetSize(1080, 1920);
        SceneObject* canvas = SceneObject::CreateUI("Canvas");
        canvas->AddComponent<Canvas>();
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        scaler->SetUiScaleMode(CanvasScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({720, 1280});
        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
        button = AddButton("Play", canvas, {100, -200});
        // The same name off screen (a hidden screen moved past the canvas edge).
        AddButton("Play", canvas, {2000, 0})->onClick.Add([this] { ++offScreenClicks; });
        button->onClick.Add([this] { ++clicks; });
        // This frame runs before the test body and is not counted by Play, whose script frames
        // start at 0 in its own loop.
        Engine::Frame(1.0 / 60);
    }
    void TearDown() override { Engine::Reset(); }
    Button* AddButton(const std::string& name, SceneObject* parent, Vector2 pos) {
        SceneObject* go = SceneObject::CreateUI(name);
        go->transform().SetParent(&parent->transform(), false);
        auto& rt = dynamic_cast<RectTransform&>(go->transform());
        // Size and position are in canvas units: 200 x 100 covers 300 x 150 pixels, so the button
        // at (100, -200) spans x 540 to 840 and y 585 to 735.
        rt.SetSizeDelta({200, 100});
        rt.SetAnchoredPosition(pos);
        go->AddComponent<Image>();
        return go->AddComponent<Button>();
    }
    // Runs frames 0 to frames - 1, so the count must be greater than the last frame number in the
    // script or its final events are not played. A failed ASSERT here only leaves this helper; the
    // calling test goes on.
    void Play(const std::string& script, int frames) {
        std::vector<InputEvent> ev;
        std::string err;
        ASSERT_TRUE(ParseInputScript(script, ev, err)) << err;
        fistwave::InputPlayer player(std::move(ev));
        for (long f = 0; f < frames; ++f) {
            // Events go in ahead of the engine frame, so that frame's update can already see them.
            player.BeforeFrame(f);
            Engine::Frame(1.0 / 60);
        }
    }
    Button* button = nullptr;
    // The test framework builds a new fixture for every test, so both counters start at zero each
    // time.
    int clicks = 0, offScreenClicks = 0;
};

TEST_F(ScriptPlayback, ClickFindsTheElementByNameAtItsScreenCentre) {
    Vector2 centre;
    // Two active elements are called Play. The centre must be that of the one on screen, (690,
    // 660), not the one whose centre is at x = 540 + 2000 * 1.5 = 3540.
    ASSERT_TRUE(fistwave::FindUiElementCentre("Play", centre));
    // Canvas centre (540, 960) plus the offset in canvas units times the scale 1.5.
    EXPECT_NEAR(centre.x, 540 + 100 * 1.5f, 0.01f);
    EXPECT_NEAR(centre.y, 960 - 200 * 1.5f, 0.01f);
    Play("2 click Play\n", 4);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(offScreenClicks, 0);
}

TEST_F(ScriptPlayback, PointerLinesPressAndReleaseWhereTheySay) {
    // (690, 660) is the centre of the visible button, while (10, 10) is outside its rectangle.
    // Press and release are on separate frames, with one frame left over after the last release.
    Play("1 down 690 660\n2 up 690 660\n3 down 10 10\n4 up 10 10\n", 6);
    EXPECT_EQ(clicks, 1) << "the first pair is on the button, the second is not";
}

TEST_F(ScriptPlayback, AClickWithNoActiveElementOfThatNameIsSkippedWithAWarning) {
    // With the visible button inactive, the name search has only the off-screen one left, so
    // position decides between candidates but does not rule one out.
    button->gameObject().SetActive(false);
    // Must exist before Play runs, since the warning is logged during playback. The skipped click
    // on frame 0 must not stop the one on frame 1.
    LogCapture log;
    Play("0 click Nowhere\n1 click Play\n", 3);
    EXPECT_TRUE(log.HasPart(LogLevel::Warning, "'Nowhere'"));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(offScreenClicks, 1) << "the off-screen one is the only active 'Play' left";
}

}  // namespace
