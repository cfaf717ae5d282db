#pragma once
// The entities of a replay: behaviour components attached to the scene objects to be recorded.
// Each holds its record (RecordData.h) and, when it starts, subscribes to ReplayManager::Ins():
// its Replay to OnReplayTimeChange, its OnReplayStart to OnReplayStart and its Recording to
// OnRecordingEvent, in this order, so the lists call the entities in the order they started.
//
// Lifetime (decided here, the Part leaves it open): an entity leaves the three lists when it is
// destroyed (with its scene object or alone), and every list entry tests a handle to its entity
// before calling it, so a destroyed entity is never called, even during the very call that
// destroys it. Deactivating an entity's object does not unsubscribe it: an object switched off
// still records (as off) and is switched on again by playback.
//
// The engine has no navigation agent, so the Part's agent field and its preparation step are
// left out.
#include <memory>

#include "replay/RecordData.h"
#include "scene/Behaviour.h"
#include "scene/Object.h"

namespace platform {
class Animator;
class Collider;
class PhysicsBody;
}  // namespace platform

namespace Replay {

class ReplayManager;

/// The ReplayEntity family's preparation of an object to be driven by playback: every tween of
/// `t` or its object killed without completing, the body's velocity zero, its gravity off and it
/// kinematic, the animator and the collider switched off. Each component may be null (skipped).
void PrepareToBeDriven(platform::Transform& t, platform::PhysicsBody* body, platform::Animator* animator,
                       platform::Collider* collider);

/// The subscriptions of one entity: the manager it joined and its three list entries.
class EntitySubscription {
public:
    /// Joins `m`'s three lists with the three callables, in the Part's order.
    void Join(ReplayManager& m, std::function<void(float)> replay, std::function<void()> start,
              std::function<void(float)> recording);
    /// Joins `m`'s lists with callables that reach `owner`'s Replay, OnReplayStart and Recording
    /// only while it lives.
    template <class E>
    void JoinFor(ReplayManager& m, E& owner) {
        platform::Ref<E> self(&owner);
        Join(
            m,
            [self](float t) {
                if (E* e = self.TryGet()) e->Replay(t);
            },
            [self] {
                if (E* e = self.TryGet()) e->OnReplayStart();
            },
            [self](float time) {
                if (E* e = self.TryGet()) e->Recording(time);
            });
    }
    /// Leaves the lists again (nothing when the manager is gone or nothing was joined).
    void Leave();

private:
    platform::Ref<ReplayManager> _manager;
    int _replay = 0, _start = 0, _recording = 0;
};

/// Records world position, world rotation, local scale and the active flag (RecordData).
class ReplayEntity : public platform::Behaviour {
public:
    /// The record; created at start (RecordData, replaced by the derived entities' own kinds).
    std::unique_ptr<RecordDataParent> data;

    /// Creates the record, subscribes (see the file comment) and looks up the collider, the
    /// physics body and the animator of its own object (each may be absent).
    void Start() override;
    /// data.Add(own transform, time).
    virtual void Recording(float time);
    /// Prepares the object to be driven: its tweens killed without completing, the body's
    /// velocity zero, gravity off and kinematic, the animator and the collider switched off.
    /// Nothing is switched back on after playback.
    virtual void OnReplayStart();
    /// data.Set(t, own transform).
    virtual void Replay(float t);
    /// Leaves the manager's lists.
    void OnDestroy() override;

protected:
    platform::Ref<platform::PhysicsBody> _rigidbody;
    platform::Ref<platform::Collider> _collider;
    platform::Ref<platform::Animator> _animator;

private:
    EntitySubscription _subscription;
};

/// Records local position, local rotation, local scale and the active flag (RecordLocalData).
class ReplayLocalEntity : public ReplayEntity {
public:
    void Start() override;
};

/// Records the colours "_Color" and "_SColor" of the object's renderer (RecordColorInfo).
class ReplayColorEntity : public ReplayEntity {
public:
    void Start() override;
};

/// Records world position, world rotation and local scale (RecordRotationData); on playback its
/// body turns kinematic and its animator is switched off (its collider, tweens, velocity and
/// gravity are left alone).
class ReplayRotationEntity : public platform::Behaviour {
public:
    /// The record, created with the component.
    RecordRotationData data;

    /// Subscribes as ReplayEntity does and looks up the physics body and the animator.
    void Start() override;
    /// data.Add(own transform, time).
    virtual void Recording(float time);
    /// Body kinematic, animator off.
    virtual void OnReplayStart();
    /// data.Set(t, own transform).
    virtual void Replay(float t);
    /// Leaves the manager's lists.
    void OnDestroy() override;

protected:
    platform::Ref<platform::PhysicsBody> _rigidbody;
    platform::Ref<platform::Animator> _animator;

private:
    EntitySubscription _subscription;
};

}  // namespace Replay
