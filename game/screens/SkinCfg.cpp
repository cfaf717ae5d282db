/*
 * Fills the skin table in code: six rows on one atlas, the first two both owned and default.
 */
#include "screens/SkinCfg.h"

void SkinCfg::Init() {
    const std::string atlas = "TexturePacker/Skin/skin";
    Data = {
        {0, atlas, "Skin_Blue", true, true},        {1, atlas, "Skin_Purple", true, true},
        {2, atlas, "Skin_Yellow", false, false},    {3, atlas, "Texture_Skin_2", false, false},
        {4, atlas, "Texture_Skin_3", false, false}, {5, atlas, "Texture_Skinl_1", false, false},
    };
}
