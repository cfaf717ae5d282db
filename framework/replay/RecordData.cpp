/*
 * Samples a scene object into timelines and writes the values read at a given time back onto one.
 * Each record's Set mirrors its Add: a value must go back in the space it was taken in, or the
 * object lands elsewhere.
 */
#include "replay/RecordData.h"

#include "render/Material.h"
#include "render/Renderer.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

namespace Replay {
namespace {

/// Switches `t`'s object only when the flag read differs: SetActive sends callbacks to the
/// whole subtree, and most steps change nothing.
void ShowOnlyOnChange(const TimelinedDisplay& display, float time, platform::Transform& t) {
    const bool on = display.Get(time);
    platform::SceneObject& go = t.gameObject();
    if (go.activeSelf() != on) go.SetActive(on);
}

}  // namespace

void RecordDataParent::Add(platform::Transform&, float) {}
void RecordDataParent::Set(float, platform::Transform&) {}

std::size_t RecordDataParent::Bytes() const {
    return position.Bytes() + rotation.Bytes() + scale.Bytes() + display.Bytes();
}

void RecordData::Add(platform::Transform& t, float time) {
    position.Add(t.position(), time);
    rotation.Add(t.rotation(), time);
    scale.Add(t.localScale(), time);
    display.Add(t, time);
}

void RecordData::Set(float time, platform::Transform& t) {
    t.SetPosition(position.Get(time));
    t.SetRotation(rotation.Get(time));
    // Scale is local although position and rotation are world: a recorded 2 shows as 6 under a
    // parent scaled by 3, but as 2 under an unscaled one.
    t.SetLocalScale(scale.Get(time));
    // The flag comes last, so callbacks set off by switching the object on find it already placed
    // for this time.
    ShowOnlyOnChange(display, time, t);
}

void RecordLocalData::Add(platform::Transform& t, float time) {
    position.Add(t.localPosition(), time);
    rotation.Add(t.localRotation(), time);
    scale.Add(t.localScale(), time);
    display.Add(t, time);
}

void RecordLocalData::Set(float time, platform::Transform& t) {
    // Local values follow the target's parent: x = 1 recorded under a parent at 10 lands at 51
    // under an unrotated, unscaled parent at 50.
    t.SetLocalPosition(position.Get(time));
    t.SetLocalRotation(rotation.Get(time));
    t.SetLocalScale(scale.Get(time));
    ShowOnlyOnChange(display, time, t);
}

void RecordRotationData::Add(platform::Transform& t, float time) {
    position.Add(t.position(), time);
    rotation.Add(t.rotation(), time);
    scale.Add(t.localScale(), time);
}

// The object's active state is left as it is, so one that is switched off stays off.
void RecordRotationData::Set(float time, platform::Transform& t) {
    t.SetPosition(position.Get(time));
    t.SetRotation(rotation.Get(time));
    t.SetLocalScale(scale.Get(time));
}

platform::Renderer* RecordColorInfo::Find(platform::Transform& t) {
    // The handle reads null once its renderer is destroyed, so the lookup then runs again and can
    // settle on another one.
    if (platform::Renderer* r = mesh.TryGet()) return r;
    platform::SceneObject& go = t.gameObject();
    platform::Renderer* r = go.GetComponent<platform::SkinnedMeshRenderer>();
    if (!r) r = go.GetComponent<platform::Renderer>();
    if (r) mesh = platform::Ref<platform::Renderer>(r);
    return r;
}

void RecordColorInfo::Add(platform::Transform& t, float time) {
    platform::Renderer* r = Find(t);
    platform::Material* m = r ? r->material() : nullptr;
    // Leaving before either Add keeps both colour timelines in step: a sample gives a key to both
    // or to neither.
    if (!m) return;
    _color1.Add(m->GetColor("_Color"), time);
    _color2.Add(m->GetColor("_SColor"), time);
}

void RecordColorInfo::Set(float time, platform::Transform& t) {
    platform::Renderer* r = Find(t);
    platform::Material* m = r ? r->material() : nullptr;
    if (!m) return;
    m->SetColor("_Color", _color1.Get(time));
    m->SetColor("_SColor", _color2.Get(time));
}

std::size_t RecordColorInfo::Bytes() const {
    return RecordDataParent::Bytes() + _color1.Bytes() + _color2.Bytes();
}

}  // namespace Replay
