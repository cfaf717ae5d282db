#pragma once
// The run rig shared by the swarm and replay benchmarks: the game scene's player (forward mover,
// steering, the swarm on its kinematic body) on a long ground, with fists from the shipped fist
// template.
#include "app/Application.h"
#include "base/Log.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_Move.h"
#include "gameplay/Game_SliderMove.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "scene/Time.h"

namespace benchrig {

/// A fresh application with the ground and the player rig; returns the swarm (no fists yet), whose
/// transform's parent is the player.
inline Game_FistCreate* BuildPlayerRig() {
    using namespace platform;
    Log::SetStderr(false);
    Engine::Reset();
    Prefs::OpenInMemory();
    Random::InitState(1);
    Screen::SetSize(1080, 1920);
    fistwave::RegisterGame();

    SceneObject* ground = SceneObject::Create("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->transform().SetLocalScale({7, 1, 100000});
    ground->AddComponent<BoxCollider>();
    SceneObject* player = SceneObject::Create("Player");
    player->AddComponent<Game_Move>();
    player->AddComponent<Game_SliderMove>();
    SceneObject* swarmObject = SceneObject::Create("Swarm");
    swarmObject->transform().SetParent(&player->transform(), false);
    swarmObject->transform().SetLocalPosition({0, 0.5f, 0});
    swarmObject->transform().SetLocalEulerAngles({-90, 0, 0});
    swarmObject->AddComponent<PhysicsBody>()->SetIsKinematic(true);
    auto* swarm = swarmObject->AddComponent<Game_FistCreate>();
    swarm->initCount = 0;
    return swarm;
}

/// Spawns `fists` fists ten at a time (many spawning routines side by side, as many gates at
/// once) over at most `frames` frames of 0.02 s; true when all of them came.
inline bool FillSwarm(Game_FistCreate& swarm, int fists, int frames) {
    for (int left = fists; left > 0; left -= 10) swarm.Create(left < 10 ? left : 10);
    for (int i = 0; i < frames && int(swarm._disFist.size()) < fists; ++i) platform::Engine::Frame(0.02);
    return int(swarm._disFist.size()) == fists;
}

}  // namespace benchrig
