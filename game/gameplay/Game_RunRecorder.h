#pragma once
// Records each run for the end screens' instant replay, on the replay subsystem.
//
// Recording starts in the frame of the tap on play (the run going on) and stops one physics step
// after the first step that sees the level result (the run over, win or fail), so that its last
// sample shows the result. At its start the recorder puts
// replay entities on everything a player sees move: the swarm's mover, the camera rig and its
// camera, every enemy and the boss (the root in world space, each bone in local space, the body's
// two material colours), and the finish-line markers' colours. Each fist gets a stand-in that
// outlives it (Game_FistStandIn); the recorder moves the stand-ins every physics step, before the
// manager samples. Particle effects and the HUD are not recorded.
//
// One recording per scene; the next level's scene has a recorder of its own. Trace lines:
// {"type": "replay", "action": "record" | "stop" | "play" | "end", "length": seconds}.
#include <functional>
#include <vector>

#include "scene/Engine.h"

class Game_FistStandIn;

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

    /// Plays the recording from the start at game speed; `ended` (may be empty) runs once when
    /// playback ends, at the end or through End. False, and nothing happens, without a stopped
    /// recording or while one plays.
    bool Play(std::function<void()> ended);
    /// Pauses playback and shows the pose at `seconds` (clamped to the recording).
    void Scrub(float seconds);
    /// Goes on playing from `seconds` (clamped); at the end, playback ends at the next step.
    void Resume(float seconds);
    /// Ends playback now, leaving everything in its pose at the end of the run; then `ended`.
    void End();

    /// Becomes the current recorder.
    void Awake() override;
    /// Starts recording when the run begins.
    void Update() override;
    /// Gives new fists stand-ins and moves them all; stops recording once the run is over.
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    enum class Phase { Waiting, Recording, Recorded };

    void Begin();
    void Stop();
    void AttachEntities();
    void FollowFists();
    void Ended();

    Phase _phase = Phase::Waiting;
    bool _watching = false;
    bool _resultSeen = false;
    std::function<void()> _ended;
    int _lastFistId = 0;
    std::vector<platform::Ref<Game_FistStandIn>> _standIns;
};
