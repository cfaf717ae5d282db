#pragma once
// The boss at the end of the track. The first fist to touch it starts the finale: the main camera
// moves to a preset local pose, the swarm speeds up fourfold, the swarm is drained while the boss
// slides along z to the finish-line marker that the swarm's size earned, and when it arrives the
// run ends, the boss dies and greys out, and the win screen opens.
#include <vector>

#include "animation/Animator.h"
#include "math/Vector.h"
#include "render/Material.h"
#include "scene/Engine.h"

/// One tier of the boss's table: a swarm smaller than MaxFist sends the boss to marker Level.
class LevelMgr {
public:
    /// Swarm sizes below this select the tier.
    int MaxFist = 0;
    /// The marker number of the tier.
    int Level = 0;

    LevelMgr(int maxFist, int level) : MaxFist(maxFist), Level(level) {}
};

class Game_HurtBoss : public platform::Behaviour {
public:
    /// The main camera's local position during the finale.
    platform::Vector3 CamerBoosPos{3, 2.95f, -4};
    /// The main camera's local rotation during the finale, Euler degrees.
    platform::Vector3 CamerBoosRoe{25, -30, 0};

    /// The marker number a swarm of `fistCount` earns (first tier with MaxFist > fistCount), or
    /// 0 when no tier fits. The table is filled before the first frame.
    int LevelFor(int fistCount) const;

    /// Fills the tier table and finds the material of the renderer on child 1 and the animator.
    void Start() override;
    /// The first "Fist" collider starts the finale; later ones change nothing.
    void OnTriggerEnter(platform::Collider& other) override;
    /// CamerBoosPos, CamerBoosRoe.
    void Fields(platform::FieldVisitor& v) override;

private:
    /// The end of the slide: run over, death animation, HUD hidden, win screen, grey.
    void Arrived();

    bool isMove = false;
    std::vector<LevelMgr> lsLeMgr;
    platform::Ref<platform::Material> _material;
    platform::Ref<platform::Animator> _anim;
};
