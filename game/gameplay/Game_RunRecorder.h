#pragma once
// Records each run for the end screens' instant replay, on the replay subsystem.
//
// Recording starts in the frame of the tap on play (the run going on) and stops one physics step
// after the first step that sees the level result (the run over, win or fail), so that its last
// sample shows the result. At its start the recorder records everything a player sees move: the
// placements of the swarm's mover, the camera rig and its camera, every enemy and the boss (the
// root in world space, each bone in local space) in one batch (Replay::ReplayBatch: one pass per
// step for all of them), and the colours of the characters' bodies and of the finish-line markers
// in a colour batch (Replay::ReplayColorBatch). The fists are recorded in a second batch, relative to the swarm: each
// fist's model is sampled every physics step and played back onto a stand-in that outlives the
// fist (Game_FistStandIn). The recorder adds a member for each new fist, and marks the fists the
// swarm let go, before the manager samples. Particle effects and the HUD are not recorded.
//
// When playback ends (at the end or through End) the scene is put back as it was when playback
// began, in the frame's update after the physics steps: every recorded object's placement and
// active flag, the stand-ins switched off, the swarm's remaining fists shown again (hidden while
// their stand-ins play). Physics, animation and collision stay off on the recorded objects.
//
// One recording per scene; the next level's scene has a recorder of its own. Trace lines:
// {"type": "replay", "action": "record" | "stop" | "play" | "end", "length": seconds}.
#include <cstddef>
#include <functional>
#include <vector>

#include "math/Quaternion.h"
#include "math/Vector.h"
#include "scene/Engine.h"

class Game_FistStandIn;

namespace Replay {
class ReplayBatch;
}

class Game_RunRecorder : public platform::Behaviour {
public:
    /// Before every other fixed-step callback: the stand-ins are in place before the manager
    /// samples them, and the stop comes before the manager's step would sample again.
    static constexpr int kExecutionOrder = -1000;

    /// The recorder of the current scene (the last one to wake), or nullptr.
    static Game_RunRecorder* Current();

    /// A run was recorded and has stopped.
    bool HasRecording() const { return _phase == Phase::Recorded; }
    /// Recording is under way.
    bool IsRecording() const { return _phase == Phase::Recording; }
    /// Playback started by Play has not ended yet.
    bool IsWatching() const { return _watching; }
    /// Seconds recorded (0 before a recording stopped).
    float Length() const;
    /// Seconds into the recording that playback has reached.
    float PlayTime() const;
    /// The stand-ins of the fists recorded so far, in the fists' order.
    const std::vector<platform::Ref<Game_FistStandIn>>& StandIns() const { return _standIns; }
    /// The batch that records the fists, and the one that records the scene's other moving
    /// parts (null before the recording began).
    Replay::ReplayBatch* FistBatch() const;
    Replay::ReplayBatch* SceneBatch() const;

    /// Plays the recording from the start at game speed; `ended` (may be empty) runs once when
    /// playback ends, at the end or through End. False, and nothing happens, without a stopped
    /// recording or while one plays.
    bool Play(std::function<void()> ended);
    /// Pauses playback and shows the pose at `seconds` (clamped to the recording).
    void Scrub(float seconds);
    /// Goes on playing from `seconds` (clamped); at the end, playback ends at the next step.
    void Resume(float seconds);
    /// Ends playback now; the scene goes back as it was when playback began; then `ended`.
    void End();

    /// Becomes the current recorder; has the replay's sample memory prepared.
    void Awake() override;
    /// Starts recording when the run begins; puts the scene back once playback has ended.
    void Update() override;
    /// Gives new fists members, marks those the swarm let go; stops recording once the run is over.
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    enum class Phase { Waiting, Recording, Recorded };
    /// A fist seen by the recording.
    struct FistTrack {
        int fistId = 0;
        int member = -1;    // in the fist batch; -1 without a stand-in
        bool left = false;  // the swarm let it go
    };
    /// A recorded object's state when playback began.
    struct Kept {
        platform::Ref<platform::Transform> transform;
        platform::Vector3 position, scale;
        platform::Quaternion rotation;
        bool active = true;
    };

    void Begin();
    void Stop();
    void AttachEntities();
    void FollowFists();
    void KeepScene();
    void RestoreScene();
    void Ended();

    Phase _phase = Phase::Waiting;
    bool _updated = false;  // an Update has run: the scene has shown its first frame
    static constexpr std::size_t kPrepareBytes = std::size_t(8) << 20;
    std::size_t _prepared = 0;  // sample memory asked for so far while waiting
    bool _watching = false;
    bool _resultSeen = false;
    bool _restorePending = false;
    std::function<void()> _ended;
    int _lastFistId = 0;
    int _fistsInSwarm = 0;  // tracks not marked as left
    platform::Ref<Replay::ReplayBatch> _fistBatch;
    platform::Ref<Replay::ReplayBatch> _sceneBatch;
    std::vector<platform::Ref<Game_FistStandIn>> _standIns;
    std::vector<FistTrack> _fists;
    std::vector<Kept> _kept;
    std::vector<platform::Ref<platform::Behaviour>> _hiddenLooks;
};
