// The screens as a player sees them, drawn offscreen at fixed frame times from the game's own
// start: the start-up frame, the icons on every button, the switches' two looks and the badge's
// first frame.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "FrontendSupport.h"
#include "app/Application.h"
#include "app/InputScript.h"
#include "canvas/Canvas.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"
#include "core/SingleMonoObj.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Win.h"
#include "ui/UIManager.h"

namespace fetest {
namespace {

constexpr double kDt = 1.0 / 60;

/// A screen rectangle in pixels, origin bottom-left, [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

class ScreensLookTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        fistwave::RegisterGame();
    }

    /// Runs frames at the fixed frame time up to (not including) frame `until`, counted from the
    /// start-up scene's load; clicks queued with Click are delivered on their frames.
    void RunTo(long until) {
        for (; _frame < until; ++_frame) {
            if (_frame == 0) SceneRegistry::LoadSceneNow("Startup");
            if (_input) _input->BeforeFrame(_frame);
            Frame(kDt);
        }
    }
    /// A click at the centre of the element named `name`, delivered at the start of the next frame.
    void Click(const std::string& name) {
        fistwave::InputEvent e;
        e.frame = _frame;
        e.kind = fistwave::InputEvent::Kind::Click;
        e.name = name;
        _input = std::make_unique<fistwave::InputPlayer>(std::vector<fistwave::InputEvent>{e});
    }
    /// The same moment drawn again: no time passes, nothing moves.
    void Redraw() { Frame(0.0); }

    /// The on-screen rectangle of `rt`, on the game's screen-space canvas.
    bool BoxOf(const RectTransform* rt, Box& out) const {
        SceneObject* canvasObject = SceneObject::Find("Canvas");
        Canvas* canvas = canvasObject ? canvasObject->GetComponent<Canvas>() : nullptr;
        if (!rt || !canvas) return false;
        auto toScreen = [&](Vector2 local) {
            const Vector3 world = rt->TransformPoint(Vector3{local.x, local.y, 0});
            const Vector3 c = canvas->transform().InverseTransformPoint(world);
            return Vector2{c.x, c.y} * canvas->scaleFactor() + Vector2{float(width), float(height)} * 0.5f;
        };
        const Vector2 lo = toScreen(rt->rect().min()), hi = toScreen(rt->rect().max());
        out = {int(std::lround(lo.x)), int(std::lround(lo.y)), int(std::lround(hi.x)), int(std::lround(hi.y))};
        return out.Area() > 0;
    }
    /// The on-screen rectangle of the active UI element named `name`.
    bool BoxOf(const std::string& name, Box& out) const {
        SceneObject* o = SceneObject::Find(name);
        return o && BoxOf(dynamic_cast<const RectTransform*>(&o->transform()), out);
    }
    std::vector<Color32> Cut(const Box& b) const {
        std::vector<Color32> v;
        for (int y = std::max(0, b.y0); y < std::min(height, b.y1); ++y)
            for (int x = std::max(0, b.x0); x < std::min(width, b.x1); ++x) v.push_back(At(x, y));
        return v;
    }
    static int Changed(const std::vector<Color32>& a, const std::vector<Color32>& b, int tolerance = 40) {
        int n = 0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += Near(a[i], b[i], tolerance) ? 0 : 1;
        return n;
    }
    /// Pixels of `v` far from its most common colour: zero for one flat colour.
    static int OffTheCommonColour(const std::vector<Color32>& v) {
        std::map<std::uint32_t, int> counts;
        for (Color32 c : v) ++counts[std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b];
        const auto common = std::max_element(counts.begin(), counts.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        const Color32 c{std::uint8_t(common->first >> 16), std::uint8_t(common->first >> 8),
                        std::uint8_t(common->first), 255};
        return int(std::count_if(v.begin(), v.end(), [&](Color32 p) { return !Near(p, c, 40); }));
    }

    /// The button's rectangle holds its icon: the icon's square inside it is not one flat colour,
    /// and hiding the icon changes a good part of that square.
    void ExpectIcon(const std::string& button) {
        SCOPED_TRACE(button);
        Box outer;
        ASSERT_TRUE(BoxOf(button, outer)) << "no " << button << " on screen";
        ASSERT_GE(outer.x0, 0);
        ASSERT_GE(outer.y0, 0);
        ASSERT_LE(outer.x1, width);
        ASSERT_LE(outer.y1, height);
        Transform* icon = SceneObject::Find(button)->transform().Find("Icon");
        ASSERT_NE(icon, nullptr);
        Box box;
        ASSERT_TRUE(BoxOf(dynamic_cast<const RectTransform*>(icon), box));
        EXPECT_TRUE(box.x0 >= outer.x0 && box.y0 >= outer.y0 && box.x1 <= outer.x1 && box.y1 <= outer.y1)
            << "the icon leaves its button";
        Redraw();
        const std::vector<Color32> shown = Cut(box);
        EXPECT_GT(OffTheCommonColour(shown), box.Area() / 10) << "one flat colour";
        icon->gameObject().SetActive(false);
        Redraw();
        const std::vector<Color32> without = Cut(box);
        icon->gameObject().SetActive(true);
        Redraw();
        EXPECT_GT(Changed(shown, without), box.Area() / 10) << "the icon draws too little";
    }

    long _frame = 0;
    std::unique_ptr<fistwave::InputPlayer> _input;
};

// Start-up shows the product and its progress at once, not a black screen.
TEST_F(ScreensLookTest, TheStartUpFrameHalfASecondInIsNotBlack) {
    RunTo(30);
    const int dark = Count(0, 0, width, height, [](Color32 c) { return std::max({c.r, c.g, c.b}) < 24; });
    EXPECT_LT(dark, width * height / 2) << "mostly black";
    EXPECT_GT(OffTheCommonColour(pixels), width * height / 200) << "nothing drawn on the background";
}

// The settings button, the two switches, the HUD's button and the end screens' buttons each show
// an icon; the switches show another icon when off.
TEST_F(ScreensLookTest, EveryButtonHoldsItsIconAndTheSwitchesShowTheirState) {
    RunTo(200);  // start-up, the game scene, the menu faded in
    ExpectIcon("mBtnSetting");
    Click("mBtnSetting");
    RunTo(240);  // the switches slid out
    for (const char* name : {"mBtnAutio", "mBtnShock"}) {
        ExpectIcon(name);
        SCOPED_TRACE(name);
        auto* toggle = SceneObject::Find(name)->GetComponent<Toggle>();
        ASSERT_NE(toggle, nullptr);
        Box box;
        ASSERT_TRUE(BoxOf(name, box));
        const bool was = toggle->isOn();
        Redraw();
        const std::vector<Color32> before = Cut(box);
        auto* icon = SceneObject::Find(name)->transform().Find("Icon")->gameObject().GetComponent<Image>();
        const Sprite* iconBefore = icon->sprite().TryGet();
        toggle->SetIsOn(!was);
        Redraw();
        const std::vector<Color32> after = Cut(box);
        EXPECT_NE(icon->sprite().TryGet(), iconBefore);
        // The white of the icon itself moves, not only the backing's colour.
        auto white = [](Color32 c) { return std::min({c.r, c.g, c.b}) > 200; };
        int moved = 0;
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) moved += white(before[i]) != white(after[i]);
        EXPECT_GT(moved, box.Area() / 30) << "the on and off icons look alike";
        EXPECT_GT(Changed(before, after), box.Area() / 4) << "the backing keeps its colour";
        ExpectIcon(name);
        toggle->SetIsOn(was);
    }

    Click("UI_Menu");
    RunTo(_frame + 60);  // the run started, the HUD faded in
    ExpectIcon("mBtnReset");

    UIManager* screens = SingleMonoObj<UIManager>::Ins().TryGet();
    ASSERT_NE(screens, nullptr);
    screens->LoadUIAsy<UI_Win>(UIParams{});
    RunTo(_frame + 60);
    ExpectIcon("mBtnRestart");
    ExpectIcon("mBtnReplay");
    screens->LoadAndClose<UI_Fail, UI_Win>();
    RunTo(_frame + 60);
    ExpectIcon("mBtnRestart");
    ExpectIcon("mBtnReplay");
}

// The first frame that shows the badge after the tap on play (the HUD fading in) already carries
// the swarm's size, never the template's 0.
TEST_F(ScreensLookTest, TheBadgesFirstFrameAfterTheTapShowsTheSwarmsSize) {
    RunTo(200);
    Click("UI_Menu");
    const long tap = _frame;
    bool seen = false;
    while (!seen && _frame < tap + 120) {
        RunTo(_frame + 1);
        SceneObject* bg = SceneObject::Find("mNumBg");
        Box box;
        if (!bg || !bg->activeInHierarchy() || !BoxOf("mNumBg", box)) continue;
        const std::vector<Color32> drawn = Cut(box);
        bg->SetActive(false);
        Redraw();
        // Shown: most of the badge's box stands out from what is behind it.
        const bool visible = Changed(drawn, Cut(box), 20) > box.Area() * 3 / 10;
        bg->SetActive(true);
        Redraw();
        if (!visible) continue;
        seen = true;
        Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
        ASSERT_NE(swarm, nullptr);
        const std::string size = std::to_string(swarm->_disFist.size());
        ASSERT_NE(size, "0");
        auto* text = SceneObject::Find("mNumText")->GetComponent<Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), size);
        // Drawn with the size, the badge looks as it did; drawn with the template's "0", it does not.
        text->SetText(size);
        Redraw();
        EXPECT_LT(Changed(drawn, Cut(box), 6), box.Area() / 100);
        text->SetText("0");
        Redraw();
        EXPECT_GT(Changed(drawn, Cut(box), 6), box.Area() / 50) << "the badge showed the template's 0";
        text->SetText(size);
    }
    EXPECT_TRUE(seen) << "the badge never showed within two seconds of the tap";
}

}  // namespace
}  // namespace fetest
