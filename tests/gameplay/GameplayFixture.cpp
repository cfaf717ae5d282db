/*
 * Reads the HUD badge's text; the HUD and its mNumText must exist.
 */
#include "GameplayFixture.h"

#include "platform/ui/Text.h"

namespace gameplaytest {

std::string GameplayTest::Badge(UI_Game* hud) { return hud->mNumText->text(); }

}  // namespace gameplaytest
