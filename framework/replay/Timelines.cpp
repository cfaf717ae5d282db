/*
 * Splits vectors, rotations, colours and on/off flags into float channels sharing one key time and
 * rebuilds them on reading; one non-finite component drops the whole sample.
 */
#include "replay/Timelines.h"

#include "scene/SceneObject.h"
#include "scene/Transform.h"

namespace Replay {

void TimelinedVector3::Add(platform::Vector3 v, float time) { _curves.Add(time, {v.x, v.y, v.z}); }

platform::Vector3 TimelinedVector3::Get(float _time) const {
    const auto c = _curves.Evaluate(_time);
    return {c[0], c[1], c[2]};
}

void TimelinedQuaternion::Add(platform::Quaternion v, float time) { _curves.Add(time, {v.x, v.y, v.z, v.w}); }

platform::Quaternion TimelinedQuaternion::Get(float _time) const {
    const auto c = _curves.Evaluate(_time);
    return {c[0], c[1], c[2], c[3]};
}

void TimelinedColor::Add(platform::Color v, float time) { _curves.Add(time, {v.r, v.g, v.b}); }

platform::Color TimelinedColor::Get(float _time) const {
    const auto c = _curves.Evaluate(_time);
    return {c[0], c[1], c[2], 1.0f};
}

void TimelinedDisplay::Add(const platform::Transform& tr, float time) {
    Add(tr.gameObject().activeSelf(), time);
}

void TimelinedDisplay::Add(bool shown, float time) { _curves.Add(time, {shown ? 1.0f : 0.0f}); }

// Any positive blend counts as on: with keys 1 at 0 s and 0 at 1 s, 0.5 s evaluates to 0.5 and
// reads on, while 1 s reads off.
bool TimelinedDisplay::Get(float _time) const { return _curves.Evaluate(std::size_t{0}, _time) > 0; }

}  // namespace Replay
