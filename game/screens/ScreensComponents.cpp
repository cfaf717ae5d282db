/*
 * Registers the screen behaviours by type, then has the lines and effects modules register theirs,
 * so one call covers all three groups.
 */
#include "screens/ScreensComponents.h"

#include "effects/EffectsComponents.h"
#include "lines/DrawLineComponent.h"
#include "scene/SceneObject.h"
#include "screens/ReplaySlider.h"
#include "screens/RunChart.h"
#include "screens/SwitchIcon.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Game.h"
#include "screens/UI_Menu.h"
#include "screens/UI_Replay.h"
#include "screens/UI_Shop.h"
#include "screens/UI_Win.h"

void RegisterScreensComponents() {
    platform::RegisterComponent<UI_Game>();
    platform::RegisterComponent<UI_Menu>();
    platform::RegisterComponent<UI_Shop>();
    platform::RegisterComponent<UI_Win>();
    platform::RegisterComponent<UI_Fail>();
    platform::RegisterComponent<UI_Replay>();
    platform::RegisterComponent<ReplaySlider>();
    platform::RegisterComponent<RunChart>();
    platform::RegisterComponent<SwitchIcon>();
    // RunChart refers to a DrawLineComponent, so chart data depends on the lines module as well.
    RegisterLinesComponents();
    RegisterEffectsComponents();
}
