/*
 * Ties scene objects to the replay clock: during recording each manager event passes the object's
 * transform to its record, and during playback the same record poses that transform at the time
 * given. Start has to run first, because it joins the manager's lists and keeps handles to the
 * components. OnReplayStart later uses those handles to quiet components that would compete with
 * the recorded poses. The local and colour entities change only the kind of record, while the
 * rotation entity is a separate class that holds its record by value. OnDestroy ends the
 * subscription.
 */
#include "replay/ReplayEntity.h"

#include "animation/Animator.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "replay/ReplayManager.h"
#include "scene/SceneObject.h"
#include "tween/Tween.h"

namespace Replay {

// ---- EntitySubscription -------------------------------------------------------------------------

void EntitySubscription::Join(ReplayManager& m, std::function<void(float)> replay,
                              std::function<void()> start, std::function<void(float)> recording) {
    // Joining a second time would overwrite the three ids, and the earlier entries could then no
    // longer be removed, so they are dropped first.
    Leave();
    _manager = platform::Ref<ReplayManager>(&m);
    _replay = m.OnReplayTimeChange.Add(std::move(replay));
    _start = m.OnReplayStart.Add(std::move(start));
    _recording = m.OnRecordingEvent.Add(std::move(recording));
}

void EntitySubscription::Leave() {
    if (ReplayManager* m = _manager.TryGet()) {
        m->OnReplayTimeChange.Remove(_replay);
        m->OnReplayStart.Remove(_start);
        m->OnRecordingEvent.Remove(_recording);
    }
    // With the manager forgotten, a second Leave finds nothing to remove, so Join and OnDestroy
    // can both call it in any state.
    _manager = nullptr;
    _replay = _start = _recording = 0;
}

namespace {

void Kinematic(platform::PhysicsBody* body) {
    if (body) body->SetIsKinematic(true);
}

void SwitchOff(platform::Behaviour* b) {
    if (b) b->SetEnabled(false);
}

}  // namespace

// ---- ReplayEntity -------------------------------------------------------------------------------

void ReplayEntity::Start() {
    data = std::make_unique<RecordData>();
    // The callbacks are built for ReplayEntity but call virtual methods, so a derived entity's
    // overrides still run.
    _subscription.JoinFor(ReplayManager::Ins(), *this);
    platform::SceneObject& go = gameObject();
    _collider = platform::Ref<platform::Collider>(go.GetComponent<platform::Collider>());
    _rigidbody = platform::Ref<platform::PhysicsBody>(go.GetComponent<platform::PhysicsBody>());
    _animator = platform::Ref<platform::Animator>(go.GetComponent<platform::Animator>());
}

void ReplayEntity::Recording(float time) {
    if (data) data->Add(transform(), time);
}

void PrepareToBeDriven(platform::Transform& t, platform::PhysicsBody* body, platform::Animator* animator,
                       platform::Collider* collider) {
    // Tweens name their target by the transform (placement) or the object itself.
    platform::Tweens::Kill(platform::Ref<platform::Transform>(&t), false);
    platform::Tweens::Kill(platform::Ref<platform::SceneObject>(&t.gameObject()), false);
    if (body) {
        body->SetVelocity({0, 0, 0});
        body->SetUseGravity(false);
    }
    Kinematic(body);
    SwitchOff(animator);
    SwitchOff(collider);
}

void ReplayEntity::OnReplayStart() {
    PrepareToBeDriven(transform(), _rigidbody.TryGet(), _animator.TryGet(), _collider.TryGet());
}

void ReplayEntity::Replay(float t) {
    if (data) data->Set(t, transform());
}

void ReplayEntity::OnDestroy() { _subscription.Leave(); }

void ReplayLocalEntity::Start() {
    ReplayEntity::Start();
    // The base Start must come first, since the RecordData it creates would otherwise replace this
    // record. The subscription made there stays valid because Recording and Replay read data
    // afresh on each call.
    data = std::make_unique<RecordLocalData>();
}

void ReplayColorEntity::Start() {
    ReplayEntity::Start();
    data = std::make_unique<RecordColorInfo>();
}

// ---- ReplayRotationEntity -----------------------------------------------------------------------

void ReplayRotationEntity::Start() {
    _subscription.JoinFor(ReplayManager::Ins(), *this);
    platform::SceneObject& go = gameObject();
    _rigidbody = platform::Ref<platform::PhysicsBody>(go.GetComponent<platform::PhysicsBody>());
    _animator = platform::Ref<platform::Animator>(go.GetComponent<platform::Animator>());
}

void ReplayRotationEntity::Recording(float time) { data.Add(transform(), time); }

void ReplayRotationEntity::OnReplayStart() {
    Kinematic(_rigidbody.TryGet());
    SwitchOff(_animator.TryGet());
}

void ReplayRotationEntity::Replay(float t) { data.Set(t, transform()); }

void ReplayRotationEntity::OnDestroy() { _subscription.Leave(); }

}  // namespace Replay
