#pragma once
// The sample stores of a replay: one timeline per kind of value, each a group of channel curves
// keyed together (SampleCurves: the engine curve's rules, see there). Every timeline is created
// empty and owns its curves.
#include <cstddef>

#include "math/Color.h"
#include "math/Quaternion.h"
#include "math/Vector.h"
#include "replay/SampleCurves.h"

namespace platform {
class Transform;
}

namespace Replay {

/// A 3-component vector: channels x, y, z.
class TimelinedVector3 {
public:
    /// Adds one key per component at `time` (seconds); a time already sampled is skipped.
    void Add(platform::Vector3 v, float time);
    /// The three channels evaluated at `_time` (zeros without samples).
    platform::Vector3 Get(float _time) const;

    /// The channels x, y, z.
    const SampleCurves<3>& curves() const { return _curves; }
    /// Bytes of samples held.
    std::size_t Bytes() const { return _curves.Bytes(); }

private:
    SampleCurves<3> _curves;
};

/// A rotation, component by component: channels x, y, z, w.
class TimelinedQuaternion {
public:
    /// Adds one key per component (x, y, z, w) at `time`.
    void Add(platform::Quaternion v, float time);
    /// The quaternion of the four evaluated components, not normalised (between samples it is
    /// not of unit length; all four components are 0 without samples).
    platform::Quaternion Get(float _time) const;

    /// The channels x, y, z, w.
    const SampleCurves<4>& curves() const { return _curves; }
    std::size_t Bytes() const { return _curves.Bytes(); }

private:
    SampleCurves<4> _curves;
};

/// A colour's red, green and blue: channels x, y, z; alpha is not stored.
class TimelinedColor {
public:
    /// Adds keys for red, green and blue at `time`; alpha is dropped.
    void Add(platform::Color v, float time);
    /// The colour of the three evaluated components, with alpha 1.
    platform::Color Get(float _time) const;

    /// The channels x (red), y (green), z (blue).
    const SampleCurves<3>& curves() const { return _curves; }
    std::size_t Bytes() const { return _curves.Bytes(); }

private:
    SampleCurves<3> _curves;
};

/// A scene object's own active flag: channel display, 1 for on and 0 for off.
class TimelinedDisplay {
public:
    /// Adds the key 1 when `tr`'s scene object is itself switched on (its own flag, whatever its
    /// parents are), else 0.
    void Add(const platform::Transform& tr, float time);
    /// Adds the key 1 for `shown`, else 0 (our addition: a flag known without its object, such as
    /// "not there yet" for an object that joins a recording late).
    void Add(bool shown, float time);
    /// True when the curve evaluated at `_time` is greater than 0 (false without samples).
    bool Get(float _time) const;

    /// The channel display.
    const SampleCurves<1>& curves() const { return _curves; }
    std::size_t Bytes() const { return _curves.Bytes(); }

private:
    SampleCurves<1> _curves;
};

}  // namespace Replay
