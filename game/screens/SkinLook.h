#pragma once
// The look each skin gives the fists: the main and shadow colours of the shared fist material,
// taken from the skin's picture (a blue glove makes blue fists).
#include <optional>
#include <string>

#include "math/Color.h"

namespace skinlook {

/// The fist material every fist shares.
inline const std::string kFistMaterial = "Prefabs/Materials/Fist";

struct Look {
    platform::Color main;    ///< "_Color" of the toon material
    platform::Color shadow;  ///< "_SColor", its shaded side
};

/// The look of the skin called `skinPath` (its sprite name), or nullopt for a name not in the table.
std::optional<Look> For(const std::string& skinPath);
/// The skin in use: the stored one, else the table's first skin given to every player (nothing
/// is stored by asking).
std::string InUse();
/// Paints the shared fist material in the look of the skin in use; a skin without a look or a
/// missing material is a logged error and leaves the fists as they are.
void ApplyToFists();

}  // namespace skinlook
