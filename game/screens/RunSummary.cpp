/*
 * Measures the finished run by comparing z positions in the active scene. NoteStart saves the
 * mover's z in g_startZ, and TrackPercent later sets the mover's position against that start and
 * the boss. ReachedMarker needs only the boss and the swarm's markers. Both look up live objects
 * when called, so call them before the scene is replaced.
 */
#include "screens/RunSummary.h"

#include <cmath>
#include <limits>

#include "base/StaticReset.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_HurtBoss.h"
#include "gameplay/Game_Move.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;

namespace runsummary {
namespace {

std::optional<float> g_startZ;
platform::ResetHook g_reset([] { g_startZ.reset(); });

Game_HurtBoss* FindBoss() {
    for (SceneObject* root : SceneRegistry::ActiveScene().GetRootGameObjects())
        if (auto* boss = root->GetComponentInChildren<Game_HurtBoss>(true)) return boss;
    return nullptr;
}

}  // namespace

void NoteStart() {
    if (Game_Move* mover = GameControll::Game_Move().TryGet()) g_startZ = mover->transform().position().z;
}

int ReachedMarker() {
    Game_HurtBoss* boss = FindBoss();
    Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
    if (!boss || !swarm) return 0;
    const float z = boss->transform().position().z;
    int best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const auto& [number, marker] : swarm->DicLevel) {
        const Transform* t = marker.TryGet();
        if (!t) continue;
        const float d = std::fabs(t->position().z - z);
        // With the boss at z 103 and markers at 100 and 110, the distances 3 and 7 pick the first;
        // on a tie the marker visited earlier stays.
        if (d < bestDistance) bestDistance = d, best = number;
    }
    return best;
}

std::optional<int> TrackPercent() {
    Game_HurtBoss* boss = FindBoss();
    Game_Move* mover = GameControll::Game_Move().TryGet();
    if (!boss || !mover) return std::nullopt;
    const float start = g_startZ.value_or(0.0f);
    const float length = boss->transform().position().z - start;
    if (!(length > 0)) return std::nullopt;
    // Start 10, boss 210 and mover 60 give 50 / 200 = 0.25, so 25; the clamp holds a mover behind
    // the start at 0 and one past the boss at 100.
    const float part = (mover->transform().position().z - start) / length;
    return int(std::lround(std::fmin(std::fmax(part, 0.0f), 1.0f) * 100));
}

std::string MarkerText(int marker) { return marker > 0 ? "\u00d7" + std::to_string(marker) : std::string(); }

std::string PercentText(std::optional<int> percent) {
    return percent ? std::to_string(*percent) + "% OF THE TRACK" : std::string();
}

}  // namespace runsummary
