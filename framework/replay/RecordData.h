#pragma once
// The records of a replay: which values of a scene object are sampled, and how they are put back.
// A record is created with the entity that owns it (ReplayEntity.h) and grows by one key per
// channel per sample; it is never cleared, trimmed or saved.
#include <cstddef>

#include "replay/Timelines.h"
#include "scene/Object.h"

namespace platform {
class Renderer;
class Transform;
}  // namespace platform

namespace Replay {

/// The base record: placement and active flag timelines, all empty at first; Add and Set do nothing.
class RecordDataParent {
public:
    TimelinedVector3 position;
    TimelinedQuaternion rotation;
    TimelinedVector3 scale;
    TimelinedDisplay display;

    virtual ~RecordDataParent() = default;
    /// Takes one sample of the scene object of `t` at record time `time` (seconds since the start
    /// of the recording).
    virtual void Add(platform::Transform& t, float time);
    /// Puts the values read at `time` back onto `t`.
    virtual void Set(float time, platform::Transform& t);

    /// Bytes of samples held by all the record's timelines (our addition, for memory figures).
    virtual std::size_t Bytes() const;
};

/// World position, world rotation, local scale and the active flag.
class RecordData : public RecordDataParent {
public:
    void Add(platform::Transform& t, float time) override;
    /// Writes the placement; switches the object on or off only when the flag read differs from its own.
    void Set(float time, platform::Transform& t) override;
};

/// Local position, local rotation, local scale and the active flag.
class RecordLocalData : public RecordDataParent {
public:
    void Add(platform::Transform& t, float time) override;
    void Set(float time, platform::Transform& t) override;
};

/// World position, world rotation and local scale; no active flag.
class RecordRotationData : public RecordDataParent {
public:
    void Add(platform::Transform& t, float time) override;
    void Set(float time, platform::Transform& t) override;
};

/// The colours "_Color" and "_SColor" (red, green, blue) of the renderer's own material; the
/// placement timelines stay empty.
///
/// The renderer is the object's skinned-mesh renderer, looked up at the first Add or Set that
/// finds one and kept. Our addition: an object without a skinned-mesh renderer uses its first
/// renderer of any kind, so that plain meshes (the finish-line markers) replay their colours too.
/// Without any renderer Add and Set do nothing.
class RecordColorInfo : public RecordDataParent {
public:
    /// "_Color".
    TimelinedColor _color1;
    /// "_SColor".
    TimelinedColor _color2;
    /// The renderer read and written (empty until found).
    platform::Ref<platform::Renderer> mesh;

    void Add(platform::Transform& t, float time) override;
    /// Writes both colours with alpha 1, nothing else.
    void Set(float time, platform::Transform& t) override;
    std::size_t Bytes() const override;

private:
    platform::Renderer* Find(platform::Transform& t);
};

}  // namespace Replay
