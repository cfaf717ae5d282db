#include "screens/ScreensComponents.h"

#include "scene/SceneObject.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Game.h"
#include "screens/UI_Menu.h"
#include "screens/UI_Shop.h"
#include "screens/UI_Win.h"

void RegisterScreensComponents() {
    platform::RegisterComponent<UI_Game>();
    platform::RegisterComponent<UI_Menu>();
    platform::RegisterComponent<UI_Shop>();
    platform::RegisterComponent<UI_Win>();
    platform::RegisterComponent<UI_Fail>();
}
