#include "app/Autoplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "animation/Animator.h"
#include "canvas/EventSystem.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_FractionalBoard.h"
#include "gameplay/Game_Hurt.h"
#include "gameplay/Game_SliderMove.h"
#include "gameplay/LevelManager.h"
#include "scene/Scene.h"
#include "scene/Screen.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "ui/UIManager.h"
#include "ui/UI_Base.h"

namespace fistwave {
namespace {

using platform::Vector2;

// Seconds a screen is left alone after it opens, so that its show animation has settled.
constexpr double kMenuSettle = 0.8;
constexpr double kEndSettle = 1.0;
constexpr double kHudSettle = 0.1;
// Items this far behind the swarm's centre are left behind.
constexpr float kBehind = 0.5f;
// Share of the distance between the two gates of a pair by which the aim leans past the chosen one.
constexpr float kLeanAway = 0.3f;
// Keeps the aim just inside the steering band.
constexpr float kBandMargin = 0.05f;

UI_Base* OpenScreen(UIManager& ui, const std::string& name) {
    UI_Base* s = ui.Cached("UI/" + name);
    return s && s->State == UI_Base::UIState::Open && s->gameObject().activeInHierarchy() ? s : nullptr;
}

/// Screen pixels of the centre of a UI element (its world corners are screen pixels on an overlay canvas).
bool CentreOf(const platform::Transform& t, Vector2& out) {
    auto* rt = dynamic_cast<const platform::RectTransform*>(&t);
    if (!rt) return false;
    platform::Vector3 c[4];
    rt->GetWorldCorners(c);
    out = {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
    return true;
}

}  // namespace

std::string Autoplayer::Describe(const AutoplayRun& run) {
    char line[128];
    if (run.won)
        std::snprintf(line, sizeof line, "level %d: won at marker %d after %.1f s", run.level + 1, run.marker,
                      run.seconds);
    else
        std::snprintf(line, sizeof line, "level %d: lost after %.1f s", run.level + 1, run.seconds);
    return line;
}

void Autoplayer::ForgetScene() {
    _trackFound = false;
    _pairs.clear();
    _enemies.clear();
    _menuSeen = _hudSeen = _endSeen = -1;
    _playTapped = _endTapped = _endRecorded = false;
    // A finger down in the old scene is lifted: its screen is gone.
    _down = _upNext = _dragging = false;
}

void Autoplayer::FindTrack() {
    _pairs.clear();
    _enemies.clear();
    std::vector<Game_FractionalBoard*> boards;
    for (platform::SceneObject* root : platform::SceneRegistry::ActiveScene().GetRootGameObjects()) {
        for (Game_FractionalBoard* g : root->GetComponentsInChildren<Game_FractionalBoard>())
            boards.push_back(g);
        for (Game_Hurt* e : root->GetComponentsInChildren<Game_Hurt>()) _enemies.emplace_back(e);
    }
    // Each pair once, from the gate met first; a gate without a partner is a pair alone.
    std::vector<const Game_FractionalBoard*> taken;
    for (Game_FractionalBoard* g : boards) {
        if (std::find(taken.begin(), taken.end(), g) != taken.end()) continue;
        Game_FractionalBoard* other = g->otherBoard.TryGet();
        taken.push_back(g);
        if (other) taken.push_back(other);
        _pairs.push_back(
            {platform::Ref<Game_FractionalBoard>(g), platform::Ref<Game_FractionalBoard>(other)});
    }
    _trackFound = true;
}

void Autoplayer::Press(Vector2 at) {
    platform::EventSystem::QueuePointer(platform::PointerAction::Down, at);
    _finger = at;
    _down = true;
}

void Autoplayer::MoveTo(Vector2 at) {
    platform::EventSystem::QueuePointer(platform::PointerAction::Move, at);
    _finger = at;
}

void Autoplayer::Release() {
    platform::EventSystem::QueuePointer(platform::PointerAction::Up, _finger);
    _down = _upNext = _dragging = false;
}

bool Autoplayer::TapControl(const std::string& screen, const std::string& control) {
    UIManager* ui = UIManager::Ins().TryGet();
    UI_Base* s = ui ? OpenScreen(*ui, screen) : nullptr;
    if (!s) return false;
    platform::Transform* t = control.empty() ? &s->transform() : s->transform().Find(control);
    Vector2 at;
    if (!t || !CentreOf(*t, at)) return false;
    Press(at);
    _upNext = true;
    return true;
}

void Autoplayer::Finish(bool won) {
    AutoplayRun run;
    run.level = _runLevel;
    run.won = won;
    run.seconds = platform::Time::timeAsDouble() - _runStart;
    if (won) {
        // The marker under the boss: the one nearest to it along the track.
        platform::SceneObject* boss = platform::SceneObject::FindWithTag("Boos");
        Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
        if (boss && swarm) {
            const float z = boss->transform().position().z;
            float best = INFINITY;
            for (const auto& [number, marker] : swarm->DicLevel) {
                platform::Transform* m = marker.TryGet();
                if (m && std::fabs(m->position().z - z) < best) {
                    best = std::fabs(m->position().z - z);
                    run.marker = number;
                }
            }
        }
    }
    _lastMarker = run.marker;
    _runs.push_back(run);
}

float Autoplayer::TargetX(float swarmZ) const {
    // The nearest thing ahead decides: an unused gate pair or a standing enemy.
    float bestZ = INFINITY;
    float aim = 0;
    for (const GatePair& p : _pairs) {
        Game_FractionalBoard* a = p.a.TryGet();
        Game_FractionalBoard* b = p.b.TryGet();
        if (!a || a->isUsing || (b && b->isUsing)) continue;
        const float z = a->transform().position().z;
        if (z < swarmZ - kBehind || z >= bestZ) continue;
        Game_FractionalBoard* pick = a;
        Game_FractionalBoard* other = b;
        if (b && (_policy == GatePolicy::Better ? b->AddNumber > a->AddNumber : b->AddNumber < a->AddNumber))
            std::swap(pick, other);
        bestZ = z;
        aim = pick->transform().position().x;
        // Lean away from the other gate: a wide swarm must not brush it first.
        if (other) aim += (aim - other->transform().position().x) * kLeanAway;
    }
    for (const auto& ref : _enemies) {
        Game_Hurt* e = ref.TryGet();
        if (!e) continue;
        // A knocked-out enemy has handed over to its ragdoll: its animator is off.
        auto* anim = e->gameObject().GetComponent<platform::Animator>();
        if (anim && !anim->enabled()) continue;
        const platform::Vector3 p = e->transform().position();
        if (p.z < swarmZ - kBehind || p.z >= bestZ) continue;
        bestZ = p.z;
        aim = p.x;
    }
    return aim;
}

void Autoplayer::Steer() {
    Game_SliderMove* slider = GameControll::Game_SliderMove().TryGet();
    if (!slider) return;
    const float halfWidth = platform::Screen::width() * 0.5f;
    const float ratio = slider->AccelerationRatio != 0 ? slider->AccelerationRatio : 1.0f;
    const platform::Vector3 swarm = slider->transform().position();
    const float cx = halfWidth;
    const float y = platform::Screen::height() * 0.3f;
    if (!_down) {
        // The finger's x stands for the steering target: centre of the screen = the target now.
        _target = swarm.x;
        Press({cx + _target / ratio * halfWidth, y});
        return;
    }
    if (!_dragging) {
        // A drag begins once the finger has moved past the threshold; going straight up keeps x.
        const platform::EventSystem* es = platform::EventSystem::current();
        const float threshold = es ? static_cast<float>(es->pixelDragThreshold()) : 10.0f;
        MoveTo({_finger.x, _finger.y + threshold + 2});
        _dragging = true;
        return;
    }
    const float half = slider->MaxWidth * 0.5f - kBandMargin;
    const float want = std::clamp(TargetX(swarm.z), -half, half);
    const float fx = _finger.x + (want - _target) / ratio * halfWidth;
    if (std::fabs(fx - _finger.x) < 0.01f) return;
    // One move a frame: the steering reads only the latest drag event of a frame.
    MoveTo({fx, _finger.y});
    _target = want;
}

void Autoplayer::BeforeFrame(long frame) {
    (void)frame;
    const int loads = platform::SceneRegistry::LoadCount();
    if (loads != _sceneLoads) {
        _sceneLoads = loads;
        ForgetScene();
    }
    if (_upNext) {
        Release();
        return;
    }
    UIManager* ui = UIManager::Ins().TryGet();
    if (!ui) return;
    const double now = platform::Time::timeAsDouble();
    const bool run = GameControll::GameRun();

    UI_Base* win = OpenScreen(*ui, "UI_Win");
    UI_Base* fail = win ? nullptr : OpenScreen(*ui, "UI_Fail");
    if (win || fail) {
        if (_down) Release();
        if (!_endRecorded) {
            _endRecorded = true;
            _endSeen = now;
            Finish(win != nullptr);
        }
        if (!_endTapped && now - _endSeen >= kEndSettle)
            _endTapped = TapControl(win ? "UI_Win" : "UI_Fail", "mBtnRestart");
        return;
    }

    UI_Base* hud = OpenScreen(*ui, "UI_Game");
    if (run && hud) {
        if (_hudSeen < 0) _hudSeen = now;
        if (now - _hudSeen >= kHudSettle) Steer();
        return;
    }
    if (_down) {
        Release();
        return;
    }

    if (!run && !_playTapped && OpenScreen(*ui, "UI_Menu")) {
        if (_menuSeen < 0) _menuSeen = now;
        if (now - _menuSeen < kMenuSettle) return;
        if (!_trackFound) FindTrack();
        // The menu's own surface takes the play tap: its centre is clear of the settings button.
        if (TapControl("UI_Menu", "")) {
            _playTapped = true;
            _runStart = now;
            _lastMarker = 0;
            auto record = LevelManager::Ins().GetDefaultLevelInfo();
            _runLevel = record ? record->id : 0;
        }
    }
}

}  // namespace fistwave
