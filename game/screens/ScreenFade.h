#pragma once
// The plain fade that the HUD and the menu use instead of the base's scale pop: the screen keeps
// its scale, and only the canvas group's alpha and the rectangle's offsets change.
#include <functional>

#include "math/Vector.h"
#include "tween/Tween.h"

class UI_Base;
namespace platform {
class CanvasGroup;
}

namespace screenfade {

/// Puts the screen back on the canvas (both offsets zero, drawn last) and fades `group` from 0 to 1
/// over `animTime` s of game time; `done` runs when the fade completes, not when it is killed.
platform::Tween FadeIn(UI_Base& screen, platform::CanvasGroup& group, float animTime,
                       std::function<void()> done);
/// Fades `group` from 1 to 0 over `animTime` s of game time. On completion, while the screen is
/// alive: `hideFinsh`, then both offsets become `away`, then `animFinsh` (either may be empty).
platform::Tween FadeOut(UI_Base& screen, platform::CanvasGroup& group, float animTime, platform::Vector2 away,
                        std::function<void()> hideFinsh, std::function<void()> animFinsh);

}  // namespace screenfade
