#pragma once
// Makes another object copy this object's world position every frame, run or no run.
#include "core/FieldAttributes.h"
#include "scene/Engine.h"

class Game_PosSynchronization : public platform::Behaviour {
public:
    /// The object that copies this object's position (set in the editor).
    platform::Ref<platform::Transform> Target;
    static inline const InspectorShow Target_Show{"同步目标"};

    /// Reports a missing Target once.
    void Start() override;
    /// Target's world position = this object's.
    void Update() override;
    /// Target.
    void Fields(platform::FieldVisitor& v) override;
};
