#pragma once
// The swarm: spawns fists one by one as children of its own object, removes them when a gate
// subtracts them or an enemy takes them, scatters new ones over a disc that grows with the swarm,
// drains them during the boss finale, and declares the defeat when none is left. It also holds the
// knock-back force scale read by enemies and the table of finish-line markers the markers fill.
//
// `_disFist` is ordered by id; ids only grow, so its order is the order in which fists were
// spawned, which is the order in which subtraction and the drain take them.
#include <map>

#include "core/FieldAttributes.h"
#include "math/Vector.h"
#include "scene/Engine.h"
#include "scene/Routine.h"

class Game_fist;

class Game_FistCreate : public platform::Behaviour {
public:
    /// Fists spawned when the scene starts.
    int initCount = 20;
    static inline const InspectorShow initCount_Show{"初始数量"};
    /// Force scale of every enemy knock-back.
    float force = 50;
    static inline const InspectorShow force_Show{"小怪打击力"};
    /// Finish-line markers by number, filled by the markers themselves.
    std::map<int, platform::Ref<platform::Transform>> DicLevel;
    /// The live fists by id; its size is the swarm size.
    std::map<int, platform::Ref<Game_fist>> _disFist;

    /// count >= 0 starts spawning that many fists (one per three frames, after the end of this
    /// frame, with the gain effect); count < 0 removes |count| fists at once, oldest first.
    void Create(int count);
    /// Removes a fist an enemy took; a null fist or one no longer in the swarm changes nothing.
    void DelFist(Game_fist* obj);
    /// A random spot for a new fist in the swarm's local x and y: inside a disc of radius
    /// swarm size / 30, clamped to 0.2 .. 2 (world units).
    platform::Vector2 GetReandomPos();
    /// Removes every fist, one each time / n seconds, then empties the table; the HUD counts down.
    platform::Routine RemvoeAsy(float time);

    /// Registers as GameControll's swarm.
    void Awake() override;
    /// Create(initCount).
    void Start() override;
    /// initCount, force.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Routine CreateFist(int count);
    /// The run is lost: stop the run and the steering, hide the HUD, open the fail screen.
    void GameFeil();
    void ShowCount(int count) const;
};
