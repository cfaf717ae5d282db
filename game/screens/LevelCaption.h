#pragma once
// The level caption of the menu and the end screens.
#include <string>

#include "core/StringExtents.h"
#include "gameplay/LevelManager.h"

namespace screencaption {

/// "LEVEL " + the stored level's number (id + 1) with at least two digits; empty when the record is
/// missing (LevelManager has logged it).
inline std::string LevelCaption() {
    auto record = LevelManager::Ins().GetDefaultLevelInfo();
    return record ? "LEVEL " + StringExtents::ToD2(record->id + 1) : std::string();
}

}  // namespace screencaption
