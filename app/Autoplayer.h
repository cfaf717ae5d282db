#pragma once
// The built-in player of --autoplay: taps play on the menu, steers the swarm toward the better
// gate of each pair by dragging on the HUD, presses the win screen's button and leaves the fail
// screen through its button. It only queues pointer events, as a finger would; what it reads of
// the scene is what a player sees (screens, gate numbers, enemies, the swarm's place).
#include <string>
#include <vector>

#include "math/Math.h"
#include "scene/Object.h"

class Game_FractionalBoard;
class Game_Hurt;

namespace fistwave {

/// Which gate of each pair the autoplayer steers into.
enum class GatePolicy {
    Better,  ///< the gate with the higher number
    Worse,   ///< the gate with the lower number (to show that a track can be lost)
};

/// One run the autoplayer played to its end screen.
struct AutoplayRun {
    /// Stored level index (0-based) when the run started.
    int level = 0;
    /// The win screen opened (else the fail screen did).
    bool won = false;
    /// Marker number the boss came to rest on (wins only), 0 otherwise.
    int marker = 0;
    /// Seconds of game time from the play tap to the end screen opening.
    double seconds = 0;
};

class Autoplayer {
public:
    explicit Autoplayer(GatePolicy policy = GatePolicy::Better) : _policy(policy) {}

    /// Looks at the live scene and queues this frame's pointer events; call before Engine::Frame.
    void BeforeFrame(long frame);
    /// Marker number the boss of the level in progress reached, 0 while none (for reports).
    int LastMarker() const { return _lastMarker; }
    /// The runs finished so far, oldest first.
    const std::vector<AutoplayRun>& Runs() const { return _runs; }
    GatePolicy policy() const { return _policy; }
    /// One line per finished run ("level 1: won at marker 6 after 27.4 s").
    static std::string Describe(const AutoplayRun& run);

private:
    struct GatePair {
        platform::Ref<Game_FractionalBoard> a, b;
    };

    void ForgetScene();
    void FindTrack();
    void Steer();
    /// World x the swarm should aim for now.
    float TargetX(float swarmZ) const;
    void Press(platform::Vector2 at);
    void MoveTo(platform::Vector2 at);
    void Release();
    /// Taps (down now, up next frame) the centre of the named control of an open screen ("" for
    /// the screen's own surface); false when the screen or the control is missing.
    bool TapControl(const std::string& screen, const std::string& control);
    void Finish(bool won);

    GatePolicy _policy;
    int _lastMarker = 0;
    std::vector<AutoplayRun> _runs;

    int _sceneLoads = -1;
    bool _trackFound = false;
    std::vector<GatePair> _pairs;
    std::vector<platform::Ref<Game_Hurt>> _enemies;

    // Per scene: when each screen was first seen open (game seconds, negative while not seen).
    double _menuSeen = -1, _hudSeen = -1, _endSeen = -1;
    bool _playTapped = false, _endTapped = false, _endRecorded = false;
    double _runStart = 0;
    int _runLevel = 0;

    // The finger.
    bool _down = false, _upNext = false, _dragging = false;
    platform::Vector2 _finger{};
    /// The steering target x the drags so far have set (the steering's own copy is private).
    float _target = 0;
};

}  // namespace fistwave
