/*
 * Checks the on-screen frame-rate display by giving the engine a chosen real clock and reading the
 * labels that each frame leaves in GUI::Labels(). The component's inner state is read through its
 * Fields visitor, and its data-file form is tested by building a template and instantiating it.
 * Further tests cover the label pass on its own, the JSON form of GUIStyle and the SDK level that
 * the display prints. Engine, labels and SDK level are global, so tests that run frames reset the
 * engine first, and labels can be checked only after a frame.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "assets/FieldJson.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "core/CoreComponents.h"
#include "core/FPS.h"
#include "core/MonoAutoQuote.h"
#include "device/Haptics.h"
#include "render/Gui.h"
#include "scene/ComponentType.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Time.h"

using namespace platform;

namespace {

/// Reads a component's declared value fields as JSON, in declaration order.
class DumpFields : public FieldVisitor {
public:
    // The ordered variant keeps insertion order; plain json would sort the fields by name.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    std::vector<std::string> names;
    // The field arrives as an untyped pointer, and ops carries what WriteField needs to turn it
    // into JSON.
    void Value(const char* name, void* field, const ValueOps& ops) override {
        nlohmann::json j;
        WriteField(ops, j, field);
        out[name] = j;
        names.emplace_back(name);
    }
    // References to objects are skipped, so a dump holds plain values only.
    void Reference(const char*, RefBase&, const RefType&) override {}
    void ReferenceList(const char*, RefListView) override {}
};

// The result is a snapshot; dump again after further frames to see new values.
nlohmann::ordered_json Dump(Component& c) {
    DumpFields d;
    c.Fields(d);
    return d.out;
}

// Keeps drawing order: for the FPS component index 0 is the rate and index 1 the SDK level.
std::vector<std::string> LabelTexts() {
    std::vector<std::string> out;
    for (const GUILabel& l : GUI::Labels()) out.push_back(l.text);
    return out;
}

class FPSTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
    /// One frame whose real clock reads `realNow`; the game's frame time is deliberately unrelated.
    static void FrameAt(double realNow) { Engine::Frame(1.0 / 60.0, realNow); }
};

TEST_F(FPSTest, ThreeFramesInFiftyMillisecondsShowSixty) {
    // Has to come before AddComponent, because the component reads the level when it is created.
    Haptics::SetAndroidSdkLevel(33);
    SceneObject* go = SceneObject::Create("Debug");
    FPS* fps = go->AddComponent<FPS>();

    // The first frame starts the measurement (Start) and counts itself (Update).
    FrameAt(0.25);
    // The rate stays at 00 until a first interval has been completed.
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"FPS: 00", "SDK: 33"}));
    FrameAt(0.275);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"FPS: 00", "SDK: 33"}))
        << "0.025 s is below the interval";
    FrameAt(0.3);
    // Frames at 0.25, 0.275 and 0.3 make three frames in 0.05 s, hence 60. The starting frame is
    // included in the count.
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"FPS: 60", "SDK: 33"}));
    auto f = Dump(*fps);
    // Finishing a measurement sets the counter back to 0 and makes the current clock the start of
    // the next interval. The mean frame time is 0.05 / 3, about 0.0167 s.
    EXPECT_EQ(f["m_frames"], 0);
    EXPECT_NEAR(f["m_FPS"].get<float>(), 60.0f, 0.01f);
    EXPECT_NEAR(f["m_frameDeltaTime"].get<float>(), 0.05f / 3, 1e-5f);
    EXPECT_FLOAT_EQ(f["m_lastUpdateShowTime"].get<float>(), 0.3f);

    // The next interval counts only its own frames, in real time even with the game paused.
    Time::SetTimeScale(0);
    FrameAt(0.325);
    // In single precision 0.3 rounds up and 0.35 rounds down, so their difference is a hair under
    // 0.05 and no measurement is due yet. Changing these times can change which frame measures.
    FrameAt(0.35);
    EXPECT_EQ(LabelTexts()[0], "FPS: 60") << "no new measurement before the interval is up";
    FrameAt(0.375);
    // Three frames (0.325, 0.35, 0.375) in 0.075 s give 40. The frame at 0.3 belonged to the
    // previous interval.
    EXPECT_EQ(LabelTexts()[0], "FPS: 40");
}

TEST_F(FPSTest, FormatsTheRateRoundedWithAtLeastTwoDigits) {
    struct Case {
        // All the times are sums of powers of two, so they are exact in binary and the expected
        // rates do not hang on rounding.
        std::vector<double> times;  // real clock of each frame after the first (which is at 1.0)
        const char* label;
    };
    // 2 frames in 0.25 s -> 8; 3 frames in 0.0625 s -> 48; 2 frames in 0.0625 s -> 32;
    // 4 frames in 0.03125 s is below the interval, then a 5th at 0.0625 -> 80.
    const std::vector<Case> cases = {
        {{1.25}, "FPS: 08"},
        {{1.03125, 1.0625}, "FPS: 48"},
        {{1.0625}, "FPS: 32"},
        {{1.0078125, 1.015625, 1.03125, 1.0625}, "FPS: 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without a reset the displays of earlier cases would go on drawing, and there would be
        // more than two labels.
        Engine::Reset();
        SceneObject::Create("Debug")->AddComponent<FPS>();
        FrameAt(1.0);
        for (double t : c.times) FrameAt(t);
        ASSERT_EQ(GUI::Labels().size(), 2u);
        EXPECT_EQ(GUI::Labels()[0].text, c.label);
    }
}

TEST_F(FPSTest, LabelsUseTheirRectanglesAndTheRedStyle) {
    SceneObject::Create("Debug")->AddComponent<FPS>();
    FrameAt(0.0);
    ASSERT_EQ(GUI::Labels().size(), 2u);
    const GUIStyle expected{30, Color::red()};
    EXPECT_EQ(GUI::Labels()[0].position, Rect(0, 0, 100, 100));
    EXPECT_EQ(GUI::Labels()[1].position, Rect(0, 100, 100, 100));
    EXPECT_EQ(GUI::Labels()[0].style, expected);
    EXPECT_EQ(GUI::Labels()[1].style, expected);
    EXPECT_EQ(GUI::Labels()[1].text, "SDK: 0") << "no SDK level set off Android";
}

TEST_F(FPSTest, AwakeKeepsTheObjectAndReadsTheSdkLevelOnce) {
    SceneRegistry::Register("Other", [](Scene&) {});
    Haptics::SetAndroidSdkLevel(29);
    SceneObject* go = SceneObject::Create("Debug");
    Ref<SceneObject> ref(go);
    go->AddComponent<FPS>();
    // Holds before any frame has run: AddComponent already triggers the move to the scene that
    // loads leave alone.
    EXPECT_EQ(go->scene(), &SceneRegistry::DontDestroyScene());
    Haptics::SetAndroidSdkLevel(31);  // read at creation only

    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Other"));
    ASSERT_TRUE(ref) << "the display survives scene loads";
    FrameAt(0.0);
    ASSERT_EQ(GUI::Labels().size(), 2u);
    EXPECT_EQ(GUI::Labels()[1].text, "SDK: 29");
}

TEST_F(FPSTest, RegisteredForDataFilesWithItsFields) {
    // Registration makes the type names known, so it precedes both the lookups and the template
    // that names them.
    RegisterCoreComponents();
    ASSERT_NE(ComponentTypes::Find("FPS"), nullptr);
    ASSERT_NE(ComponentTypes::Find("MonoAutoQuote"), nullptr);
    static_assert(HasAAutoQuote<MonoAutoQuote>);

    // Must exist before Build to catch what Build logs; a field or type it could not use would
    // then show up in the count.
    LogCapture log;
    const auto def = nlohmann::json::parse(R"({
        "name": "Debug",
        "components": [
            { "type": "FPS", "fields": { "m_fps": [5, 6, 7, 8], "m_style": { "fontSize": 12, "textColor": "#00FF00" } } },
            { "type": "MonoAutoQuote" }
        ]
    })");
    SceneObject* proto = Template::Build(def, "test");
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0u);
    FPS* fps = proto->GetComponent<FPS>();
    ASSERT_NE(fps, nullptr);
    EXPECT_NE(proto->GetComponent<MonoAutoQuote>(), nullptr);
    auto f = Dump(*fps);
    EXPECT_EQ(f["m_fps"], nlohmann::json::parse("[5.0, 6.0, 7.0, 8.0]"));
    EXPECT_EQ(f["m_style"]["fontSize"], 12);
    // The hex string "#00FF00" is read back as four components from 0 to 1, with alpha filled in
    // as 1.
    EXPECT_EQ(f["m_style"]["textColor"], nlohmann::json::parse("[0.0, 1.0, 0.0, 1.0]"));
    EXPECT_EQ(f["m_dtime"], nlohmann::json::parse("[0.0, 100.0, 100.0, 100.0]"))
        << "unset fields keep defaults";

    // Start sets the rectangles and the style whatever the data said.
    SceneObject* live = Instantiate(*proto);
    // With the prototype gone before the frame, the two labels can only come from the instance.
    DestroyImmediate(proto);
    ASSERT_NE(live, nullptr);
    FrameAt(0.0);
    ASSERT_EQ(GUI::Labels().size(), 2u);
    EXPECT_EQ(GUI::Labels()[0].position, Rect(0, 0, 100, 100));
    EXPECT_EQ(GUI::Labels()[0].style, (GUIStyle{30, Color::red()}));
}

TEST(GUIStyleJson, RejectsWhatIsNotAStyle) {
    // One wrong container, one wrong value type for the size and one string that is no readable
    // colour; each must throw rather than fall back to a default.
    for (const char* text : {R"([30])", R"({"fontSize": "big"})", R"({"textColor": "red"})"}) {
        SCOPED_TRACE(text);
        GUIStyle s;
        EXPECT_ANY_THROW(nlohmann::json::parse(text).get_to(s));
    }
    // A missing key is allowed, unlike a malformed one: the colour stays black.
    GUIStyle s = nlohmann::json::parse(R"({"fontSize": 14})").get<GUIStyle>();
    EXPECT_EQ(s, (GUIStyle{14, Color::black()}));
}

// ---- the immediate-mode pass itself -------------------------------------------------------------

struct Drawer : Behaviour {
    static inline int drawEvery = 1;
    int frames = 0;
    void OnGUI() override {
        // The counter is tested before it is raised, so the first pass draws for any interval;
        // with 2, passes 1, 3 and 5 draw. drawEvery is a divisor and must not be 0.
        if (frames++ % drawEvery == 0) GUI::Label(Rect(1, 2, 3, 4), "hello");
    }
};

class GuiPass : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        // A static that an engine reset does not touch, so a value of 2 from one test would leak
        // into the next.
        Drawer::drawEvery = 1;
    }
    void TearDown() override { Engine::Reset(); }
};

TEST_F(GuiPass, EachFrameHoldsOnlyItsOwnLabels) {
    Drawer::drawEvery = 2;  // draws on its 1st, 3rd, ... pass
    SceneObject::Create("d")->AddComponent<Drawer>();
    Engine::Frame(0.02);
    ASSERT_EQ(GUI::Labels().size(), 1u);
    EXPECT_EQ(GUI::Labels()[0].text, "hello");
    EXPECT_EQ(GUI::Labels()[0].position, Rect(1, 2, 3, 4));
    EXPECT_EQ(GUI::Labels()[0].style, GUI::LabelStyle())
        << "the two-argument form uses the skin's label style";
    Engine::Frame(0.02);
    EXPECT_TRUE(GUI::Labels().empty()) << "a frame without a call leaves no label";
    Engine::Frame(0.02);
    EXPECT_EQ(GUI::Labels().size(), 1u);
}

TEST_F(GuiPass, ClearingSurvivesAnEngineReset) {
    SceneObject::Create("d")->AddComponent<Drawer>();
    Engine::Frame(0.02);
    Engine::Reset();  // drops every hook, including the clearing one
    EXPECT_TRUE(GUI::Labels().empty());
    SceneObject::Create("d")->AddComponent<Drawer>();
    // Several frames are needed to see the difference: without clearing, three labels would be
    // left instead of one.
    for (int i = 0; i < 3; ++i) Engine::Frame(0.02);
    EXPECT_EQ(GUI::Labels().size(), 1u) << "labels would pile up if the hook were not registered again";
}

TEST(HapticsTest, LevelDefaultsToZeroAndResets) {
    // Earlier tests may have set a level, and the reset is what brings it back to 0.
    Engine::Reset();
    EXPECT_EQ(Haptics::AndroidSdkLevel(), 0);
    Haptics::SetAndroidSdkLevel(34);
    EXPECT_EQ(Haptics::AndroidSdkLevel(), 34);
    Engine::Reset();
    EXPECT_EQ(Haptics::AndroidSdkLevel(), 0);
}

}  // namespace
