/*
 * Forwards the engine's update and quit calls to the static frame timer heap, and finds or adds
 * countdown components.
 */
#include "timing/TimerManager.h"

#include "scene/SceneObject.h"

TimerBehaviour* TimerManager::GetTimer(platform::SceneObject& target) {
    if (auto* t = target.GetComponent<TimerBehaviour>()) return t;
    return target.AddComponent<TimerBehaviour>();
}

void TimerManager::Update() { FrameTimerHeap::Tick(); }

void TimerManager::OnApplicationQuit() { FrameTimerHeap::ReleaseVal(); }
