#include "gameplay/LoadMap.h"

#include "base/Log.h"
#include "gameplay/GameplaySlots.h"
#include "gameplay/LevelManager.h"
#include "resources/ResourcesMa.h"
#include "scene/SceneObject.h"
#include "services/SDKMgr.h"

using namespace platform;

std::string LoadMap::TrackPath(int layout) { return "Prefabs/Level/Enemy_" + std::to_string(layout + 1); }

void LoadMap::Start() {
    // Without the services bridge (a scene started on its own) the track still loads.
    if (SDKMgr* sdk = SDKMgr::Ins().TryGet())
        sdk->LevelEvent(services::GAProgressionStatus::Start);
    else
        GameplaySlots::Missing("LoadMap.Start", "SDKMgr");

    const std::string path = TrackPath(LevelManager::Ins().GetCurrentLevelData().Id);
    Log::Info(path);
    SceneObject* track = ResourcesMa::Load<SceneObject>(path, true);
    if (!track) return;  // the resource manager has logged the missing template
    track->transform().SetPosition({0, 0, 0});
    track->SetActive(true);
}
