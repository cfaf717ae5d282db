#pragma once
// The UI icon sheet: glyphs of the Material Icons font rasterised into a sprite sheet
// (TexturePacker/UI/icons .png and .json), white with the glyph's coverage as alpha, so an Image
// tints an icon with its colour; and a disc ("round") to put behind the round buttons.
#include <string>
#include <vector>

#include "MeshGen.h"

/// The icon font and the file naming its glyphs' code points, as Debian installs them.
inline const std::string kIconFont =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
inline const std::string kIconCodepoints =
    "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

/// The code point of the glyph called `glyph` in a code point list (lines such as
/// `"volume_up": e050,`), or 0 when the list does not name it.
unsigned IconCodepoint(const std::string& list, const std::string& glyph);

/// Rasterises every icon of the sheet from `fontFile`, looking the glyphs up in `codepointsFile`,
/// and checks that every icon is drawn and the sheet decodes again through the engine's PNG
/// reader; throws std::runtime_error naming the file or glyph that is missing or blank.
std::vector<GeneratedFile> GenerateIcons(const std::string& fontFile = kIconFont,
                                         const std::string& codepointsFile = kIconCodepoints);
