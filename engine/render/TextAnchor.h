#pragma once
// Which point of a block of text sits at its anchor, shared by 3D text meshes and UI text labels.
#include "canvas/EnumJson.h"

namespace platform {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
PLATFORM_UI_ENUM_JSON(TextAnchor, "text anchor", "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
                      "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight")

}  // namespace platform
