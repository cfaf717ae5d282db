#pragma once
// What the player hears, sees and feels as the run goes, on top of what the run does: a sound for
// every gate, hit, fall, boss hit, marker passed, win and fail; music on the menu and in the run; a
// number floating up at the swarm for a gate, a flash and push of an enemy that is hit, a camera
// shake when an enemy falls, confetti on the win; vibration pulses on hits and the win while the
// vibration switch is on.
//
// None of it changes the run: sounds go through the audio manager (the sound switch silences all
// of them), the flash, push and shake exist only while a frame is drawn (RenderOverlay), the
// floating number and the confetti are renderers the run never reads, and nothing here draws from
// the game's random stream. The hub's state is static, like GameControll's; the component (on the
// hub's object, which survives scene loads) only switches the music with the state of the run.
#include <string>

#include "math/Vector.h"
#include "scene/Engine.h"

class Game_FractionalBoard;

class Game_Feedback : public platform::Behaviour {
public:
    static inline const std::string Sound_GatePlus = "SFX_GatePlus";
    static inline const std::string Sound_GateMinus = "SFX_GateMinus";
    static inline const std::string Sound_Hit = "SFX_Hit";
    static inline const std::string Sound_EnemyFall = "SFX_EnemyFall";
    static inline const std::string Sound_BossHit = "SFX_BossHit";
    static inline const std::string Sound_Win = "SFX_Win";
    static inline const std::string Sound_Fail = "SFX_Fail";
    static inline const std::string Music_Menu = "BGM_Menu";
    static inline const std::string Music_Run = "BGM_Run";
    /// Markers with a sound of their own ("SFX_Marker1" .. "SFX_Marker8", rising a scale step each).
    static constexpr int kMarkerSounds = 8;
    /// Most hit sounds at once: a swarm hitting a row of enemies stays one clear rattle.
    static constexpr int kHitVoices = 3;
    /// Shortest gap between two vibration pulses for hits, seconds of game time.
    static constexpr float kPulseGap = 0.1f;
    /// Pulse lengths, milliseconds, and strengths.
    static constexpr int kHitPulseMs = 25;
    static constexpr float kHitPulseStrength = 0.5f;
    static constexpr int kWinPulseMs = 180;
    static constexpr float kWinPulseStrength = 1.0f;

    /// The clip of marker `number` (clamped to 1 .. kMarkerSounds).
    static std::string MarkerSound(int number);

    /// Loads the run's clips into the built-in resources (they play by path, so the audio manager's
    /// cache keeps only the hub's six) and sets their voice limits; after AudioMa::Init.
    static void Preload();

    /// A gate pair was used through `gate`: its sound, and the floating number at the swarm.
    static void GateUsed(const Game_FractionalBoard& gate);
    /// A fist hit the enemy `enemy` from `fist` (world position); `knockedOut` on the last hit.
    static void EnemyHit(platform::Transform& enemy, platform::Vector3 fist, bool knockedOut);
    /// The first fist reached the boss.
    static void BossHit();
    /// The sliding boss reached marker `number`.
    static void MarkerPassed(int number);
    /// The boss arrived: the run is won.
    static void Won();
    /// The last fist is gone: the run is lost.
    static void Failed();

    /// Starts the menu or the run music as the run's state changes; none after a win or a loss.
    void Update() override;

    /// Back to the values at application start (tests).
    static void ResetStatics();

private:
    static void Shake(float amplitude, float seconds);
    static void Flash(platform::Transform& enemy, platform::Vector3 push);
};
