#pragma once
// The in-run HUD: the drag surface that turns finger movement into a per-frame normalised
// movement for the steering, the coin text and the swarm-size badge that follows the swarm. Shows
// and hides with a plain fade; hidden, it sits one screen width to the right.
//
// The drag values are static and reset at the end of each frame's per-frame callbacks (this class
// runs late), so the steering, reading them in its own per-frame callback, sees the drag events of
// that frame and a frame without a drag reports no movement.
#include "canvas/EventInterfaces.h"
#include "core/FieldAttributes.h"
#include "math/Vector.h"
#include "scene/Object.h"
#include "ui/UI_Base.h"

namespace platform {
class Button;
class Image;
class Text;
}  // namespace platform

class UI_Game : public UI_Base,
                public platform::IBeginDragHandler,
                public platform::IDragHandler,
                public platform::IEndDragHandler {
public:
    static constexpr AAutoQuote AutoQuoteMark{};
    /// After the steering (default order), so the reset comes after it read the frame's drag.
    static constexpr int kExecutionOrder = 1000;

    /// The coin balance.
    platform::Ref<platform::Text> mTxCion;
    /// A reset button; the listener this screen adds does nothing.
    platform::Ref<platform::Button> mBtnReset;
    /// Not written by any operation.
    platform::Ref<platform::Text> mTxKill;
    /// The badge carrying the swarm size, moved to follow the swarm.
    platform::Ref<platform::Image> mNumBg;
    /// The swarm size on the badge.
    platform::Ref<platform::Text> mNumText;
    /// Half the screen size in pixels; set before the first frame.
    platform::Vector2 centor;
    /// Pointer position (pixels) at the start of the current drag; nothing reads it.
    platform::Vector2 currectPosition;
    /// Pointer position (pixels) of the previous drag event.
    platform::Vector2 cachePos;

    /// The latest drag's SlefDelta; not reset per frame.
    static inline platform::Vector2 SliderRatio;
    /// The engine's movement of the latest drag event / centor, per axis; zero again every frame.
    static inline platform::Vector2 Delta;
    /// Pointer movement since the previous drag event / centor, per axis; zero again every frame.
    static inline platform::Vector2 SlefDelta;
    /// A drag on the HUD is in progress.
    static inline bool IsDown = false;

    /// Badge text: `number` in decimal, "0" for a negative number.
    void ChangeNum(int number);
    /// Anchored position of the badge, in canvas units.
    void MoveTxNumber(platform::Vector2 pos);
    /// Adds the reset button's (empty) click listener.
    void InitUIA();
    /// InitUIA, then the base registration.
    void InitUI() override;
    /// Fades in over `animTime` s (game time) without a scale change; nothing while Open.
    void ShowUI(float animTime, const UIParams& _params) override;
    /// Fades out over `animTime` s, then moves one screen width right and calls `animFinsh`;
    /// nothing while Close.
    void HideUI(std::function<void()> animFinsh, float animTime) override;

    void OnBeginDrag(platform::PointerEventData& e) override;
    void OnDrag(platform::PointerEventData& e) override;
    void OnEndDrag(platform::PointerEventData& e) override;

    /// Sets centor, registers as GameControll's HUD and shows the swarm's current size on the badge.
    void Start() override;
    /// Clears SlefDelta and Delta.
    void Update() override;
    void Fields(platform::FieldVisitor& v) override;

protected:
    /// Coin text = the stored coin balance.
    void UILoadInit(const UIParams& _params) override;
};
