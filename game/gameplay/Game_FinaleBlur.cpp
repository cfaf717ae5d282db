/*
 * Drives the camera's two finale effects through a one-way sequence of phases: Run, Finale,
 * Falling, Done. Start looks both effects up and switches them off, then LateUpdate moves from
 * phase to phase by the mover's speed and the run flag. _since is the clock of the current phase
 * and goes back to 0 on entering Finale and Falling. Either effect may be absent; the phases
 * advance without it.
 */
#include "gameplay/Game_FinaleBlur.h"

#include <algorithm>

#include "gameplay/GameControll.h"
#include "gameplay/Game_Move.h"
#include "render/Camera.h"
#include "render/RenderBackend.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

using platform::Ref;

namespace {
/// The finale multiplies the speed by 4; anything past twice the run's speed is that speed-up.
constexpr float kSpeedUpSeen = 2;
}  // namespace

void Game_FinaleBlur::Start() {
    _radial = Ref<RadialBlur>(gameObject().GetComponent<RadialBlur>());
    _depth = Ref<MotionBlurWithDepthTexCtrl>(gameObject().GetComponent<MotionBlurWithDepthTexCtrl>());
    if (RadialBlur* r = _radial.TryGet()) r->SetEnabled(false);
    if (MotionBlurWithDepthTexCtrl* d = _depth.TryGet()) {
        // The shader is the engine's; the scene data leaves it to the code.
        if (!d->shader)
            d->shader = Ref<platform::Shader>(platform::Shader::Find("Hidden/MotionBlurWithDepth"));
        d->SetEnabled(false);
    }
}

void Game_FinaleBlur::Centre(RadialBlur& radial) {
    const platform::Camera* cam = gameObject().GetComponent<platform::Camera>();
    const platform::Transform* boss = _boss.TryGet();
    if (!cam || !boss) return;
    const platform::Vector3 p = cam->WorldToViewportPoint(boss->position());
    // With z at 0 or below, the boss is not in front of the camera and its projected x and y would
    // mislead, so the last centre stays. A boss off to the side is pinned to the edge: x = 1.3
    // becomes 1.
    if (p.z > 0) radial.blurCenter = {std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)};
}

void Game_FinaleBlur::LateUpdate() {
    if (!platform::SystemInfo::supportsImageEffects()) return;
    RadialBlur* radial = _radial.TryGet();
    MotionBlurWithDepthTexCtrl* depth = _depth.TryGet();
    const float dt = platform::Time::deltaTime();
    switch (_phase) {
        case Phase::Run: {
            if (!GameControll::GameRun()) return;
            // Read quietly: before the swarm registers, the slot is empty every frame.
            Game_Move* mover = GameControll::Game_Move().TryGet();
            if (!mover) return;
            // The fastest speed so far is the yardstick, so a modest rise lifts it instead of
            // starting the finale. With 5 learned, a speed of 8 becomes the new yardstick, while
            // 20 is past 5 * 2 and goes on. A yardstick of 0 would let through whatever speed came
            // first, hence the first test.
            if (_runSpeed <= 0 || mover->MoveSpeed < _runSpeed * kSpeedUpSeen) {
                _runSpeed = std::max(_runSpeed, mover->MoveSpeed);
                return;
            }
            _phase = Phase::Finale;
            _since = 0;
            if (platform::SceneObject* b = platform::SceneObject::FindWithTag("Boos"))
                _boss = Ref<platform::Transform>(&b->transform());
            if (radial) {
                radial->blurFactor = 0;
                radial->SetEnabled(true);
            }
            if (depth) {
                depth->blurSize = moveBlurSize;
                depth->SetEnabled(true);
            }
            break;
        }
        case Phase::Finale: {
            _since += dt;
            if (radial) {
                // Rises linearly, then holds the peak: with the defaults, 0.1 s in gives 0.35 *
                // 0.25 = 0.0875. A riseSeconds of 0 goes straight to the peak without dividing.
                radial->blurFactor = peakBlur * std::min(1.0f, riseSeconds > 0 ? _since / riseSeconds : 1.0f);
                Centre(*radial);
            }
            if (depth && depth->enabled() && _since >= cameraMoveSeconds) depth->SetEnabled(false);
            if (!GameControll::GameRun()) {
                _phase = Phase::Falling;
                // The fall starts from the factor actually reached, not from peakBlur, so a run
                // that ends during the rise shows no jump.
                _fallFrom = radial ? radial->blurFactor : 0;
                _since = 0;
                if (depth) depth->SetEnabled(false);
            }
            break;
        }
        case Phase::Falling: {
            _since += dt;
            const float left = fallSeconds > 0 ? 1 - _since / fallSeconds : 0;
            if (radial) {
                radial->blurFactor = std::max(0.0f, _fallFrom * left);
                Centre(*radial);
            }
            if (left <= 0) {
                if (radial) radial->SetEnabled(false);
                _phase = Phase::Done;
            }
            break;
        }
        case Phase::Done:
            break;
    }
}

void Game_FinaleBlur::Fields(platform::FieldVisitor& v) {
    v("peakBlur", peakBlur);
    v("riseSeconds", riseSeconds);
    v("fallSeconds", fallSeconds);
    v("cameraMoveSeconds", cameraMoveSeconds);
    v("moveBlurSize", moveBlurSize);
}
