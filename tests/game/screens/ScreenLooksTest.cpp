// The look of the screens in data and state: the shipped templates' icons and the switches' two
// faces, what the end screens say about the run, and the fists in the colours of the skin in use.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "assets/Resources.h"
#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"
#include "game/screens/ScreenFixture.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_HurtBoss.h"
#include "gameplay/Game_Move.h"
#include "render/Material.h"
#include "render/RenderComponents.h"
#include "render/Sprite.h"
#include "scene/Transform.h"
#include "screens/RunSummary.h"
#include "screens/SkinCfg.h"
#include "screens/SkinLook.h"
#include "screens/SkinManager.h"
#include "screens/SwitchIcon.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Game.h"
#include "screens/UI_Menu.h"
#include "screens/UI_Win.h"
#include "storage/GameDataMgr.h"

using namespace platform;
using namespace screenstest;

namespace {

/// The game's own templates and content.
class ShippedLooks : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Set after the base set-up, which prepares a temporary content folder that would
        // otherwise be the one in use.
        Resources::SetRoot("");
    }
    // The part after "#" names one sprite on the sheet. The tests compare the returned pointers,
    // which relies on repeated loads of a name giving the same object.
    static Sprite* Icon(const std::string& name) {
        return Resources::Load<Sprite>("TexturePacker/UI/icons#" + name);
    }
    /// The sprite of the "Icon" child of `c`'s object, or nullptr.
    static Sprite* IconOf(Component* c) {
        // A missing component, child or image ends in nullptr, so a comparison with a loaded icon
        // fails cleanly instead of stopping the whole test program.
        Transform* icon = c ? c->transform().Find("Icon") : nullptr;
        Image* image = icon ? icon->gameObject().GetComponent<Image>() : nullptr;
        return image ? image->sprite().TryGet() : nullptr;
    }
};

TEST_F(ShippedLooks, TheIconSheetNamesEveryIconOnce) {
    std::set<const Sprite*> seen;
    for (const char* name : {"settings", "sound_on", "sound_off", "vibration_on", "vibration_off", "restart",
                             "next", "replay", "round"}) {
        SCOPED_TRACE(name);
        Sprite* s = Icon(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name(), name);
        // The set holds sprite addresses, so the insert fails if two names lead to the same
        // sprite.
        EXPECT_TRUE(seen.insert(s).second);
        // Drawn: some opaque white pixels, transparent corners.
        Texture* tex = s->texture().TryGet();
        ASSERT_NE(tex, nullptr);
        const platform::Rect r = s->rect();
        int opaque = 0;
        // Covers only this icon's rectangle on the shared texture. The upper bounds are left out,
        // so pixels of a neighbouring icon are not counted.
        for (int y = int(r.yMin()); y < int(r.yMax()); ++y)
            for (int x = int(r.xMin()); x < int(r.xMax()); ++x) {
                const Color32 c = tex->GetPixel(x, y);
                // Fainter pixels, such as softened edges, are neither counted nor checked for
                // colour.
                if (c.a > 200) {
                    ++opaque;
                    EXPECT_EQ(c.r, 255);
                }
            }
        // More than a twentieth of the area must be drawn: a 64 x 64 icon would need over 4096 /
        // 20 = 204 opaque pixels.
        EXPECT_GT(opaque, int(r.width * r.height) / 20);
        EXPECT_EQ(tex->GetPixel(int(r.xMin()), int(r.yMin())).a, 0);
    }
}

TEST_F(ShippedLooks, EveryButtonCarriesItsIcon) {
    UI_Menu* menu = Open<UI_Menu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(IconOf(menu->mBtnSetting.Get()), Icon("settings"));
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(IconOf(hud->mBtnReset.Get()), Icon("restart"));
    UI_Win* win = Open<UI_Win>();
    ASSERT_NE(win, nullptr);
    // The field has the same name on both end screens, but the win screen's button shows "next"
    // and the fail screen's shows "restart".
    EXPECT_EQ(IconOf(win->mBtnRestart.Get()), Icon("next"));
    EXPECT_EQ(IconOf(win->mBtnReplay.Get()), Icon("replay"));
    UI_Fail* fail = Open<UI_Fail>();
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(IconOf(fail->mBtnRestart.Get()), Icon("restart"));
    EXPECT_EQ(IconOf(fail->mBtnReplay.Get()), Icon("replay"));
}

TEST_F(ShippedLooks, EachSwitchShowsItsStateInIconAndColour) {
    // The stored settings: sound off, vibration on. The menu sets the switches without notice.
    GameControll::SetIsAudio(false);
    GameControll::SetIsShock(true);
    UI_Menu* menu = Open<UI_Menu>();
    ASSERT_NE(menu, nullptr);
    // Runs 36 frames (0.6 x 60) before the button's position is read, and the tap below is aimed
    // from that reading.
    Seconds(0.6f);
    const Vector2 settings = Rect(menu->mBtnSetting.Get()).anchoredPosition();
    Tap({1080 + settings.x, 1920 + settings.y});  // top-right anchors
    EXPECT_EQ(IconOf(menu->mBtnAutio.Get()), Icon("sound_off")) << "the stored setting, shown as they unfold";
    EXPECT_EQ(IconOf(menu->mBtnShock.Get()), Icon("vibration_on"));
    Seconds(0.3f);
    const struct {
        Toggle* toggle;
        const char* on;
        const char* off;
    } switches[] = {{menu->mBtnAutio.Get(), "sound_on", "sound_off"},
                    {menu->mBtnShock.Get(), "vibration_on", "vibration_off"}};
    for (const auto& s : switches) {
        ASSERT_NE(s.toggle, nullptr);
        SCOPED_TRACE(s.toggle->gameObject().name());
        ASSERT_TRUE(s.toggle->gameObject().activeInHierarchy());
        auto* face = s.toggle->gameObject().GetComponent<SwitchIcon>();
        ASSERT_NE(face, nullptr);
        auto* backing = s.toggle->gameObject().GetComponent<Image>();
        // The three values are worked out before the loop starts, so SetIsOn does not alter them.
        // A switch that begins off goes off, on, off: first its present state set again, then a
        // change in each direction.
        for (bool on : {s.toggle->isOn(), !s.toggle->isOn(), s.toggle->isOn()}) {
            s.toggle->SetIsOn(on);
            Frames();
            EXPECT_EQ(IconOf(s.toggle), Icon(on ? s.on : s.off)) << on;
            // The colour belongs to the image on the switch's own object, while the icon is a
            // separate image on its child.
            EXPECT_EQ(backing->color(), on ? face->onColor : face->offColor) << on;
        }
    }
}

// What the end screens say, read from the scene the run left.
class RunSummaryTest : public ScreenTest {
protected:
    // Objects made here differ only in z, the axis along which the track is measured. The
    // transform is returned so that a test can move the object later.
    static Transform* At(const std::string& name, float z) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition({0, 0, z});
        return &o->transform();
    }
};

TEST_F(RunSummaryTest, TheMarkerReachedIsTheOneNearestTheBoss) {
    EXPECT_EQ(runsummary::ReachedMarker(), 0) << "no boss, no swarm";
    Transform* boss = At("Boos", 100);
    boss->gameObject().AddComponent<Game_HurtBoss>();
    EXPECT_EQ(runsummary::ReachedMarker(), 0) << "no swarm";
    auto* swarm = At("Swarm", 0)->gameObject().AddComponent<Game_FistCreate>();
    // Adding the component is enough to register the swarm, as no frame has run yet.
    ASSERT_EQ(GameControll::Game_FistCreate.TryGet(), swarm);
    EXPECT_EQ(runsummary::ReachedMarker(), 0) << "no markers";
    // Puts markers 1 to 4 at z 100, 104, 108 and 112.
    for (int n = 1; n <= 4; ++n) swarm->DicLevel[n] = Ref(At("Level_" + std::to_string(n), 96.0f + 4.0f * n));
    // Markers 1 and 2 meet halfway at z 102, so 101.9 still gives 1 and 102.1 gives 2. A boss
    // beyond either end gets the nearest end marker: 150 gives 4 and 0 gives 1.
    const struct {
        float bossZ;
        int marker;
    } cases[] = {{100, 1}, {101.9f, 1}, {102.1f, 2}, {108, 3}, {112, 4}, {150, 4}, {0, 1}};
    for (const auto& c : cases) {
        boss->SetPosition({0, 0, c.bossZ});
        EXPECT_EQ(runsummary::ReachedMarker(), c.marker) << c.bossZ;
    }
    // A marker destroyed with its track is left out, never read.
    boss->SetPosition({0, 0, 104});
    // The boss stands exactly on marker 2. Once that is gone, markers 1 and 3 are both 4 units
    // away, and the tie goes to the lower number. The table still has the entry for 2, so the
    // lookup has to cope with a dead reference.
    DestroyImmediate(&swarm->DicLevel[2]->gameObject());
    EXPECT_EQ(runsummary::ReachedMarker(), 1);
}

TEST_F(RunSummaryTest, HowFarTheSwarmGotRunsFromItsStartToTheBoss) {
    EXPECT_EQ(runsummary::TrackPercent(), std::nullopt);
    At("Boos", 210)->gameObject().AddComponent<Game_HurtBoss>();
    EXPECT_EQ(runsummary::TrackPercent(), std::nullopt) << "no swarm mover";
    Transform* player = At("Player", 10);
    auto* mover = player->gameObject().AddComponent<Game_Move>();
    GameControll::SetGame_Move(Ref(mover));
    // Records the swarm's present z of 10 as the start of the track, so the mover has to be
    // registered and in place before this call.
    runsummary::NoteStart();
    // The track runs from 10 to 210, a length of 200. At z 60 the share is 50 / 200 = 25%, and at
    // 209 it is 99.5%, which rounds up to 100. Positions past the boss or behind the start are
    // held at 100 and 0.
    const struct {
        float z;
        int percent;
    } cases[] = {{10, 0}, {60, 25}, {110, 50}, {209, 100}, {210, 100}, {400, 100}, {-20, 0}};
    for (const auto& c : cases) {
        player->SetPosition({0, 0, c.z});
        EXPECT_EQ(runsummary::TrackPercent(), std::optional<int>(c.percent)) << c.z;
    }
    // A swarm that starts at or past the boss has no track to measure.
    player->SetPosition({0, 0, 300});
    // The start is now 300 with the boss at 210, so the length would be -90 and no percentage is
    // given.
    runsummary::NoteStart();
    EXPECT_EQ(runsummary::TrackPercent(), std::nullopt);
}

TEST(RunSummaryText, SaysTheMarkerAndTheShareOfTheTrack) {
    EXPECT_EQ(runsummary::MarkerText(6), "\u00d76");
    EXPECT_EQ(runsummary::MarkerText(12), "\u00d712");
    // Zero is what ReachedMarker returns when there is no marker to name, so it gives no caption.
    EXPECT_EQ(runsummary::MarkerText(0), "");
    EXPECT_EQ(runsummary::PercentText(86), "86% OF THE TRACK");
    // A share of 0 is a real result and is written out; only a missing value gives empty text.
    EXPECT_EQ(runsummary::PercentText(0), "0% OF THE TRACK");
    EXPECT_EQ(runsummary::PercentText(std::nullopt), "");
}

// The fists wear the skin in use.
class FistSkins : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        RegisterRenderComponents();  // the material loader
        Resources::SetRoot("");
    }
    // Loads the material that ApplyToFists recolours, so its colours can be read back here after
    // each change.
    static Material* Fist() { return Resources::Load<Material>(skinlook::kFistMaterial); }
};

TEST_F(FistSkins, EverySkinOfTheTableHasALookOfItsOwn) {
    std::set<std::string> seen;
    // Goes through the skin table itself, so a row added there without a look, or with a main
    // colour already taken, fails here.
    for (const auto& row : SkinCfg::Ins().GetData()) {
        SCOPED_TRACE(row.SkinPath);
        const auto look = skinlook::For(row.SkinPath);
        ASSERT_TRUE(look.has_value());
        EXPECT_TRUE(seen.insert(look->main.ToString()).second) << "the same colour as another skin";
        EXPECT_LT(look->shadow.grayscale(), look->main.grayscale()) << "the shaded side is darker";
    }
    EXPECT_FALSE(skinlook::For("").has_value());
    // Skin names are matched by case: "Skin_Blue" has a look and "skin_blue" has none.
    EXPECT_FALSE(skinlook::For("skin_blue").has_value());
}

TEST_F(FistSkins, TheFistMaterialTakesTheStoredSkinAndAskingStoresNothing) {
    ASSERT_NE(Fist(), nullptr);
    // Nothing stored: the first skin every player has, and still nothing stored afterwards.
    skinlook::ApplyToFists();
    EXPECT_EQ(Fist()->GetColor("_Color"), skinlook::For("Skin_Blue")->main);
    // The fallback to the first skin is used for the colour only and must not be written back as
    // if the player had chosen it.
    EXPECT_EQ(GameDataMgr::GetString(SkinManager::DefaultSkin), "");
    for (const char* skin : {"Skin_Yellow", "Texture_Skin_3"}) {
        // Writes the name straight to the store without going through SkinManager, so the
        // recolouring has to be asked for in the next step.
        GameDataMgr::SetString(SkinManager::DefaultSkin, skin);
        skinlook::ApplyToFists();
        EXPECT_EQ(Fist()->GetColor("_Color"), skinlook::For(skin)->main) << skin;
        EXPECT_EQ(Fist()->GetColor("_SColor"), skinlook::For(skin)->shadow) << skin;
    }
    // A stored name the table does not know: logged, the fists keep their look.
    GameDataMgr::SetString(SkinManager::DefaultSkin, "Skin_Gone");
    LogCapture log;
    skinlook::ApplyToFists();
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Skin_Gone"));
    // Texture_Skin_3 was the last skin applied in the loop above, so its colour is the one that
    // must remain.
    EXPECT_EQ(Fist()->GetColor("_Color"), skinlook::For("Texture_Skin_3")->main);
}

TEST_F(FistSkins, ChoosingASkinRecoloursTheFists) {
    ASSERT_NE(Fist(), nullptr);
    // GetSkin does more than look up a skin: the call itself recolours the fists, with no frame
    // run in between. Here 2 stands for Skin_Yellow and 1 for Skin_Purple.
    ASSERT_NE(SkinManager::Ins().GetSkin(2), nullptr);
    EXPECT_EQ(Fist()->GetColor("_Color"), skinlook::For("Skin_Yellow")->main);
    ASSERT_NE(SkinManager::Ins().GetSkin(1), nullptr);
    EXPECT_EQ(Fist()->GetColor("_Color"), skinlook::For("Skin_Purple")->main);
}

}  // namespace
