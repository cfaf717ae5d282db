/*
 * Registers the replay behaviours through one template call per type, so a new behaviour class
 * needs its own line here.
 */
#include "replay/ReplayComponents.h"

#include "replay/ReplayBatch.h"
#include "replay/ReplayEntity.h"
#include "replay/ReplayManager.h"
#include "scene/SceneObject.h"

void RegisterReplayComponents() {
    platform::RegisterComponent<Replay::ReplayManager>();
    platform::RegisterComponent<Replay::ReplayEntity>();
    platform::RegisterComponent<Replay::ReplayLocalEntity>();
    platform::RegisterComponent<Replay::ReplayColorEntity>();
    platform::RegisterComponent<Replay::ReplayRotationEntity>();
    platform::RegisterComponent<Replay::ReplayBatch>();
    // Declared in ReplayBatch.h beside ReplayBatch, so it needs no include of its own.
    platform::RegisterComponent<Replay::ReplayColorBatch>();
}
