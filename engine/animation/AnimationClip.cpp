/*
 * Holds an animation as float curves and timed events, converts it to and from JSON, and writes
 * its values at a given time into a transform hierarchy. Each curve drives one component of one
 * object, found by its path below the root. Curves that share a path and a part are grouped into a
 * binding, so that a whole vector or quaternion is read, changed and written back once. Bindings
 * refer to curves by index and have to be rebuilt when a curve is added. Loading goes through the
 * same SetCurve and AddEvent as edits in code, which keeps bindings and event order valid in both
 * cases.
 */
#include "animation/AnimationClip.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/Json.h"
#include "scene/Transform.h"

namespace platform {
namespace {

// Ties a channel to its JSON name and to its place in a binding: component is the index into
// ClipBinding::curve.
struct ChannelInfo {
    ClipChannel channel;
    const char* name;
    ClipBinding::Part part;
    int component;
};

// Rows must stand in the order of the ClipChannel values, since Info uses the value as the row
// index. A new channel needs its row at the matching position.
constexpr ChannelInfo kChannels[] = {
    {ClipChannel::PositionX, "position.x", ClipBinding::Part::Position, 0},
    {ClipChannel::PositionY, "position.y", ClipBinding::Part::Position, 1},
    {ClipChannel::PositionZ, "position.z", ClipBinding::Part::Position, 2},
    {ClipChannel::EulerX, "euler.x", ClipBinding::Part::Euler, 0},
    {ClipChannel::EulerY, "euler.y", ClipBinding::Part::Euler, 1},
    {ClipChannel::EulerZ, "euler.z", ClipBinding::Part::Euler, 2},
    {ClipChannel::RotationX, "rotation.x", ClipBinding::Part::Rotation, 0},
    {ClipChannel::RotationY, "rotation.y", ClipBinding::Part::Rotation, 1},
    {ClipChannel::RotationZ, "rotation.z", ClipBinding::Part::Rotation, 2},
    {ClipChannel::RotationW, "rotation.w", ClipBinding::Part::Rotation, 3},
    {ClipChannel::ScaleX, "scale.x", ClipBinding::Part::Scale, 0},
    {ClipChannel::ScaleY, "scale.y", ClipBinding::Part::Scale, 1},
    {ClipChannel::ScaleZ, "scale.z", ClipBinding::Part::Scale, 2},
};

const ChannelInfo& Info(ClipChannel c) { return kChannels[static_cast<int>(c)]; }

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

}  // namespace

// On an unknown name the result is false and out keeps its old value.
bool ParseClipChannel(std::string_view name, ClipChannel& out) {
    for (const ChannelInfo& c : kChannels)
        if (name == c.name) {
            out = c.channel;
            return true;
        }
    return false;
}

const char* ClipChannelName(ClipChannel channel) { return Info(channel).name; }

namespace {
std::uint64_t g_lastRevision = 0;
}

// Counts up before returning, so the first revision handed out is 1 and 0 can stand for the time
// before any.
std::uint64_t NextAnimationRevision() { return ++g_lastRevision; }

std::uint64_t LastAnimationRevision() { return g_lastRevision; }

// A positive stored length wins even when keys or events lie beyond it. Otherwise the clip ends at
// its latest key or event: keys up to 0.8 s and an event at 1 s give 1 s. Curves without keys are
// passed over, as they have no last key to read.
float AnimationClip::length() const {
    if (_length > 0) return _length;
    float end = 0;
    for (const ClipCurve& c : _curves)
        if (c.curve.length() > 0) end = std::max(end, c.curve.keys().back().time);
    for (const AnimationEvent& e : _events) end = std::max(end, e.time);
    return end;
}

// A path and channel pair exists at most once. Replacing its curve keeps the index, so the
// bindings stay right without a rebuild; only a new pair needs one.
void AnimationClip::SetCurve(std::string path, ClipChannel channel, AnimationCurve curve) {
    for (ClipCurve& c : _curves)
        if (c.path == path && c.channel == channel) {
            c.curve = std::move(curve);
            Touch();
            return;
        }
    _curves.push_back({std::move(path), channel, std::move(curve)});
    Rebuild();
    Touch();
}

void AnimationClip::AddEvent(AnimationEvent e) {
    // upper_bound finds the place after events of equal time, so events at the same moment keep
    // the order in which they were added.
    auto at = std::upper_bound(_events.begin(), _events.end(), e.time,
                               [](float t, const AnimationEvent& x) { return t < x.time; });
    _events.insert(at, std::move(e));
    Touch();
}

// Curves for position.x and position.z on one path, at indexes 0 and 1, become a single position
// binding with {0, -1, 1, -1}. A -1 marks a component that no curve drives.
void AnimationClip::Rebuild() {
    _bindings.clear();
    for (std::size_t i = 0; i < _curves.size(); ++i) {
        const ChannelInfo& info = Info(_curves[i].channel);
        auto it = std::find_if(_bindings.begin(), _bindings.end(), [&](const ClipBinding& b) {
            return b.path == _curves[i].path && b.part == info.part;
        });
        if (it == _bindings.end()) {
            _bindings.push_back({_curves[i].path, info.part, {-1, -1, -1, -1}});
            // push_back may move the storage, so the iterator is taken again from the new end.
            it = _bindings.end() - 1;
        }
        it->curve[info.component] = static_cast<int>(i);
    }
}

// Starts from the transform's current value and overwrites just the components that have a curve,
// so a clip with position.y alone leaves x and z as they were.
void AnimationClip::ApplyBinding(std::size_t index, Transform& t, float time) const {
    const ClipBinding& b = _bindings[index];
    auto set = [&](float& slot, int component) {
        if (b.curve[component] >= 0)
            slot = _curves[static_cast<std::size_t>(b.curve[component])].curve.Evaluate(time);
    };
    switch (b.part) {
        case ClipBinding::Part::Position: {
            Vector3 v = t.localPosition();
            set(v.x, 0), set(v.y, 1), set(v.z, 2);
            t.SetLocalPosition(v);
            break;
        }
        case ClipBinding::Part::Euler: {
            Vector3 e = t.localEulerAngles();
            set(e.x, 0), set(e.y, 1), set(e.z, 2);
            t.SetLocalEulerAngles(e);
            break;
        }
        case ClipBinding::Part::Rotation: {
            Quaternion q = t.localRotation();
            set(q.x, 0), set(q.y, 1), set(q.z, 2), set(q.w, 3);
            // The four components are evaluated separately, so the result between two unit keys is
            // generally not of unit length. Halfway along straight lines from (0, 0, 0, 1) to (0,
            // 0, 1, 0) it is (0, 0, 0.5, 0.5), about 0.71 long.
            t.SetLocalRotation(q.normalized());
            break;
        }
        case ClipBinding::Part::Scale: {
            Vector3 s = t.localScale();
            set(s.x, 0), set(s.y, 1), set(s.z, 2);
            t.SetLocalScale(s);
            break;
        }
    }
}

void AnimationClip::SampleAnimation(Transform& root, float time) const {
    for (std::size_t i = 0; i < _bindings.size(); ++i) {
        // An empty path means the root itself. A path that finds nothing is skipped, so the rest
        // of the clip still plays on a hierarchy without that object.
        Transform* t = _bindings[i].path.empty() ? &root : root.Find(_bindings[i].path);
        if (t) ApplyBinding(i, *t, time);
    }
}

// Bad input ends in a std::runtime_error whose text starts with the place, such as
// "curves[2].channel", and no clip is returned.
std::unique_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("clip", "must be an object");
    auto clip = std::make_unique<AnimationClip>();
    // The stored records' rules: a wrong kind or a number out of the field's range is an error.
    try {
        if (j.contains("length")) clip->_length = FromJsonValue<float>(j.at("length"));
    } catch (const std::exception& e) {
        Bad("length", e.what());
    }
    try {
        if (j.contains("loop")) clip->_loop = FromJsonValue<bool>(j.at("loop"));
    } catch (const std::exception& e) {
        Bad("loop", e.what());
    }
    if (j.contains("curves")) {
        const auto& list = j.at("curves");
        if (!list.is_array()) Bad("curves", "must be a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = "curves[" + std::to_string(i) + "]";
            const auto& c = list[i];
            if (!c.is_object()) Bad(where, "must be an object");
            std::string path;
            if (c.contains("path")) {
                if (!c["path"].is_string()) Bad(where + ".path", "must be text");
                path = c["path"].get<std::string>();
            }
            ClipChannel channel;
            // The tests run left to right, so the name is read only once it is known to be text.
            // Bad does not return, hence channel is set by the time it is used below.
            if (!c.contains("channel") || !c["channel"].is_string() ||
                !ParseClipChannel(c["channel"].get<std::string>(), channel))
                Bad(where + ".channel",
                    "must be one of position.x|y|z, euler.x|y|z, rotation.x|y|z|w, scale.x|y|z");
            AnimationCurve curve;
            try {
                curve = c.at("keys").get<AnimationCurve>();
            } catch (const nlohmann::json::exception& e) {
                Bad(where + ".keys", e.what());
            }
            // If the list names the same path and channel twice, the later curve replaces the
            // earlier one.
            clip->SetCurve(std::move(path), channel, std::move(curve));
        }
    }
    // Euler and rotation bindings on one object would both write its local rotation, and the later
    // would override the earlier. The check waits until all curves are in, so their order in the
    // list does not matter.
    for (const ClipBinding& b : clip->_bindings) {
        if (b.part != ClipBinding::Part::Euler) continue;
        for (const ClipBinding& o : clip->_bindings)
            if (o.part == ClipBinding::Part::Rotation && o.path == b.path)
                Bad("curves", "'" + b.path + "' is animated both by euler and by rotation channels");
    }
    if (j.contains("events")) {
        const auto& list = j.at("events");
        if (!list.is_array()) Bad("events", "must be a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = "events[" + std::to_string(i) + "]";
            const auto& e = list[i];
            AnimationEvent ev;
            try {
                if (!e.is_object()) Bad(where, "must be an object");
                ev.time = FromJsonValue<float>(e.at("time"));
                ev.functionName = FromJsonValue<std::string>(e.at("function"));
                if (e.contains("string")) ev.stringParameter = FromJsonValue<std::string>(e["string"]);
                if (e.contains("float")) ev.floatParameter = FromJsonValue<float>(e["float"]);
                if (e.contains("int")) ev.intParameter = FromJsonValue<int>(e["int"]);
            } catch (const nlohmann::json::exception& x) {
                Bad(where, x.what());
            } catch (const JsonError& x) {
                Bad(where, x.what());
            }
            if (ev.functionName.empty()) Bad(where + ".function", "must name an entry point");
            // NaN has to be kept out before AddEvent, whose search relies on times that can be
            // ordered.
            if (!std::isfinite(ev.time) || ev.time < 0) Bad(where + ".time", "must be 0 or more");
            clip->AddEvent(std::move(ev));
        }
    }
    // Without a stored length the events themselves count towards length(), so this can fail only
    // when the file gives a positive one. With a length of 1, an event at 1 passes and one at 1.2
    // is rejected.
    const float len = clip->length();
    for (std::size_t i = 0; i < clip->_events.size(); ++i)
        if (clip->_events[i].time > len)
            Bad("events", "'" + clip->_events[i].functionName + "' at " +
                              std::to_string(clip->_events[i].time) + " s lies past the clip's length of " +
                              std::to_string(len) + " s");
    return clip;
}

nlohmann::json AnimationClip::ToJson() const {
    nlohmann::json j = {{"kind", "AnimationClip"}, {"loop", _loop}};
    // Only a stored length is written. A derived one is left out so that it is worked out again
    // after loading and still follows the keys and events.
    if (_length > 0) j["length"] = _length;
    j["curves"] = nlohmann::json::array();
    for (const ClipCurve& c : _curves)
        j["curves"].push_back({{"path", c.path}, {"channel", ClipChannelName(c.channel)}, {"keys", c.curve}});
    j["events"] = nlohmann::json::array();
    // Events go out in time order, and AddEvent keeps ties in the order read, so events at the
    // same moment come back in the same sequence.
    for (const AnimationEvent& e : _events)
        j["events"].push_back({{"time", e.time},
                               {"function", e.functionName},
                               {"string", e.stringParameter},
                               {"float", e.floatParameter},
                               {"int", e.intParameter}});
    return j;
}

}  // namespace platform
