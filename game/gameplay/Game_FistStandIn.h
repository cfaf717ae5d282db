#pragma once
// What a replay shows in place of a fist. A run destroys its fists (used up by enemies, taken by
// gates, drained at the finale), and a recorded object must outlive its recording, so each fist
// gets a stand-in: a root object with a copy of the fist's model renderer, kept where the model is
// while the fist lives (the run's recorder moves it each physics step) and switched off when the
// fist goes. Its renderer stays off during the run and is switched on when playback starts.
//
// A root object, not a child of the swarm beside its fist: thousands more children under the
// swarm's kinematic body cost the physics step more than the walk up the hierarchy costs here.
#include "replay/ReplayEntity.h"
#include "scene/Object.h"

class Game_fist;

namespace platform {
class MeshRenderer;
class Transform;
}  // namespace platform

class Game_FistStandIn : public Replay::ReplayEntity {
public:
    /// A new stand-in for `fist`, at its model's placement, hidden; nullptr for a fist without a
    /// scene object.
    static Game_FistStandIn* For(Game_fist& fist);

    /// The fist's model (its first mesh renderer's transform, else the fist itself).
    platform::Ref<platform::Transform> source;
    /// The fist's scene object: the stand-in switches off once it is gone.
    platform::Ref<platform::SceneObject> fist;
    /// The fist's id in the swarm's table.
    int fistId = 0;
    /// The copy of the model's renderer.
    platform::Ref<platform::MeshRenderer> look;

    /// While the fist lives and `inSwarm` (the swarm still counts it: a fist it took is gone for
    /// the player even before its object is destroyed at the end of the frame): world position
    /// and rotation of the model, its world scale as the stand-in's own. Once it is gone:
    /// switched off (the recorder then leaves it alone, and the recording keeps it off).
    void Follow(bool inSwarm);

    /// The entity's start, then "not there yet" for the time before it joined a recording under
    /// way: without it the first sample would hold from the recording's start on.
    void Start() override;
    /// Shows the renderer, then prepares as any entity.
    void OnReplayStart() override;
};
