#pragma once
// Drives the swarm forward at a constant speed while a run is in progress.
#include "core/FieldAttributes.h"
#include "math/Vector.h"
#include "scene/Engine.h"

class Game_Move : public platform::Behaviour {
public:
    /// MoveSpeed when the designer leaves it alone, world units per second.
    static constexpr float kDefaultMoveSpeed = 5;

    /// Forward speed in world units per second; the boss finale multiplies it by 4.
    float MoveSpeed = kDefaultMoveSpeed;
    static inline const InspectorShow MoveSpeed_Show{"移动速度"};
    /// Direction of travel in world space (not normalised here).
    platform::Vector3 MoveDirection{0, 0, 1};
    static inline const InspectorShow MoveDirection_Show{"移动方向"};

    /// Registers as GameControll's forward mover.
    void Start() override;
    /// While GameRun: moves by MoveDirection x MoveSpeed x the frame time, in world axes.
    void Update() override;
    /// MoveSpeed, MoveDirection.
    void Fields(platform::FieldVisitor& v) override;
};
