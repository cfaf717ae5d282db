/*
 * Checks touch handling on a control and the helpers that size user interface elements. The touch
 * tests send pointer actions through the canvas to one box and observe which of the listener's
 * handlers run, with what data, and how a click scales the box. The layout tests build small
 * hierarchies, in most cases run a frame so that the components can act, and then compare the
 * resulting sizes with hand-worked numbers. They have no fixture, so each resets the engine itself
 * before building and again at the end, since scene and screen state is shared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <string>
#include <vector>

#include "base/Log.h"
#include "canvas/CanvasScaler.h"
#include "canvas/GridLayoutGroup.h"
#include "canvas/Text.h"
#include "engine/canvas/UiTestSupport.h"
#include "render/Camera.h"
#include "scene/Screen.h"
#include "ui/EventTriggerListener.h"
#include "ui/UIManager.h"
#include "ui/Util.h"

using namespace platform;
using uitest::MakeUI;
using uitest::Place;
using uitest::RT;

namespace {

// Places a 200 by 200 box in the middle of the canvas and attaches a listener to it. kCentre is
// the middle of a 1080 by 1920 screen, so a tap there lands on the box.
class Touch : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        box = uitest::Box("mBtnSetting", canvasObject, {0, 0}, {200, 200});
        control = &box->gameObject();
        listener = EventTriggerListener::Get(control);
    }
    static constexpr Vector2 kCentre{540, 960};
    Image* box = nullptr;
    SceneObject* control = nullptr;
    EventTriggerListener* listener = nullptr;
};

TEST_F(Touch, GetAddsOneListenerAndLogsAMissingObject) {
    EXPECT_EQ(EventTriggerListener::Get(control), listener);
    EXPECT_EQ(EventTriggerListener::Get(&control->transform()), listener);
    EXPECT_EQ(control->GetComponents<EventTriggerListener>().size(), 1u);
    LogCapture log;
    // The casts choose the overload, as a bare nullptr would be ambiguous. Object and transform
    // each log an error, which makes 2; the component overload returns null silently, so the count
    // stays at 2 below.
    EXPECT_EQ(EventTriggerListener::Get(static_cast<SceneObject*>(nullptr)), nullptr);
    EXPECT_EQ(EventTriggerListener::Get(static_cast<Transform*>(nullptr)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Not go"));
    EXPECT_EQ(EventTriggerListener::Get(static_cast<Text*>(nullptr)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

TEST_F(Touch, OnlyTheLatestClickHandlerRunsWithItsObjectDataAndParams) {
    int first = 0;
    std::vector<std::any> got;
    SceneObject* who = nullptr;
    PointerEventData* data = nullptr;
    listener->SetEventHandle(EnumTouchEventType::OnClick,
                             [&](SceneObject*, BaseEventData*, const UIParams&) { ++first; });
    // Setting a handler replaces the earlier one for the same event, so the first counter has to
    // stay at 0 after the tap. The return value is the listener itself, which allows chained
    // calls.
    EventTriggerListener* chained =
        listener->SetEventHandle(EnumTouchEventType::OnClick,
                                 [&](SceneObject* l, BaseEventData* e, const UIParams& p) {
                                     who = l;
                                     // The handler receives the base event type, so the cast also
                                     // proves that a tap delivers pointer data. Afterwards the
                                     // pointer is only compared with null, because the event need
                                     // not outlive the tap.
                                     data = dynamic_cast<PointerEventData*>(e);
                                     got = p;
                                 },
                                 {7});
    EXPECT_EQ(chained, listener);
    Tap(kCentre);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(who, control);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(got[0]), 7);

    // Swaps the parameters and leaves the handler in place: the same closure fills got again, now
    // with a string where the int was.
    listener->onClick->ChangeHandleParams({std::string("next")});
    Tap(kCentre);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(got[0]), "next");
}

TEST_F(Touch, PressReleaseAndDragReachTheirSlotsAndDoubleClickNever) {
    std::vector<std::string> seen;
    auto record = [&](const std::string& n) {
        // The name is captured by value because the parameter ends with the call to record, while
        // the closure lives on in the listener.
        return [&seen, n](SceneObject*, BaseEventData*, const UIParams&) { seen.push_back(n); };
    };
    listener->SetEventHandle(EnumTouchEventType::TouchDown, record("down"));
    listener->SetEventHandle(EnumTouchEventType::TouchUp, record("up"));
    listener->SetEventHandle(EnumTouchEventType::OnDoubleClick, record("double"));
    listener->SetEventHandle(EnumTouchEventType::OnDrag, record("drag"));
    listener->SetEventHandle(EnumTouchEventType::OnDragEnd, record("dragEnd"));
    // A value outside the enumeration changes nothing.
    EXPECT_EQ(listener->SetEventHandle(static_cast<EnumTouchEventType>(14), record("bad")), listener);
    // Two taps on one point without a frame between them are the case in which a double click
    // could be expected, yet just the press and release handlers run.
    Tap(kCentre);
    Tap(kCentre);
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "down", "up"}));
    seen.clear();
    Pointer(PointerAction::Down, kCentre);
    // The pointer must move between press and release, or there would be no drag to report. The
    // end of the drag is reported after the release handler, so it is the last entry.
    Pointer(PointerAction::Move, kCentre + Vector2(60, 0));
    Pointer(PointerAction::Up, kCentre + Vector2(60, 0));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "drag"), seen.end());
    EXPECT_EQ(seen.back(), "dragEnd");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "double"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "bad"), 0);
    // No click handler was set, so the slot is still empty; the out-of-range value did not fill it
    // either.
    EXPECT_FALSE(listener->onClick.has_value());
}

TEST_F(Touch, AClickPulsesTheScaleAndASecondClickRestartsIt) {
    int clicks = 0;
    listener->SetEventHandle(EnumTouchEventType::OnClick,
                             [&](SceneObject*, BaseEventData*, const UIParams&) { ++clicks; });
    Tap(kCentre);
    EXPECT_EQ(clicks, 1);
    float peak = 0;
    // Four frames stop in the middle of the pulse, while the box is still enlarged, so that the
    // second tap interrupts a running animation.
    for (int i = 0; i < 4; ++i) {
        Frame();
        peak = std::max(peak, control->transform().localScale().x);
    }
    EXPECT_GT(control->transform().localScale().x, 1.0f);
    Tap(kCentre);  // restarts from 1
    EXPECT_EQ(clicks, 2);
    for (int i = 0; i < 20; ++i) {
        Frame();
        peak = std::max(peak, control->transform().localScale().x);
    }
    // A restart that multiplied the enlarged scale would overshoot 1.2. The peak covers both
    // pulses, and the 20 frames are enough for the second to settle at exactly 1.
    EXPECT_NEAR(peak, 1.2f, 0.02f);
    EXPECT_FLOAT_EQ(control->transform().localScale().x, 1.0f);

    listener->isAnim = false;
    // A scale of 2 tells an untouched control from one that was pulsed, since a pulse starts from
    // 1 and ends there. The click handler must still run.
    control->transform().SetLocalScale({2, 2, 2});
    Tap(kCentre);
    Frame();
    EXPECT_EQ(clicks, 3);
    EXPECT_FLOAT_EQ(control->transform().localScale().x, 2.0f);
}

TEST(Layout, RatioScaleSizeCentresTheSpriteProportions) {
    struct Case {
        Vector2 parent, sprite;
        float edge;
        Vector2 size;
    };
    // The size keeps the sprite's proportions and covers the parent less the edge, which is taken
    // off the fitted side once. A sprite relatively wider than the parent, or equal, is fitted by
    // height: 200 - 20 = 180, and 180 * 50 / 100 = 90. A narrower one is fitted by width: 200 - 10
    // = 190, and 190 * 400 / 100 = 760.
    for (const Case& c :
         {Case{{200, 100}, {400, 100}, 0, {400, 100}}, Case{{100, 200}, {50, 100}, 20, {90, 180}},
          Case{{200, 100}, {100, 400}, 10, {190, 760}}}) {
        Engine::Reset();
        SceneObject* parent =
            MakeUI("P", nullptr, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, c.parent});
        SceneObject* child = MakeUI("C", parent);
        Util::RatioScaleSize(&RT(child), c.sprite, c.edge);
        const Rect r = RT(child).rect();
        EXPECT_NEAR(r.width, c.size.x, 1e-3f);
        EXPECT_NEAR(r.height, c.size.y, 1e-3f);
        // Centred: the offsets mirror each other.
        EXPECT_NEAR(RT(child).offsetMin().x, -RT(child).offsetMax().x, 1e-3f);
        EXPECT_NEAR(RT(child).offsetMin().y, -RT(child).offsetMax().y, 1e-3f);
    }
    Engine::Reset();
}

TEST(Layout, ScrollAutoScleFitsWholeColumns) {
    struct Case {
        Vector2 cell;
        int row;
        Vector2 expectCell;
        int expectRow;
    };
    // The grid is 1000 wide with gaps of 20. Three cells of 400 need 1240, so they shrink to (1000
    // - 2 * 20) / 3 = 320, and the height follows to 240. Three cells of 200 need just 640, so
    // columns are added: four take 860 and five 1080, and the five shrink to (1000 - 4 * 20) / 5 =
    // 184 by 92.
    for (const Case& c : {Case{{400, 300}, 3, {320, 240}, 3}, Case{{200, 100}, 3, {184, 92}, 5}}) {
        Engine::Reset();
        SceneObject* parent =
            MakeUI("P", nullptr, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1000, 500}});
        SceneObject* grid = MakeUI("Grid", parent, Place{{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}});
        auto* layout = grid->AddComponent<GridLayoutGroup>();
        layout->SetCellSize(c.cell);
        layout->SetSpacing({20, 20});
        auto* fit = grid->AddComponent<ScrollAutoScle>();
        fit->row = c.row;
        Engine::Frame(1.0 / 60);
        EXPECT_NEAR(layout->cellSize().x, c.expectCell.x, 1e-3f);
        EXPECT_NEAR(layout->cellSize().y, c.expectCell.y, 1e-3f);
        EXPECT_EQ(fit->row, c.expectRow);
    }
    Engine::Reset();
}

TEST(Layout, ScrollAutoScleWithoutAGridLogsItsObject) {
    Engine::Reset();
    // The capture must exist before the component is added, so that the error is caught whether it
    // comes on adding or in the first frame.
    LogCapture log;
    MakeUI("List", nullptr)->AddComponent<ScrollAutoScle>();
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(log.Has(LogLevel::Error, "List: 缺少 GridLayoutGroup 组件"));
    Engine::Reset();
}

TEST(Layout, AutoResizeFollowsTheScreenOrTheCamera) {
    // The smaller screen gives a reference of 1080 by 1920, the larger one its own pixel size.
    // Both have the same proportions, so the size alone makes the difference.
    for (auto [w, h, rw, rh] :
         {std::tuple{720, 1280, 1080.0f, 1920.0f}, std::tuple{1440, 2560, 1440.0f, 2560.0f}}) {
        Engine::Reset();
        Screen::SetSize(w, h);
        SceneObject* co = SceneObject::CreateUI("Canvas");
        auto* canvas = co->AddComponent<Canvas>();
        auto* scaler = co->AddComponent<CanvasScaler>();
        auto* fit = co->AddComponent<AutoResize>();
        fit->canvas = platform::Ref(canvas);
        Engine::Frame(1.0 / 60);
        EXPECT_EQ(scaler->referenceResolution(), Vector2(rw, rh));
    }
    Engine::Reset();
    Screen::SetSize(1080, 1920);
    auto* cam = SceneObject::Create("Cam")->AddComponent<Camera>();
    cam->SetFieldOfView(60);
    SceneObject* co = SceneObject::CreateUI("Canvas");
    auto* canvas = co->AddComponent<Canvas>();
    canvas->SetRenderMode(RenderMode::WorldSpace);
    co->transform().SetPosition({3, 1, 10});
    auto* fit = co->AddComponent<AutoResize>();
    fit->canvas = platform::Ref(canvas);
    fit->cam = platform::Ref(cam);
    Engine::Frame(1.0 / 60);
    EXPECT_NEAR(co->transform().position().x, 0, 1e-4f);  // moved onto the camera's axis
    // 0.41421357 is the tangent of 22.5 degrees, so a 45 degree field of view would give a height
    // of 1920. At 60 degrees the height grows by 0.57735 / 0.41421 to about 2676, and the width
    // follows from the camera's aspect.
    EXPECT_NEAR(RT(co).sizeDelta().y, 1920.0f * std::tan(30 * 3.14159265f / 180) / 0.41421357f, 0.5f);
    EXPECT_NEAR(RT(co).sizeDelta().x, RT(co).sizeDelta().y * cam->aspect(), 0.5f);
    Engine::Reset();
}

TEST(Layout, ObjToUIPositionMapsScreenCentreAndCornerToCanvasUnits) {
    Engine::Reset();
    Screen::SetSize(1080, 1920);
    SceneObject* camObj = SceneObject::Create("Main");
    camObj->SetTag("MainCamera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetFieldOfView(60);
    SceneObject* co = SceneObject::CreateUI("Canvas");
    co->AddComponent<Canvas>();
    RT(co).SetSizeDelta({1000, 2000});
    // ObjToUIPosition is given a world position and nothing else, so the tagged camera, the canvas
    // and the manager all have to be in the scene before the call.
    SceneObject::Create("UIRoot")->AddComponent<UIManager>();
    const Vector2 centre = Util::ObjToUIPosition({0, 0, 10});
    EXPECT_NEAR(centre.x, 0, 1e-2f);
    EXPECT_NEAR(centre.y, 0, 1e-2f);
    // At depth 10 a 60 degree view reaches 10 * tan(30°), about 5.77, above its axis. A point at
    // that height and at the matching width is the top right corner of the view, which is half the
    // 1000 by 2000 canvas away from its centre: (500, 1000).
    const float halfH = 10 * std::tan(30 * 3.14159265f / 180);
    const Vector2 corner = Util::ObjToUIPosition({halfH * cam->aspect(), halfH, 10});
    EXPECT_NEAR(corner.x, 500, 0.5f);
    EXPECT_NEAR(corner.y, 1000, 0.5f);
    Engine::Reset();
}

}  // namespace
