#pragma once
// Turns the player's horizontal drag on the HUD into a target x within a band, eases the swarm's
// world x towards it each frame, and keeps the HUD's swarm-size badge over the swarm. After
// Recovery() drags no longer move the target, which stays at x = 0 for the rest of the scene.
//
// It reads UI_Game's per-frame drag values in Update; the HUD runs later in the frame (its
// execution order) and clears them there, so each frame's drag is seen exactly once.
#include "core/FieldAttributes.h"
#include "math/Vector.h"
#include "scene/Engine.h"

class Game_SliderMove : public platform::Behaviour {
public:
    /// Width of the steering band: the target x stays within +-MaxWidth / 2, world units.
    float MaxWidth = 3;
    static inline const InspectorShow MaxWidth_Show{"最大宽度"};
    /// World units of target movement per half screen width of drag.
    float AccelerationRatio = 1.5f;
    static inline const InspectorShow AccelerationRatio_Show{"加速比例"};
    /// Fraction of the remaining distance to the target x covered each frame (0..1).
    float TweenTime = 0.1f;
    static inline const InspectorShow TweenTime_Show{"动画时间"};

    /// Ends steering for the rest of the scene and sets the target x to 0.
    void Recovery();

    /// Takes the own world position as the target and registers as GameControll's steering.
    void Start() override;
    /// While GameRun: drag to target, ease towards it, move the HUD badge.
    void Update() override;
    /// MaxWidth, AccelerationRatio, TweenTime.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Vector3 cachePos{};
    bool isControl = true;
};
