#include "FrontendSupport.h"
#include "canvas/Button.h"
#include "canvas/Canvas.h"
#include "canvas/EventInterfaces.h"
#include "canvas/EventSystem.h"
#include "canvas/Image.h"

namespace fetest {
namespace {

/// Records the pointers that press it.
class Presses : public Behaviour, public IPointerDownHandler {
public:
    void OnPointerDown(PointerEventData& e) override { ids.push_back(e.pointerId); }
    std::vector<int> ids;
};

/// Adds up the drags it receives, as the steering does.
class Pad : public Behaviour, public IBeginDragHandler, public IDragHandler {
public:
    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& e) override { dragged += e.delta; }
    Vector2 dragged;
};

/// A full-window steering pad with a 200 x 200 button on it, centred in the lower-left quarter
/// of the 540 x 960 window, at one pixel per unit.
class InputTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
        SceneObject* canvas = SceneObject::CreateUI("Canvas");
        canvas->AddComponent<Canvas>();
        SceneObject* steer = SceneObject::CreateUI("Steer");
        steer->transform().SetParent(&canvas->transform(), false);
        auto& srt = static_cast<RectTransform&>(steer->transform());
        srt.SetAnchorMin({0, 0});
        srt.SetAnchorMax({1, 1});
        srt.SetSizeDelta({0, 0});
        steer->AddComponent<Image>()->SetColor(Color::clear());
        pad = steer->AddComponent<Pad>();
        SceneObject* o = SceneObject::CreateUI("Play");
        o->transform().SetParent(&steer->transform(), false);
        auto& rt = static_cast<RectTransform&>(o->transform());
        rt.SetSizeDelta({200, 200});
        rt.SetAnchoredPosition({-135, -240});
        o->AddComponent<Image>();
        button = o->AddComponent<Button>();
        button->onClick.Add([this] { ++clicks; });
        presses = o->AddComponent<Presses>();
        Frame();
    }

    /// Hands an SDL event to the desktop's input, as its event loop does.
    void Send(const SDL_Event& e) { EXPECT_TRUE(desktop->input().Handle(e)); }
    void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.which = which;
        } else {
            e.button.x = x, e.button.y = y, e.button.which = which, e.button.button = SDL_BUTTON_LEFT;
        }
        Send(e);
    }
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x / 540.0f, e.tfinger.y = y / 960.0f;  // window fractions, from the top
        Send(e);
    }

    Button* button = nullptr;
    Pad* pad = nullptr;
    Presses* presses = nullptr;
    int clicks = 0;
};

TEST_F(InputTest, AMouseClickLandsWhereThePlayerSeesIt) {
    // Window coordinates count from the top: the lower-left button is at y = 960 - 240.
    Mouse(SDL_MOUSEBUTTONDOWN, 135, 720);
    Mouse(SDL_MOUSEBUTTONUP, 135, 720);
    Frame();
    EXPECT_EQ(clicks, 1);
    Mouse(SDL_MOUSEBUTTONDOWN, 135, 240);  // the upper-left quarter: nothing there
    Mouse(SDL_MOUSEBUTTONUP, 135, 240);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, MovingPastTheDragThresholdTurnsAPressIntoADrag) {
    struct Case {
        int dx, dy;
        int clicks;
    };
    for (const Case c : {Case{0, 0, 1}, Case{5, 0, 1}, Case{60, 30, 0}}) {
        SCOPED_TRACE(c.dx);
        clicks = 0;
        pad->dragged = {};
        Mouse(SDL_MOUSEBUTTONDOWN, 135, 720);
        Frame();
        Mouse(SDL_MOUSEMOTION, 135 + c.dx, 720 + c.dy);
        Frame();
        Mouse(SDL_MOUSEBUTTONUP, 135 + c.dx, 720 + c.dy);
        Frame();
        EXPECT_EQ(clicks, c.clicks);
        if (c.clicks == 0) {
            // Steering reads the drag in screen pixels, y up: moving down the window is negative.
            EXPECT_FLOAT_EQ(pad->dragged.x, float(c.dx));
            EXPECT_FLOAT_EQ(pad->dragged.y, float(-c.dy));
        }
    }
}

TEST_F(InputTest, ATapIsOnePressEvenWithTheMouseEventsSdlMakesUpFromIt) {
    Finger(SDL_FINGERDOWN, 77, 135, 720);
    Mouse(SDL_MOUSEBUTTONDOWN, 135, 720, SDL_TOUCH_MOUSEID);
    Finger(SDL_FINGERUP, 77, 135, 720);
    Mouse(SDL_MOUSEBUTTONUP, 135, 720, SDL_TOUCH_MOUSEID);
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(presses->ids, std::vector<int>{0});
}

TEST_F(InputTest, FingersTakeTheLowestFreeTouchId) {
    Finger(SDL_FINGERDOWN, 1001, 100, 700);
    Finger(SDL_FINGERDOWN, 1002, 150, 740);
    Finger(SDL_FINGERUP, 1001, 100, 700);
    Finger(SDL_FINGERDOWN, 1003, 120, 720);
    Frame();
    EXPECT_EQ(presses->ids, (std::vector<int>{0, 1, 0}));
    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    EXPECT_FALSE(desktop->input().Handle(other));
}

}  // namespace
}  // namespace fetest
