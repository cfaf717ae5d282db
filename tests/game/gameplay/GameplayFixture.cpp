/*
 * Reads the HUD badge's text, with canvas/Text.h included here.
 */
#include "GameplayFixture.h"

#include "canvas/Text.h"

namespace gameplaytest {

std::string GameplayTest::Badge(UI_Game* hud) { return hud->mNumText->text(); }

}  // namespace gameplaytest
