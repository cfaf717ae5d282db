/*
 * Exercises the manager that loads, shows, hides and closes screens by name. The fixture writes
 * small JSON templates into a content directory and builds a canvas and a manager; a request then
 * instantiates a template under the canvas at the end of a later frame and keeps it in a table
 * under "UI/" plus its name. UI_Probe, the class behind most templates, writes its hooks into a
 * journal, so tests can check order and counts across screens. Frames have to be run explicitly,
 * because loading, animations and notifications progress with them. Journal and sound callback are
 * static, so the fixture resets them around each test.
 */
#include "ui/UIManager.h"

#include "scene/ComponentType.h"
#include "ui/UiFrameworkComponents.h"

#include <gtest/gtest.h>

#include <any>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "messaging/MPC.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "support/ContentDir.h"

using namespace platform;

/// A screen that records its hooks into one shared journal.
class UI_Probe : public UI_Base {
public:
    // Static because the manager creates the instances: a test has no pointer to a screen until it
    // is loaded, and by then its first hooks have run. One list also shows the order between
    // screens.
    static inline std::vector<std::string> journal;
    static inline bool throwInInit = false;
    std::vector<std::any> lastParams;
    int notifications = 0;

    void InitUI() override {
        journal.push_back("InitUI " + Tag());
        // The entry is written before the throw, so a failed attempt is still recorded, while the
        // base class's part of the initialisation is skipped.
        if (throwInInit) throw std::runtime_error("boom");
        UI_Base::InitUI();
    }
    void HandleNotification(INotification&) override { ++notifications; }
    using UI_Base::canvas;
    /// The screen's name, from the path the manager set.
    std::string Tag() const { return Path.size() > 3 ? Path.substr(3) : Path; }
    // Adds a second notification name with an empty handler, so that a test can see closing remove
    // more than the name a screen registers by itself.
    void AddKey(const std::string& key) {
        Register(key, EventMessage::Notiification([](INotification&) {}));
    }

protected:
    void UILoadInit(const UIParams& p) override {
        // Kept as a copy, so tests can still read the parameters after the request has returned.
        lastParams = p;
        journal.push_back("UILoadInit " + Tag());
    }
    void UILoadFinsh() override { journal.push_back("UILoadFinsh " + Tag()); }
    void UIHideFinsh() override { journal.push_back("UIHideFinsh " + Tag()); }
};

/// A second screen class, for the typed checks.
class UI_Other : public UI_Base {};
/// A screen class without a template.
class UI_Absent : public UI_Base {};

namespace {

// Anchors at both corners and no size difference make a screen fill its parent. Its offsets are
// therefore 0 while open, and a shift by the hide shows up in them directly.
constexpr const char* kRect = R"("rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]})";

std::string ScreenJson(const std::string& name, const std::string& type) {
    // An empty type leaves the component list out, which gives a template that loads but carries
    // no screen class.
    std::string comps = type.empty() ? "" : R"(, "components": [{"type": ")" + type + R"("}])";
    return R"({"name": ")" + name + R"(", )" + kRect + comps + "}";
}

class Screens : public testsupport::ContentDir {
protected:
    void SetUp() override {
        // The base set-up comes first because Write needs its content directory. The classes are
        // registered before anything is loaded, as the templates refer to them by type name.
        ContentDir::SetUp();
        RegisterComponent<UI_Probe>();
        RegisterComponent<UI_Other>();
        // Four templates share one class, so several screens can be open at once. "UI_Probe" is
        // also the class name, which is what the typed calls without a name look up.
        for (const char* n : {"UI_Probe", "A", "B", "C"})
            Write(std::string("UI/") + n + ".json", ScreenJson(n, "UI_Probe"));
        Write("UI/UI_Other.json", ScreenJson("UI_Other", "UI_Other"));
        Write("UI/Plain.json", ScreenJson("Plain", ""));
        UI_Probe::journal.clear();
        UI_Probe::throwInInit = false;
        sounds = 0;
        savedSound = UI_Base::OpenSound;
        // The lambda captures this fixture but is stored in a static, so TearDown has to put the
        // saved one back before the fixture is gone.
        UI_Base::OpenSound = [this] { ++sounds; };

        SceneObject* canvasObject = SceneObject::CreateUI("Canvas");
        canvasObject->AddComponent<Canvas>();
        canvasObject->AddComponent<CanvasScaler>()->SetReferenceResolution({1080, 1920});
        canvasRect = dynamic_cast<RectTransform*>(&canvasObject->transform());
        ma = SceneObject::Create("UIRoot")->AddComponent<UIManager>();
    }
    void TearDown() override {
        UI_Base::OpenSound = savedSound;
        ContentDir::TearDown();
    }

    static void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) Engine::Frame(1.0 / 60);
    }
    // Gives null both for a name that is not in the table and for a screen of another class; tests
    // that need to tell these apart use Cached.
    template <class T = UI_Probe>
    T* Screen(const std::string& name) const {
        return dynamic_cast<T*>(ma->Cached("UI/" + name));
    }
    static RectTransform& Rect(UI_Base* ui) { return dynamic_cast<RectTransform&>(ui->transform()); }
    /// Opens `name` and lets its show animation finish.
    UI_Probe* Open(const std::string& name, UIParams p = {}) {
        ma->LoadUIAsy(name, p);
        // 40 frames are about 0.67 s, longer than the show animation of half a second. The result
        // is null if the load failed.
        Frames(40);
        return Screen(name);
    }

    UIManager* ma = nullptr;
    RectTransform* canvasRect = nullptr;
    int sounds = 0;
    std::function<void()> savedSound;
};

TEST_F(Screens, RequestsInOneFrameLoadAtTheEndsOfConsecutiveFramesInOrder) {
    std::vector<std::string> done;
    auto note = [&](UI_Base* ui) { done.push_back(ui->Path); };
    RoutineHandle a = ma->LoadUIAsy("A", note, {});
    RoutineHandle b = ma->LoadUIAsy("B", note, {});
    RoutineHandle c = ma->LoadUIAsy("C", note, {});
    EXPECT_TRUE(bool(a));
    // Equal ids mean that the three requests share one running loader, which takes one entry off
    // the queue per frame. No callable runs inside the request itself.
    EXPECT_EQ(a.Id(), b.Id());
    EXPECT_EQ(a.Id(), c.Id());
    EXPECT_TRUE(done.empty());
    for (std::size_t frame = 1; frame <= 3; ++frame) {
        Frames();
        EXPECT_EQ(done.size(), frame);
    }
    EXPECT_EQ(done, (std::vector<std::string>{"UI/A", "UI/B", "UI/C"}));
    UI_Probe* ui = Screen("A");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Path, "UI/A");
    EXPECT_EQ(ui->transform().parent(), canvasRect);
    // A screen is initialised before it receives its parameters, so UILoadInit can rely on what
    // InitUI has set up.
    EXPECT_EQ(UI_Probe::journal.front(), "InitUI A");
    EXPECT_EQ(UI_Probe::journal[1], "UILoadInit A");
}

TEST_F(Screens, ASecondRequestWhileQueuedSharesTheLoaderAndDropsItsCallable) {
    int first = 0, second = 0;
    RoutineHandle h1 = ma->LoadUIAsy("A", [&](UI_Base*) { ++first; }, {});
    RoutineHandle h2 = ma->LoadUIAsy("A", [&](UI_Base*) { ++second; }, {});
    EXPECT_EQ(h1.Id(), h2.Id());
    Frames(5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // One pair of hooks shows that the two requests created a single instance; the first request's
    // callable is the one that is kept.
    EXPECT_EQ(UI_Probe::journal, (std::vector<std::string>{"InitUI A", "UILoadInit A"}));
}

TEST_F(Screens, ShowAnimatesFromTransparentAndSmallThenRunsUILoadFinshOnce) {
    ma->LoadUIAsy("A", UIParams{std::string("x")});
    Frames();
    UI_Probe* ui = Screen("A");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->State, UI_Base::UIState::Open);
    // The screen is already at its starting values in the frame that loads it, so it never appears
    // at full size before the animation.
    EXPECT_FLOAT_EQ(ui->canvas().alpha(), 0.0f);
    EXPECT_FLOAT_EQ(ui->transform().localScale().x, 0.6f);
    EXPECT_EQ(sounds, 1);
    ASSERT_EQ(ui->lastParams.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(ui->lastParams[0]), "x");
    const float shownAt = Time::time();
    float peak = 0;
    float finishedAt = -1;
    for (int i = 0; i < 60; ++i) {
        Frames();
        peak = std::max(peak, ui->transform().localScale().x);
        // Keeps the first frame in which the hook is seen. The tolerance of 0.05 s below is three
        // frames, since the time is sampled once per frame.
        if (finishedAt < 0 && UI_Probe::journal.back() == "UILoadFinsh A") finishedAt = Time::time();
    }
    EXPECT_NEAR(finishedAt - shownAt, 0.5f, 0.05f);
    // The scale grows from 0.6 past its goal to about 1.2 and then settles at exactly 1.
    EXPECT_NEAR(peak, 1.2f, 0.02f);
    EXPECT_FLOAT_EQ(ui->canvas().alpha(), 1.0f);
    EXPECT_FLOAT_EQ(ui->transform().localScale().x, 1.0f);
    EXPECT_EQ(std::count(UI_Probe::journal.begin(), UI_Probe::journal.end(), "UILoadFinsh A"), 1);
}

TEST_F(Screens, ARequestForAnOpenScreenChangesNothing) {
    UI_Probe* ui = Open("A");
    ASSERT_NE(ui, nullptr);
    const auto before = UI_Probe::journal;
    int called = 0;
    RoutineHandle h = ma->LoadUIAsy("A", [&](UI_Base*) { ++called; }, {});
    Frames(40);
    // For an open screen there is nothing to load, so the handle is empty and the callable is
    // dropped. The single sound comes from the first opening.
    EXPECT_FALSE(bool(h));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(UI_Probe::journal, before);
    EXPECT_EQ(sounds, 1);
}

TEST_F(Screens, HideMovesTheScreenOffTheCanvasAndARequestShowsItAgainWithNewParams) {
    UI_Probe* ui = Open("A", {1});
    int hidden = 0;
    ma->HideUI("A", [&] { ++hidden; });
    EXPECT_EQ(ui->State, UI_Base::UIState::Close);
    Frames(40);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(UI_Probe::journal.back(), "UIHideFinsh A");
    EXPECT_FLOAT_EQ(ui->canvas().alpha(), 0.0f);
    // Both offsets move by the canvas width of 1080, so the screen slides out to the right without
    // changing size.
    EXPECT_EQ(Rect(ui).offsetMin(), Vector2(1080, 0));
    EXPECT_EQ(Rect(ui).offsetMax(), Vector2(1080, 0));

    // A hidden screen ignores another hide, and its callable never runs.
    int again = 0;
    ma->HideUI(ui, [&] { ++again; });
    Frames(40);
    EXPECT_EQ(again, 0);

    int called = 0;
    // The hidden instance is still in the table, so it is shown again inside the call: no loader,
    // no callable, and the new parameters and position can be checked before a frame has run.
    RoutineHandle h = ma->LoadUIAsy("A", [&](UI_Base*) { ++called; }, {2});
    EXPECT_FALSE(bool(h));
    EXPECT_EQ(called, 0);
    ASSERT_EQ(ui->lastParams.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(ui->lastParams[0]), 2);
    EXPECT_EQ(Rect(ui).offsetMin(), Vector2(0, 0));
    EXPECT_EQ(Rect(ui).offsetMax(), Vector2(0, 0));
    EXPECT_EQ(Screen("A"), ui);
}

TEST_F(Screens, AShowDuringAHideCancelsTheHide) {
    UI_Probe* ui = Open("A");
    int hidden = 0;
    ma->HideUI("A", [&] { ++hidden; });
    // Five frames are about 0.08 s, which leaves the hide unfinished when the show arrives.
    Frames(5);
    ui->UIShow({});
    EXPECT_FLOAT_EQ(ui->canvas().alpha(), 0.0f);
    EXPECT_FLOAT_EQ(ui->transform().localScale().x, 0.6f);
    Frames(40);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(std::count(UI_Probe::journal.begin(), UI_Probe::journal.end(), "UIHideFinsh A"), 0);
    // One finish belongs to the opening and one to the second show. The cancelled hide reports
    // none, neither by hook nor by callable.
    EXPECT_EQ(std::count(UI_Probe::journal.begin(), UI_Probe::journal.end(), "UILoadFinsh A"), 2);
}

TEST_F(Screens, HidingOrClosingAScreenThatIsNotLoadedDoesNothing) {
    int called = 0;
    ma->HideUI<UI_Other>([&] { ++called; });
    ma->CloseUI<UI_Other>();
    ma->CloseUI("A");
    Frames(40);
    EXPECT_EQ(called, 0);
    // Hiding and closing must not load the screen they fail to find, so the queue stays empty.
    EXPECT_EQ(ma->QueuedCount(), 0u);
}

TEST_F(Screens, CloseLeavesTheTableAtOnceThenUnregistersAndDestroys) {
    UI_Probe* ui = Open("UI_Probe");
    ASSERT_NE(ui, nullptr);
    // The screen is registered under its class name, so a message of that name reaches it; the
    // count is read after a frame.
    MPC::NotificationMessage("UI_Probe", std::any(1), nullptr);
    Frames();
    EXPECT_EQ(ui->notifications, 1);
    ui->AddKey("extra");
    EXPECT_EQ(ui->RegisteredNames(), (std::vector<std::string>{"UI_Probe", "extra"}));

    // The reference turns false once the object is destroyed, while the raw pointer would not show
    // it. The pointer is compared with the new instance while the old one still exists.
    Ref<UI_Probe> old(ui);
    ma->CloseUI<UI_Probe>();
    EXPECT_EQ(Screen("UI_Probe"), nullptr);
    // Asked again while the old one is still animating out: a new instance is loaded.
    ma->LoadUIAsy<UI_Probe>();
    Frames();
    UI_Probe* fresh = Screen("UI_Probe");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, ui);
    Frames(40);
    EXPECT_FALSE(bool(old));
    // The old screen's close unregistered the shared class name, also for the new instance.
    LogCapture log;
    MPC::NotificationMessage("UI_Probe", std::any(2), nullptr);
    MPC::NotificationMessage("extra", std::any(2), nullptr);
    Frames();
    EXPECT_EQ(fresh->notifications, 0);
    // Names are removed as such, not per instance: the warning shows that no receiver is left for
    // the class name, although the new screen is open.
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:UI_Probe"));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:extra"));
}

TEST_F(Screens, ClosingAScreenTakesItsPathOutOfTheTableWhicheverInstanceIsThere) {
    UI_Probe* ui = Open("UI_Probe");
    ASSERT_NE(ui, nullptr);
    ma->CloseUI(ui);
    ma->LoadUIAsy<UI_Probe>();
    Frames();
    ASSERT_NE(Screen("UI_Probe"), nullptr);
    ASSERT_NE(Screen("UI_Probe"), ui);
    // The old instance, still animating out, is closed again by its own reference.
    ma->CloseUI(ui);
    EXPECT_EQ(Screen("UI_Probe"), nullptr);
}

TEST_F(Screens, ClosingAHiddenScreenOnlyTakesItOutOfTheTable) {
    UI_Probe* ui = Open("UI_Probe");
    ma->HideUI<UI_Probe>();
    Frames(40);
    // The screen was already hidden, so there is no animation to run and the steps that normally
    // follow it, unregistering and destroying, do not happen. The object lives on and still
    // receives its notification.
    ma->CloseUI<UI_Probe>();
    Frames(40);
    EXPECT_EQ(Screen("UI_Probe"), nullptr);
    Ref<UI_Probe> still(ui);
    EXPECT_TRUE(bool(still));
    MPC::NotificationMessage("UI_Probe", std::any(1), nullptr);
    Frames();
    EXPECT_EQ(ui->notifications, 1);
}

TEST_F(Screens, LoadFailuresAreLoggedAsWritten) {
    LogCapture log;
    int typedCalls = 0;
    ma->LoadUIAsy<UI_Absent>([&](UI_Absent*) { ++typedCalls; });
    // A non-null marker that is compared but never dereferenced. It can only become null if the
    // callable runs, which shows that an untyped request reports a missing template with null,
    // whereas a typed one skips its callable.
    UI_Base* untyped = reinterpret_cast<UI_Base*>(1);
    ma->LoadUIAsy("Missing", [&](UI_Base* ui) { untyped = ui; }, {});
    int plainCalls = 0;
    ma->LoadUIAsy("Plain", [&](UI_Base*) { ++plainCalls; }, {});
    int wrongType = 0;
    ma->LoadUIAsy<UI_Other>("A", [&](UI_Other*) { ++wrongType; }, {});
    Frames(5);
    EXPECT_EQ(typedCalls, 0);
    EXPECT_TRUE(log.Has(LogLevel::Error, "UI/UI_Absent 资源不存在"));
    EXPECT_TRUE(log.Has(LogLevel::Error, "缺少组件 UI_Absent"));
    EXPECT_EQ(untyped, nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error, "UI/Missing 资源不存在"));
    EXPECT_EQ(plainCalls, 0);
    EXPECT_TRUE(log.Has(LogLevel::Error, "缺少组件 UI_Base"));
    // Without a screen class the loaded object is not entered in the table, but it stays in the
    // scene under the canvas with its clone name.
    EXPECT_EQ(ma->Cached("UI/Plain"), nullptr);
    EXPECT_NE(SceneObject::Find("Canvas/Plain(Clone)"), nullptr);
    // The wrong class: it stays in the table, the typed callable is skipped.
    EXPECT_EQ(wrongType, 0);
    EXPECT_TRUE(log.Has(LogLevel::Error, "缺少组件 UI_Other"));
    EXPECT_NE(Screen("A"), nullptr);
}

TEST_F(Screens, AnInitUIErrorIsLoggedAndTheScreenStillOpens) {
    LogCapture log;
    // The flag is static because the instance does not exist yet; SetUp clears it again for the
    // next test.
    UI_Probe::throwInInit = true;
    UI_Base* got = nullptr;
    ma->LoadUIAsy("A", [&](UI_Base* ui) { got = ui; }, {});
    Frames();
    EXPECT_TRUE(log.Has(LogLevel::Error, "InitUI: boom"));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, Screen("A"));
    EXPECT_EQ(got->State, UI_Base::UIState::Open);
}

TEST_F(Screens, InitialScreensOpenHalfASecondApart) {
    // The list is filled after the manager was added but before the first frame, which is early
    // enough for it to be read.
    ma->InitOpenUI = {"A", "B"};
    std::vector<float> loadedAt(2, -1);
    for (int i = 0; i < 60; ++i) {
        Frames();
        if (loadedAt[0] < 0 && Screen("A")) loadedAt[0] = Time::time();
        if (loadedAt[1] < 0 && Screen("B")) loadedAt[1] = Time::time();
    }
    ASSERT_GE(loadedAt[0], 0);
    ASSERT_GE(loadedAt[1], 0);
    // The load times are sampled once per frame, so the distance may be off by a frame; the
    // tolerance is one and a half.
    EXPECT_NEAR(loadedAt[1] - loadedAt[0], 0.5f, 1.5f / 60);
}

TEST_F(Screens, AManagerFromSceneDataOpensItsInitialScreens) {
    RegisterUiFrameworkComponents();
    ASSERT_NE(ComponentTypes::Find("UIManager"), nullptr);
    Write("UI/Root.json", R"({"name": "Root2", "components": [{"type": "UIManager",
        "fields": {"InitOpenUI": ["UI_Other"]}}]})");
    // The fixture's own manager has to go first, so that the one built from scene data can become
    // the single instance. The pointer ma is stale until it is set again below.
    DestroyImmediate(&ma->gameObject());
    SceneObject* root = Instantiate(*Resources::Load<SceneObject>("UI/Root"));
    ma = root->GetComponent<UIManager>();
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(SingleMonoObj<UIManager>::Ins().TryGet(), ma);
    Frames(3);
    EXPECT_NE(Screen<UI_Other>("UI_Other"), nullptr);
}

TEST_F(Screens, ThePropertiesFindTheSceneCanvasAndItsScaler) {
    EXPECT_EQ(ma->CanvasParent(), canvasRect);
    ASSERT_NE(ma->Scaler(), nullptr);
    EXPECT_EQ(ma->Scaler()->referenceResolution(), Vector2(1080, 1920));
    EXPECT_EQ(UIManager::InitOpenUI_Show.label, "初始打开UI");
}

}  // namespace
