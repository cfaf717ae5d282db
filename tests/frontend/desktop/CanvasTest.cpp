/*
 * Draws canvas elements and immediate-mode labels on the suite's offscreen desktop and compares
 * the pixels read back. Elements are placed in canvas units from the centre, and ToScreen turns
 * the same points into pixels, so both sides of a check share one coordinate system. At and Count
 * read the copy stored by the last Frame, so a change shows only after another Frame. Pixel rows
 * count from the bottom.
 */
#include "FrontendSupport.h"
#include "assets/Resources.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "desktop/Sdl.h"
#include "render/Gui.h"
#include "render/Sprite.h"
#include "render/Texture.h"

namespace fetest {
namespace {

/// A menu-like canvas: laid out for 1080 x 1920 and scaled to the window by its scaler.
class CanvasTest : public DesktopTest {
protected:
    // The base set-up comes first because it resets the engine and registers the component types
    // used here. The black background lets tests take a lit pixel as something the canvas drew.
    void SetUp() override {
        DesktopTest::SetUp();
        MakeCamera(Color(0, 0, 0));
        canvasObject = SceneObject::CreateUI("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        auto* scaler = canvasObject->AddComponent<CanvasScaler>();
        scaler->SetUiScaleMode(CanvasScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({1080, 1920});
    }

    /// A UI element centred at `centre` (canvas units from the canvas centre).
    SceneObject* Element(const std::string& name, Vector2 centre, Vector2 size,
                         SceneObject* parent = nullptr) {
        // With both anchors on the parent's centre the anchor box has no size, so the size delta
        // is the element's full size and the anchored position its offset from that centre. Given
        // a parent, the centre is the parent's, not the canvas's.
        SceneObject* o = SceneObject::CreateUI(name);
        o->transform().SetParent(&(parent ? parent : canvasObject)->transform(), false);
        auto& rt = static_cast<RectTransform&>(o->transform());
        rt.SetAnchorMin({0.5f, 0.5f});
        rt.SetAnchorMax({0.5f, 0.5f});
        rt.SetSizeDelta(size);
        rt.SetAnchoredPosition(centre);
        return o;
    }
    /// Screen pixel of a canvas point (the scaler maps 1080 x 1920 onto the screen).
    Vector2 ToScreen(Vector2 canvasPoint) const {
        // Both axes use the width's ratio because the scale follows the width alone. On a 540 x
        // 960 screen it is 0.5, so the point (0, 600) lands on (270, 780).
        const float w = float(desktop->drawableWidth()), h = float(desktop->drawableHeight());
        return {w / 2 + canvasPoint.x * w / 1080.0f, h / 2 + canvasPoint.y * w / 1080.0f};
    }

    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(CanvasTest, TheCaptionIsDrawnInItsAreaWithTheCanvasGroupsAlpha) {
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    SceneObject* title = Element("mTile", {0, 600}, {800, 160});
    Text* text = title->AddComponent<Text>();
    text->SetText("LEVEL 01");
    text->SetFontSize(110);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetColor(Color::white());
    struct Case {
        float alpha;
        int brightest;  // of the caption's pixels
    };
    // White text over black gives 255 times the alpha, so 0.5 gives about 128. Going from 0 to 1
    // last also shows that a fully hidden caption comes back.
    for (const Case c : {Case{0.5f, 128}, Case{0, 0}, Case{1, 255}}) {
        SCOPED_TRACE(c.alpha);
        group->SetAlpha(c.alpha);
        Frame();
        const Vector2 lo = ToScreen({-400, 520}), hi = ToScreen({400, 680});
        int brightest = 0, lit = 0;
        for (int y = int(lo.y); y < int(hi.y); ++y)
            for (int x = int(lo.x); x < int(hi.x); ++x) {
                brightest = std::max<int>(brightest, At(x, y).r);
                lit += At(x, y).r > 20;
            }
        EXPECT_NEAR(brightest, c.brightest, 3);
        if (c.alpha > 0) {
            EXPECT_GT(lit, 1500) << "the glyphs cover part of the caption's box";
        }
        // The margin of 4 rows leaves room for soft glyph edges at the border of the box.
        EXPECT_EQ(Count(0, 0, width, int(lo.y) - 4, [](Color32 p) { return p.r > 0; }), 0)
            << "nothing is drawn below the caption";
    }
}

TEST_F(CanvasTest, ASpriteFromTheSheetShowsItsOwnPixelsTheRightWayUp) {
    RegisterSpriteSheetLoader();
    Sprite* sprite = nullptr;
    for (Sprite* s : Resources::LoadAll<Sprite>("TexturePacker/Skin/skin"))
        if (s->name() == "Skin_Yellow") sprite = s;
    ASSERT_NE(sprite, nullptr);
    const Texture& tex = *sprite->texture();
    // Shown at one screen pixel per texel: 256 canvas units at the scaler's 0.5.
    Image* image = Element("Skin", {0, 0}, {256, 256})->AddComponent<Image>();
    image->SetSprite(Ref<Sprite>(sprite));
    Frame();
    // The corner is (270 - 64, 480 - 64) = (206, 416) on a 540 x 960 screen. Texel and screen rows
    // are stepped in the same direction, so a flipped sprite would not match.
    const Vector2 corner = ToScreen({-128, -128});
    int compared = 0;
    for (int ty = 4; ty < 128; ty += 8)
        for (int tx = 4; tx < 128; tx += 8) {
            const Color32 want = tex.GetPixel(int(sprite->rect().x) + tx, int(sprite->rect().y) + ty);
            // A translucent texel is blended with the background and cannot be compared directly.
            // The count after the loop makes sure enough opaque ones remained of the 256 sampled.
            if (want.a != 255) continue;
            const Color32 got = At(int(corner.x) + tx, int(corner.y) + ty);
            EXPECT_TRUE(Near(got, want, 12))
                << "texel " << tx << "," << ty << ": " << got.ToString() << " vs " << want.ToString();
            ++compared;
        }
    EXPECT_GT(compared, 100);
}

TEST_F(CanvasTest, LaterSiblingsAreDrawnOverEarlierOnes) {
    Image* red = Element("Red", {0, 0}, {300, 300})->AddComponent<Image>();
    red->SetColor(Color::red());
    Image* green = Element("Green", {100, 0}, {300, 300})->AddComponent<Image>();
    green->SetColor(Color::green());
    // Red spans x from -150 to 150 and green from -50 to 250, so x = 50 is the middle of the
    // shared strip.
    const Vector2 overlap = ToScreen({50, 0});
    Frame();
    EXPECT_TRUE(Near(At(int(overlap.x), int(overlap.y)), Color32(0, 255, 0, 255)));
    // As first sibling green is drawn before red, so the same pixel must change to red.
    green->transform().SetAsFirstSibling();
    Frame();
    EXPECT_TRUE(Near(At(int(overlap.x), int(overlap.y)), Color32(255, 0, 0, 255)));
    // The canvas is drawn over the scene.
    MakeMesh("Box", PrimitiveType::Box, {0, 5, -3}, {3, 3, 3}, ToonMaterial(Color::blue()));
    // The camera looks towards the box from z = -8, so the pixel would turn blue if the scene were
    // drawn over the canvas.
    Frame();
    EXPECT_TRUE(Near(At(int(overlap.x), int(overlap.y)), Color32(255, 0, 0, 255)));
}

/// Draws one immediate-mode label in the top-left corner.
class Hud : public Behaviour {
public:
    void OnGUI() override {
        GUIStyle style;
        style.fontSize = 40;
        style.textColor = Color::red();
        GUI::Label(Rect(10, 10, 300, 60), "FPS 60", style);
    }
};

TEST_F(CanvasTest, ImmediateModeLabelsCountTheirRectangleFromTheTop) {
    SceneObject::Create("Hud")->AddComponent<Hud>();
    Frame();
    auto red = [](Color32 c) { return c.r > 128 && c.g < 60; };
    // The label's rectangle ends 10 + 60 = 70 pixels below the top edge and 310 from the left,
    // inside the region counted here.
    EXPECT_GT(Count(0, height - 80, 320, height, red), 150);
    EXPECT_EQ(Count(0, 0, width, height - 80, red), 0);
}

TEST_F(CanvasTest, TheScreenAndTheScalerFollowTheWindowSize) {
    Frame();
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    // Only the width changes, which shows that the scale follows it: 720 / 1080 instead of 540 /
    // 1080. Events are polled before the frame so that the frame works with the new size.
    frontend::sdl::SetWindowSize(desktop->window(), 720, 960);
    desktop->PollEvents();
    desktop->Frame(1.0 / 60);
    EXPECT_EQ(Screen::width(), 720);
    EXPECT_EQ(Screen::height(), 960);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 720.0f / 1080.0f);
    // The desktop is shared by the whole suite, so the window gets its old size back for whichever
    // test runs next.
    frontend::sdl::SetWindowSize(desktop->window(), 540, 960);
    desktop->PollEvents();
    desktop->Frame(1.0 / 60);
    EXPECT_EQ(Screen::width(), 540);
}

}  // namespace
}  // namespace fetest
