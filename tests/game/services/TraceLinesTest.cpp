/*
 * Checks what the trace records as JSON lines. Each test opens a trace on its own temporary file,
 * drives the engine, the services or the screens, closes the trace, and only then reads the file
 * back to compare it. The trace is a single global sink reached through static calls, so the file
 * object only ties its opening and closing to a scope. Two tests compare the recorded events in
 * order, while the first checks the frame number and time stamp.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Trace.h"
#include "canvas/Text.h"
#include "device/Analytics.h"
#include "device/Permissions.h"
#include "device/SocialPlatform.h"
#include "game/screens/ScreenFixture.h"
#include "prefs/Prefs.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "screens/UI_Game.h"
#include "screens/UI_Win.h"
#include "support/Fresh.h"

using namespace platform;
using nlohmann::json;

namespace {

/// Writes the trace to a temporary file while it lives; Lines() reads back what was written.
class TraceFile {
public:
    TraceFile() {
        const char* base = std::getenv("FISTWAVE_TEST_TMP");
        // An empty variable counts as unset, so the system's temporary directory is used in both
        // cases.
        std::filesystem::path dir = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        // One file per test: ctest runs the tests of this program side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // name() is the test's name without its suite, so two tests of the same name in different
        // suites would write to one file. current_test_info() is null outside a running test, so
        // build this object inside a test body.
        _path = (dir / (std::string("trace_lines_") + info->name() + ".jsonl")).string();
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and gtest
        // does not allow that in a constructor.
        EXPECT_TRUE(Trace::Open(_path));
    }
    // The tests close the trace themselves before reading, so this is usually a second Close() and
    // has to be harmless.
    ~TraceFile() { Trace::Close(); }
    /// The lines written so far, other than log lines.
    std::vector<json> Lines() const {
        std::ifstream in(_path, std::ios::binary);
        std::vector<json> out;
        for (std::string line; std::getline(in, line);) {
            // parse() throws on malformed text, so a broken or blank line in the trace fails the
            // test instead of being passed over.
            json j = json::parse(line);
            if (j["type"] != "log") out.push_back(std::move(j));
        }
        return out;
    }

private:
    std::string _path;
};

TEST(TraceLines, TimeIsScaledGameTime) {
    Engine::Reset();
    LogCapture quiet;
    TraceFile trace;
    Time::SetTimeScale(0.5f);
    for (int i = 0; i < 4; ++i) Engine::Frame(0.1);
    Trace::Write("probe");
    Trace::Close();
    auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The frame number counts Engine::Frame calls and is not affected by the time scale.
    EXPECT_EQ(lines[0]["frame"], 4);
    EXPECT_NEAR(lines[0]["time"].get<double>(), 0.2, 1e-6) << "four frames of 0.1 s at half speed";
    Engine::Reset();
}

TEST(TraceLines, ServicesScenesAndStoredPreferencesAreTraced) {
    testsupport::FreshApplication();
    LogCapture quiet;
    TraceFile trace;
    // The builder is empty, so loading this scene adds no lines beyond the scene's own.
    SceneRegistry::Register("Game", [](Scene&) {});
    services::Permissions::Request("android.permission.VIBRATE");
    services::SocialPlatform::Init(nullptr, nullptr);
    services::SocialPlatform::ActivateApp();
    services::Analytics::Initialize();
    services::Analytics::AddProgressionEvent(services::GAProgressionStatus::Fail, "Level 3");
    SceneRegistry::LoadSceneNow("Game");
    Prefs::SetInt("Coin", 7);
    // 0.5 is exact in binary, so the float still equals the double 0.5 after its way through JSON;
    // 0.1f would not equal 0.1.
    Prefs::SetFloat("Volume", 0.5f);
    Prefs::SetString("名字", "值");
    Trace::Close();
    // The order is that of the calls above, one line for each call that leaves a trace.
    const std::vector<json> expected{
        {{"type", "permission"}, {"name", "android.permission.VIBRATE"}},
        {{"type", "social"}, {"call", "init"}},
        {{"type", "social"}, {"call", "activate"}},
        {{"type", "analytics"}, {"call", "init"}},
        {{"type", "analytics"}, {"status", "fail"}, {"level", "Level 3"}},
        {{"type", "scene"}, {"name", "Game"}},
        {{"type", "pref"}, {"key", "Coin"}, {"value", 7}},
        {{"type", "pref"}, {"key", "Volume"}, {"value", 0.5}},
        {{"type", "pref"}, {"key", "名字"}, {"value", "值"}},
    };
    auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The frame and time stamps are covered by the test above. With them gone the whole object
        // is compared, so an unexpected extra field fails as well.
        lines[i].erase("frame");
        lines[i].erase("time");
        EXPECT_EQ(lines[i], expected[i]) << i;
    }
    Engine::Reset();
}

class ScreenTrace : public screenstest::ScreenTest {};

TEST_F(ScreenTrace, ShowHideAndCloseOfAScreenAndTheSwarmBadge) {
    // The layout has to exist before Open<UI_Win>() asks for the screen.
    Write("UI/UI_Win.json", R"({"name": "UI_Win", )" + std::string(screenstest::kFull) +
                                R"(, "components": [{"type": "UI_Win"}]})");
    LogCapture quiet;
    TraceFile trace;
    UI_Win* win = Open<UI_Win>();
    ASSERT_NE(win, nullptr);
    win->HideUI(nullptr, 0.1f);
    win->HideUI(nullptr, 0.1f);  // already hiding: no second line
    // Longer than the 0.1 s fade, so the hide has run out before the screen is shown again.
    Seconds(0.2f);
    win->ShowUI(0.1f, {});
    ma->CloseUI<UI_Win>();
    SceneObject* hud = SceneObject::CreateUI("UI_Game");
    UI_Game* game = hud->AddComponent<UI_Game>();
    // This HUD is put together by hand without a layout, so the badge's text has to be supplied
    // before ChangeNum is called.
    game->mNumText = platform::Ref(SceneObject::CreateUI("n")->AddComponent<Text>());
    game->ChangeNum(12);
    // A negative count is recorded as 0, which gives the counts 12 and 0.
    game->ChangeNum(-1);
    game->ShowUI(0.1f, {});  // the HUD's own fade in place of the base's show
    game->HideUI(nullptr, 0.1f);
    Trace::Close();
    std::vector<std::pair<std::string, std::string>> screens;
    std::vector<int> counts;
    for (const json& l : trace.Lines()) {
        // Screen and swarm lines go into separate lists, so their order relative to each other is
        // not checked.
        if (l["type"] == "screen") screens.emplace_back(l["name"], l["action"]);
        if (l["type"] == "swarm") counts.push_back(l["count"]);
    }
    // Closing the shown UI_Win writes two lines, "close" and then "hide". The five UI_Win lines
    // thus come from open, hide, show and close.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"UI_Win", "show"}, {"UI_Win", "hide"},  {"UI_Win", "show"}, {"UI_Win", "close"},
        {"UI_Win", "hide"}, {"UI_Game", "show"}, {"UI_Game", "hide"}};
    EXPECT_EQ(screens, expected);
    EXPECT_EQ(counts, (std::vector<int>{12, 0})) << "the count the badge shows";
}

}  // namespace
