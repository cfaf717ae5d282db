#pragma once
// What a replay shows in place of a fist. A run destroys its fists (used up by enemies, taken by
// gates, drained at the finale), and a played-back object must outlive its recording, so each fist
// gets a stand-in: a root object with a copy of the fist's model renderer. The run's recorder
// samples the fist's model itself (Game_RunRecorder, in its swarm batch) and poses the stand-in on
// playback; during the run, and again once playback is over, the stand-in is switched off.
//
// A root object, not a child of the swarm beside its fist: thousands more children under the
// swarm's kinematic body cost the physics step more than a stand-in at the root costs to place.
#include "scene/Behaviour.h"
#include "scene/Object.h"

class Game_fist;

namespace platform {
class MeshRenderer;
class SceneObject;
class Transform;
}  // namespace platform

class Game_FistStandIn : public platform::Behaviour {
public:
    /// A new stand-in for `fist`, switched off, at its model's placement; nullptr for a fist
    /// without a scene object.
    static Game_FistStandIn* For(Game_fist& fist);

    /// The fist's model (its first mesh renderer's transform, else the fist itself): what is sampled.
    platform::Ref<platform::Transform> source;
    /// The fist's scene object.
    platform::Ref<platform::SceneObject> fist;
    /// The fist's id in the swarm's table.
    int fistId = 0;
    /// The copy of the model's renderer.
    platform::Ref<platform::MeshRenderer> look;
};
