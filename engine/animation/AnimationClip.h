#pragma once
// Animation clips: curves that move transforms below an animator's object over time, and events
// that call named entry points at given times.
//
// A curve names its target by a "/"-path of child names from the animator's object ("" for the
// object itself) and one channel of its local placement. Only the channels a clip has are written;
// the others keep whatever the transform holds. A target animates its rotation either by Euler
// angles or by quaternion components (normalised after evaluation), not both.
//
// Data file (a built-in resource, e.g. "Animations/Fist_hit.json"):
//   { "kind": "AnimationClip",
//     "length": 0.5,          (optional; default: the latest key or event time)
//     "loop": false,          (optional)
//     "curves": [ { "path": "Model", "channel": "position.z", "keys": [[0, 0], [0.25, 1], [0.5, 0]] } ],
//     "events": [ { "time": 0.25, "function": "PlayEffect",
//                   "string": "", "float": 0, "int": 0 } ] }       (the parameters are optional)
// Channels: position.x|y|z, euler.x|y|z (degrees), rotation.x|y|z|w, scale.x|y|z; keys as in
// AnimationCurve's JSON form. Event times lie within [0, length].
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "animation/AnimationCurve.h"
#include "assets/Resources.h"

namespace platform {

class Transform;

/// A fresh number from one counter shared by clips and controllers (their revisions).
std::uint64_t NextAnimationRevision();
/// The number NextAnimationRevision gave last: it changes whenever a clip or controller is made,
/// changed or destroyed.
std::uint64_t LastAnimationRevision();

/// One channel of a transform's local placement.
enum class ClipChannel : std::uint8_t {
    PositionX,
    PositionY,
    PositionZ,
    EulerX,
    EulerY,
    EulerZ,
    RotationX,
    RotationY,
    RotationZ,
    RotationW,
    ScaleX,
    ScaleY,
    ScaleZ,
};

/// "position.x" and so on; false for an unknown name.
bool ParseClipChannel(std::string_view name, ClipChannel& out);
const char* ClipChannelName(ClipChannel channel);

struct ClipCurve {
    std::string path;  ///< target below the animator's object, "" for the object itself
    ClipChannel channel = ClipChannel::PositionX;
    AnimationCurve curve;
};

/// A call of a named entry point at a time of a clip.
struct AnimationEvent {
    float time = 0;  ///< seconds into the clip
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
};

/// The curves of one target and one part of its placement, grouped so that a pose writes each
/// transform property once.
struct ClipBinding {
    enum class Part : std::uint8_t { Position, Euler, Rotation, Scale };
    std::string path;
    Part part = Part::Position;
    int curve[4] = {-1, -1, -1, -1};  ///< index into curves() per component (x, y, z, w), -1 when absent
};

class AnimationClip : public Asset {
public:
    /// Counts as a change (LastAnimationRevision): animators asleep on it look again.
    ~AnimationClip() override { NextAnimationRevision(); }
    /// Seconds: the explicit length when one was set, else the latest key or event time.
    float length() const;
    /// Sets an explicit length (seconds); a value at or below 0 goes back to the derived one.
    void SetLength(float seconds) {
        _length = seconds;
        Touch();
    }
    /// Whether the clip starts over when it reaches its end.
    bool loop() const { return _loop; }
    void SetLoop(bool on) {
        _loop = on;
        Touch();
    }
    /// Changes whenever the length, looping, curves or events change; never the same for two clips
    /// (or two contents of one), so a cached reading of a clip is current while it is equal.
    std::uint64_t revision() const { return _revision; }

    /// Sets the curve of one channel of one target, replacing an earlier one.
    void SetCurve(std::string path, ClipChannel channel, AnimationCurve curve);
    const std::vector<ClipCurve>& curves() const { return _curves; }
    /// Adds an event; events stay in time order, equal times in the order added.
    void AddEvent(AnimationEvent e);
    const std::vector<AnimationEvent>& events() const { return _events; }

    /// The curves grouped by target and placement part.
    const std::vector<ClipBinding>& bindings() const { return _bindings; }
    /// Writes binding `index` at `time` (seconds, not wrapped) onto `target`.
    void ApplyBinding(std::size_t index, Transform& target, float time) const;
    /// Poses the targets below `root` as they stand at `time`; missing targets are skipped.
    void SampleAnimation(Transform& root, float time) const;

    /// Builds a clip from the data form in the file comment; throws std::runtime_error naming the
    /// member that is wrong.
    static std::unique_ptr<AnimationClip> FromJson(const nlohmann::json& j);
    nlohmann::json ToJson() const;

private:
    void Rebuild();
    void Touch() { _revision = NextAnimationRevision(); }

    float _length = 0;
    bool _loop = false;
    std::vector<ClipCurve> _curves;
    std::vector<AnimationEvent> _events;
    std::vector<ClipBinding> _bindings;
    std::uint64_t _revision = NextAnimationRevision();
};

}  // namespace platform
