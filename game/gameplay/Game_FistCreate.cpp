/*
 * Grows, shrinks and drains the swarm around one table, _disFist, whose size feeds the HUD number,
 * the scatter radius and the test for defeat. Create either starts the CreateFist routine or
 * removes fists on the spot; DelFist takes single fists out. Both removal paths end the run
 * through GameFeil once the table is empty. RemvoeAsy empties the swarm too, but declares no
 * defeat.
 */
#include "gameplay/Game_FistCreate.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/SceneObjectExtens.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_SliderMove.h"
#include "gameplay/Game_fist.h"
#include "gameplay/GameplaySlots.h"
#include "math/Mathf.h"
#include "render/ParticleSystem.h"
#include "resources/EffectReclaim.h"
#include "resources/ResourcesMa.h"
#include "scene/Time.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Game.h"

using namespace platform;

namespace {
constexpr const char* kFistPath = "Prefabs/Fist";
constexpr const char* kGainEffectPath = "Prefabs/Effects/FX_add";
constexpr float kFistsPerRadiusUnit = 30.0f;
constexpr float kMinRadius = 0.2f;
constexpr float kMaxRadius = 2.0f;
constexpr float kTwoPi = 6.28318530718f;

/// Uniform over the unit disc: the square root keeps the density even towards the rim.
Vector2 InsideUnitCircle() {
    // A quarter of the random values lie below 0.25 and give r below 0.5, which is the inner
    // quarter of the disc's area.
    const float r = std::sqrt(Random::value());
    const float a = Random::value() * kTwoPi;
    return {r * std::cos(a), r * std::sin(a)};
}
}  // namespace

void Game_FistCreate::Awake() { GameControll::Game_FistCreate = platform::Ref(this); }

void Game_FistCreate::Start() { Create(initCount); }

void Game_FistCreate::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("initCount", initCount);
    v("force", force);
}

void Game_FistCreate::ShowCount(int count) const {
    if (UI_Game* hud = GameplaySlots::Hud()) hud->ChangeNum(count);
}

Vector2 Game_FistCreate::GetReandomPos() {
    // 20 fists give a radius of 0.67; up to 6 stay at the minimum of 0.2, and from 60 on it stays
    // at 2.
    const float r = Mathf::Clamp(float(_disFist.size()) / kFistsPerRadiusUnit, kMinRadius, kMaxRadius);
    return InsideUnitCircle() * r;
}

void Game_FistCreate::Create(int count) {
    if (count >= 0) {
        StartRoutine(CreateFist(count));
        return;
    }
    // Oldest first, as the table enumerates; destruction is queued, so nothing re-enters here.
    for (int left = -count; left > 0 && !_disFist.empty(); --left) {
        auto first = _disFist.begin();
        if (Game_fist* fist = first->second.TryGet()) Destroy(fist->Target);
        _disFist.erase(first);
    }
    if (_disFist.empty()) GameFeil();
    ShowCount(int(_disFist.size()));
}

void Game_FistCreate::DelFist(Game_fist* obj) {
    if (!obj) {
        GameplaySlots::Missing("Game_FistCreate.DelFist", "the fist");
        return;
    }
    // Destruction is only queued, so obj can still give its id for the erase below.
    Destroy(obj->Target);
    // A fist that touches two enemies in one physics step is handed in twice; only the first
    // counts, so the last fist cannot declare the defeat twice.
    if (_disFist.erase(obj->id()) == 0) return;
    ShowCount(int(_disFist.size()));
    if (_disFist.empty()) GameFeil();
}

Routine Game_FistCreate::CreateFist(int count) {
    co_await WaitForEndOfFrame{};
    Transform& swarm = transform();
    if (auto* effect = ResourcesMa::Load<ParticleSystem>(kGainEffectPath, true)) {
        effect->transform().SetParent(&swarm);
        effect->transform().SetLocalPosition({0, 0, 4});
        effect->SetRateOverTimeMultiplier(float(count));
        SceneObjectExtens::GetOrAdd<EffectReclaim>(effect->gameObject());
    }
    for (int i = 0; i < count; ++i) {
        SceneObject* go = ResourcesMa::Load<SceneObject>(kFistPath, true);
        if (!go) co_return;  // the resource manager has said what is missing; retrying cannot help
        // The spot is drawn before this fist enters the table, so the radius comes from the fists
        // already there; the first one uses the minimum.
        const Vector2 p = GetReandomPos();
        go->transform().SetParent(&swarm);
        go->transform().SetLocalPosition({p.x, p.y, 0});
        Game_fist* fist = go->AddComponent<Game_fist>();
        _disFist[fist->id()] = platform::Ref(fist);
        ShowCount(int(_disFist.size()));
        // These waits spread the spawning out: 20 fists take about 60 frames. The table can change
        // meanwhile, which is why the HUD gets its real size and not i.
        co_await WaitForEndOfFrame{};
        co_await WaitForEndOfFrame{};
        co_await WaitForEndOfFrame{};
    }
}

Routine Game_FistCreate::RemvoeAsy(float time) {
    const int n = int(_disFist.size());
    // The loop suspends between fists, and a DelFist or Create in that time would change the map
    // under a live iterator. The copied references go stale instead, and TryGet skips those.
    std::vector<Ref<Game_fist>> snapshot;
    snapshot.reserve(_disFist.size());
    for (const auto& [id, fist] : _disFist) snapshot.push_back(fist);
    // A time of 2 s with 40 fists removes one every 0.05 s; an empty swarm avoids the division.
    const float step = n > 0 ? time / float(n) : 0.0f;
    int counter = n;
    for (const Ref<Game_fist>& fist : snapshot) {
        co_await WaitForSeconds{step};
        if (Game_fist* f = fist.TryGet()) Destroy(f->Target);
        if (UI_Game* hud = GameplaySlots::Hud()) hud->ChangeNum(--counter);
    }
    // The entries stay in the table until here, so during the drain its size is not the number
    // shown, which comes from counter.
    _disFist.clear();
}

void Game_FistCreate::GameFeil() {
    GameControll::SetGameRun(false);
    if (Game_SliderMove* steering = GameplaySlots::SliderMove("Game_FistCreate.GameFeil"))
        steering->Recovery();
    GameplaySlots::HideHudAndOpen<UI_Fail>("Game_FistCreate.GameFeil");
    Game_Feedback::Failed();
}
