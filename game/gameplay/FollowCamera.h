#pragma once
// Keeps the camera at a fixed offset from its target in height and depth, at every physics step,
// and leaves the camera's sideways position alone. The one in the scene is FollowCamera::Ins().
#include "core/FieldAttributes.h"
#include "core/SingleMonoObj.h"
#include "math/Vector.h"

class FollowCamera : public SingleMonoObj<FollowCamera> {
public:
    /// Camera position minus target position, measured before the first frame (y and z used).
    platform::Vector3 offset{};
    static inline const InspectorShow offset_Show{"相机偏移位置"};
    /// An extra offset added to `offset`.
    platform::Vector3 incrementOffset{};
    static inline const InspectorShow incrementOffset_Show{"飞行角度偏移"};
    /// What the camera follows.
    platform::Ref<platform::Transform> target;
    static inline const InspectorShow target_Show{"目标"};

    /// offset = own world position - target's world position; logs when there is no target.
    void InitOffset();

    /// InitOffset.
    void Start() override;
    /// With a live target: world position = target + offset + incrementOffset, own x kept.
    void FixedUpdate() override;
    /// offset, incrementOffset, target.
    void Fields(platform::FieldVisitor& v) override;

private:
    platform::Vector3 pos{};
};
