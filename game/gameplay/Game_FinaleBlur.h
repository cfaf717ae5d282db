#pragma once
// Speed on screen in the finale: when the swarm speeds up at the boss, the camera's radial blur
// (centred on the boss) rises from 0 and falls back to 0 when the slide ends, and the depth blur
// smears the finale's camera move. Both effects are components beside this one on the main
// camera, off until the finale and off again after it, so the rest of the run draws with no
// extra pass or image. On a device without image effects (headless) nothing is turned on.
#include "effects/MotionBlurWithDepthTexCtrl.h"
#include "effects/RadialBlur.h"
#include "scene/Behaviour.h"

class Game_FinaleBlur : public platform::Behaviour {
public:
    /// Runs after the camera's tweens and follow, so the blur sees this frame's camera.
    static constexpr int kExecutionOrder = 900;

    /// The radial blur's factor at its height.
    float peakBlur = 0.35f;
    /// Seconds of game time to rise to the peak, and to fall back to 0 after the slide.
    float riseSeconds = 0.4f;
    float fallSeconds = 0.5f;
    /// Seconds the depth blur runs from the speed-up (the finale's camera move).
    float cameraMoveSeconds = 0.6f;
    /// Depth blur strength during the camera move.
    float moveBlurSize = 0.8f;

    enum class Phase { Run, Finale, Falling, Done };
    Phase phase() const { return _phase; }

    /// Finds the two effects on this object and turns them off.
    void Start() override;
    /// Watches the swarm's speed and the run, and drives the effects.
    void LateUpdate() override;
    /// peakBlur, riseSeconds, fallSeconds, cameraMoveSeconds, moveBlurSize.
    void Fields(platform::FieldVisitor& v) override;

private:
    void Centre(RadialBlur& radial);

    platform::Ref<RadialBlur> _radial;
    platform::Ref<MotionBlurWithDepthTexCtrl> _depth;
    platform::Ref<platform::Transform> _boss;
    Phase _phase = Phase::Run;
    float _runSpeed = 0;
    float _since = 0;
    float _fallFrom = 0;
};
