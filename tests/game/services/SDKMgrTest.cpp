/*
 * Exercises the SDK bridge with real frames at three levels: the shipped start-up scene from first
 * frame to game scene, the bridge alone on a bare object, and the end screens reporting level
 * results through it. The fakes behind the social, permission and analytics services count their
 * calls, and the tests compare those counts, the event list and the captured log. Counts add up
 * over a test, so an expected value includes what earlier steps caused. Each fixture begins with a
 * fresh application, which keeps that state from carrying over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/BuiltinLoaders.h"
#include "base/Log.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/UIComponents.h"
#include "device/Analytics.h"
#include "device/Permissions.h"
#include "device/SocialPlatform.h"
#include "game/screens/ScreenFixture.h"
#include "gameplay/GameControll.h"
#include "gameplay/GameplayComponents.h"
#include "gameplay/LevelManager.h"
#include "resources/ObjectPool.h"
#include "resources/ResourcesComponents.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Win.h"
#include "services/SDKMgr.h"
#include "services/ServicesComponents.h"
#include "support/Fresh.h"

using namespace platform;
using platform::services::Analytics;
using platform::services::GAProgressionStatus;
using platform::services::Permissions;
using platform::services::SocialPlatform;

namespace {

// One frame at 60 per second; the timing tolerances below are given in multiples of it.
constexpr double kDt = 1.0 / 60;

/// The shipped start-up scene with a stand-in "Game" scene that counts its loads.
class Startup : public ::testing::TestWithParam<bool> {
protected:
    // The real start-up scene is loaded from its file, but "Game" is a builder that only adds to
    // gameLoads. Reaching the game scene is therefore visible as a number, without building the
    // game itself.
    void SetUp() override {
        testsupport::FreshApplication();
        RegisterBuiltinLoaders();
        RegisterResourcesComponents();
        RegisterGameplayComponents();
        RegisterServicesComponents();
        RegisterUIComponents();
        SceneRegistry::RegisterFile("Startup", "Scenes/Startup");
        SceneRegistry::Register("Game", [this](Scene&) { ++gameLoads; });
    }
    void TearDown() override { Engine::Reset(); }
    int gameLoads = 0;
};

// Runs once with a social platform that starts and once with one that fails. The later steps are
// expected at the same times in both cases: a failed start costs the activation and logs a
// warning, but must not hold up analytics or the game scene.
TEST_P(Startup, PermissionsInOrderThenSocialAnalyticsAndTheGameSceneAfterTwoSeconds) {
    const bool socialStarts = GetParam();
    SocialPlatform::SetInitSucceeds(socialStarts);
    // Opened before the load because entries 0 and 1 are checked by position further down; any
    // other message logged ahead of them would fail the test.
    LogCapture log;
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Startup"));
    ASSERT_TRUE(SDKMgr::Ins()) << "the start-up scene holds the bridge";
    EXPECT_TRUE(ObjectPool::Ins()) << "and the object pool";
    EXPECT_TRUE(Permissions::Requested().empty()) << "nothing before the first frame";

    Engine::Frame(kDt);
    // Taken after the first frame, so the one and two second marks below are counted from the end
    // of that frame, not from the load.
    const double t0 = Time::timeAsDouble();
    const std::vector<std::string> expected{"android.permission.INTERNET",
                                            "android.permission.ACCESS_NETWORK_STATE",
                                            "android.permission.ACCESS_WIFI_STATE",
                                            "android.permission.READ_PHONE_STATE",
                                            "android.permission.WRITE_EXTERNAL_STORAGE",
                                            "android.permission.READ_EXTERNAL_STORAGE",
                                            "android.permission.VIBRATE"};
    // Comparing whole vectors checks the order of the requests as well as their number.
    EXPECT_EQ(Permissions::Requested(), expected);
    ASSERT_GE(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "准备初始化SDK：");
    EXPECT_EQ(log.Entries()[1].text, "初始权限：");
    EXPECT_EQ(SocialPlatform::InitCount(), 1) << "at the end of the first frame";
    EXPECT_EQ(SocialPlatform::ActivateCount(), socialStarts ? 1 : 0);
    EXPECT_EQ(log.Has(LogLevel::Warning, "社交平台SDK初始化失败"), !socialStarts);
    EXPECT_FALSE(Analytics::IsInitialized());

    double analyticsAt = -1, gameAt = -1;
    // At most 300 frames, or 5 s. If the scene never loads, gameAt stays at -1 and the assertion
    // below fails instead of the loop running on.
    for (int i = 0; i < 300 && gameAt < 0; ++i) {
        Engine::Frame(kDt);
        if (analyticsAt < 0 && Analytics::IsInitialized()) analyticsAt = Time::timeAsDouble() - t0;
        if (gameLoads > 0) gameAt = Time::timeAsDouble() - t0;
    }
    // The wait may end up to 2.5 frames late, about 0.04 s, but not early; the 1e-4 in the next
    // check only absorbs rounding in the summed frame times.
    EXPECT_NEAR(analyticsAt, 1.0, 2.5 * kDt);
    EXPECT_GE(analyticsAt, 1.0 - 1e-4);
    ASSERT_GT(gameAt, 0) << "the game scene was loaded";
    EXPECT_GE(gameAt, 2.0 - 1e-4);
    EXPECT_LE(gameAt, 2.0 + 3 * kDt);
    EXPECT_EQ(gameLoads, 1);
    ASSERT_TRUE(SDKMgr::Ins()) << "the bridge survived the load";
    EXPECT_TRUE(GameControll::IsShock()) << "the hub of the start-up scene read its switch";

    // Reloading the game scene does not run the sequence again.
    GameControll::NextLevel();
    // 200 frames are about 3.3 s, longer than the whole two second sequence, so a second run would
    // show in the counts below.
    for (int i = 0; i < 200; ++i) Engine::Frame(kDt);
    EXPECT_EQ(gameLoads, 2);
    EXPECT_EQ(SocialPlatform::InitCount(), 1);
    EXPECT_EQ(Analytics::InitializeCount(), 1);
    EXPECT_EQ(Permissions::Requested().size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(SocialPlatformStarts, Startup, ::testing::Bool());

// Uses the same fixture without a parameter, so GetParam must not be called here or in SetUp.
TEST_F(Startup, TheSplashBarFillsOverTheSequenceAndGoesWithTheStartupScene) {
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Startup"));
    SceneObject* fill = SceneObject::Find("Splash/Bar/Fill");
    ASSERT_NE(fill, nullptr);
    // Held through Ref because the image dies with its scene while the test goes on; the loop and
    // the final check ask the Ref whether it is still there.
    Ref<Image> bar(fill->GetComponent<Image>());
    ASSERT_TRUE(bar);
    Ref<Text> title(SceneObject::Find("Splash/Title")
                        ? SceneObject::Find("Splash/Title")->GetComponent<Text>()
                        : nullptr);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "FISTWAVE");

    Engine::Frame(kDt);
    const double t0 = Time::timeAsDouble();
    float last = bar->fillAmount(), atHalf = -1, atOne = -1;
    bool neverBack = true;
    while (gameLoads == 0 && Time::timeAsDouble() - t0 < 3) {
        Engine::Frame(kDt);
        if (!bar) break;
        const double t = Time::timeAsDouble() - t0;
        if (bar->fillAmount() < last) neverBack = false;
        last = bar->fillAmount();
        // Takes the first frame at or after the mark, with 1e-6 for rounding. A linear fill over 2
        // s gives 0.5 / 2 = 0.25 here and moves about 0.008 a frame, so the tolerance of 0.02
        // allows roughly two frames of delay.
        if (atHalf < 0 && t >= 0.5 - 1e-6) atHalf = last;
        if (atOne < 0 && t >= 1.0 - 1e-6) atOne = last;
    }
    EXPECT_TRUE(neverBack);
    EXPECT_NEAR(atHalf, 0.25f, 0.02f) << "a quarter of the way at 0.5 s";
    EXPECT_NEAR(atOne, 0.5f, 0.02f);
    // The last value read while the image existed; 0.03 short of full is between three and four
    // frames of filling.
    EXPECT_GE(last, 0.97f) << "full when the game scene comes";
    EXPECT_EQ(gameLoads, 1);
    for (int i = 0; i < 3; ++i) Engine::Frame(kDt);
    EXPECT_FALSE(bar) << "the splash is part of the start-up scene only";
}

// The bridge on an object of its own. The tests call its methods before running any frame, so the
// start-up sequence does not mix into the counts.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::FreshApplication();
        sdk = SceneObject::Create("SDKMgr")->AddComponent<SDKMgr>();
    }
    void TearDown() override { Engine::Reset(); }
    SDKMgr* sdk = nullptr;
};

TEST_F(Bridge, AnAlreadyStartedSocialPlatformIsOnlyToldOfTheActivation) {
    SocialPlatform::SetInitialized(true);
    sdk->InitSocialSDK();
    EXPECT_EQ(SocialPlatform::InitCount(), 0);
    EXPECT_EQ(SocialPlatform::ActivateCount(), 1);
    // Not started yet: one start, whose completion reports the activation.
    SocialPlatform::SetInitialized(false);
    sdk->InitSocialSDK();
    EXPECT_EQ(SocialPlatform::InitCount(), 1);
    // One activation from the first call plus one from the completed start, which arrives without
    // a frame in between.
    EXPECT_EQ(SocialPlatform::ActivateCount(), 2);
}

TEST_F(Bridge, AVisibilityCallbackAfterTheBridgeIsGoneReachesNothing) {
    SocialPlatform::SetInitSucceeds(false);
    sdk->InitSocialSDK();
    Destroy(&sdk->gameObject());
    Engine::Frame(kDt);
    // Opened only now, since the failed start above logs a warning that would otherwise be
    // counted.
    LogCapture log;
    SocialPlatform::NotifyGameShown(false);  // the kept visibility callback finds no bridge
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(Bridge, EachTrackingConsentAnswerStartsTheAnalytics) {
    using Callback = void (SDKMgr::*)();
    const Callback callbacks[] = {
        &SDKMgr::GameAnalyticsATTListenerNotDetermined, &SDKMgr::GameAnalyticsATTListenerRestricted,
        &SDKMgr::GameAnalyticsATTListenerDenied, &SDKMgr::GameAnalyticsATTListenerAuthorized};
    int n = 0;
    for (Callback cb : callbacks) {
        (sdk->*cb)();
        // The same bridge gets all four answers, so the count must go 1, 2, 3, 4: an earlier
        // initialization does not swallow a later one.
        EXPECT_EQ(Analytics::InitializeCount(), ++n);
    }
    EXPECT_TRUE(Analytics::Events().empty()) << "no progression event from a consent answer";
}

/// The end screens with the bridge in place.
class LevelEvents : public screenstest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        RegisterServicesComponents();
        Write("UI/UI_Win.json", Screen("UI_Win"));
        Write("UI/UI_Fail.json", Screen("UI_Fail"));
        // Each reload rebuilds the screen scene and is counted. The scene in place when a test
        // begins is not included, so gameBuilds is 1 after the first reload.
        SceneRegistry::Register("Game", [this](Scene&) {
            ++gameBuilds;
            BuildScreenScene();
        });
        Ref<SceneObject> keep(SceneObject::Create("SDKMgr"));
        keep->AddComponent<SDKMgr>();
        // The bridge has to outlive the reloads, because Start and the end screens look it up
        // again in the rebuilt scene.
        DontDestroyOnLoad(keep.Get());
    }
    /// An end screen with its caption and its button 300 units below the centre.
    static std::string Screen(const std::string& type) {
        // The component's fields refer to the children by the ids "t" and "b", so these must match
        // the ids given to Child below.
        return R"({"name": ")" + type + R"(", )" + std::string(screenstest::kFull) +
               R"(, "components": [{"type": ")" + type + R"(", "fields": {"mTxLevel": )" +
               screenstest::RefTo("t", "Text") + R"(, "mBtnRestart": )" + screenstest::RefTo("b", "Button") +
               R"(}}], "children": [)" + screenstest::Child("t", R"({"type": "Text"})", "[0, 300]") + "," +
               screenstest::Child("b", R"({"type": "Image"}, {"type": "Button"})", "[0, -300]") + "]}";
    }
    // Dereferences the bridge unchecked; call it only while one exists.
    static void Start() { SDKMgr::Ins()->LevelEvent(GAProgressionStatus::Start); }
    static std::vector<std::pair<GAProgressionStatus, std::string>> Sent() {
        std::vector<std::pair<GAProgressionStatus, std::string>> v;
        for (const auto& e : Analytics::Events()) v.emplace_back(e.status, e.level);
        return v;
    }
    int gameBuilds = 0;
};

// Level index 0 is reported as "Level 1". Failing keeps the index, so the next start repeats that
// name; the win button moves to index 1, and the last start says "Level 2".
TEST_F(LevelEvents, StartFailStartCompleteCarryTheLevelNameAndTheNextStartTheNextLevel) {
    LevelManager::Ins().SwitchLevel(0);
    Start();
    ASSERT_NE(Open<UI_Fail>(), nullptr);
    ASSERT_EQ(Analytics::LevelResults(), 1);
    Loaded<UI_Fail>()->CloseUI();
    Seconds(0.7f);
    ASSERT_EQ(gameBuilds, 1) << "the fail screen's hide reloaded the scene";
    Start();
    ASSERT_NE(Open<UI_Win>(), nullptr);
    Seconds(0.6f);
    // The button's centre: 300 below the middle of the screen at (540, 960), matching the "[0,
    // -300]" in Screen.
    Tap({540, 960 - 300});
    ASSERT_EQ(gameBuilds, 2) << "the win button reloaded the scene";
    Start();
    using S = GAProgressionStatus;
    const std::vector<std::pair<S, std::string>> expected{{S::Start, "Level 1"},
                                                          {S::Fail, "Level 1"},
                                                          {S::Start, "Level 1"},
                                                          {S::Complete, "Level 1"},
                                                          {S::Start, "Level 2"}};
    EXPECT_EQ(Sent(), expected);
    // Only the fail and the completion count as results; the three starts do not.
    EXPECT_EQ(Analytics::LevelResults(), 2);
}

TEST_F(LevelEvents, EachShowOfAnEndScreenSendsOneEvent) {
    LevelManager::Ins().SwitchLevel(6);
    UI_Win* win = Open<UI_Win>();
    ASSERT_NE(win, nullptr);
    win->HideUI(nullptr, 0.1f);
    // Twice the hide time, so the screen is fully hidden before the same instance is shown again
    // and sends its second event.
    Seconds(0.2f);
    win->ShowUI(0.1f, {});
    using S = GAProgressionStatus;
    const std::vector<std::pair<S, std::string>> expected{{S::Complete, "Level 7"}, {S::Complete, "Level 7"}};
    EXPECT_EQ(Sent(), expected);
}

TEST_F(LevelEvents, WithoutTheBridgeTheScreenLogsAnErrorAndStillShowsItsCaption) {
    Destroy(&SDKMgr::Ins()->gameObject());
    // Lets the destruction take effect before the screen opens and looks for the bridge.
    Frames();
    LogCapture log;
    LevelManager::Ins().SwitchLevel(2);
    UI_Fail* fail = Open<UI_Fail>();
    ASSERT_NE(fail, nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error, "SDKMgr不存在：关卡事件未发送"));
    EXPECT_TRUE(Analytics::Events().empty());
    // The caption pads the number to two digits, unlike the event names: index 2 gives "LEVEL 03".
    EXPECT_EQ(fail->mTxLevel->text(), "LEVEL 03");
}

}  // namespace
