/*
 * Builds the state graph that an animator plays and looks things up in it. FromJson turns a parsed
 * data file into a controller through the same AddState, AddTransition and Own calls that code can
 * use directly, adding the checks on names and member types that those calls do not make. States
 * must exist before the transitions that use them, because transitions hold state indices rather
 * than names. AddState and AddTransition end by taking a new revision, which tells animators that
 * what they learnt about the controller is out of date.
 */
#include "animation/AnimatorController.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

#include "base/Json.h"

namespace platform {
namespace {

// Must not return: FromJson reads the member it has just tested straight after the test, relying
// on the throw to stop it.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

}  // namespace

// The index is the position in the list, so the first state gets 0, the initial default. Names are
// not compared here; FromJson rejects duplicates itself.
int AnimatorController::AddState(std::string name, AnimationClip* clip, float speed) {
    _states.push_back({std::move(name), Ref<AnimationClip>(clip), speed});
    _revision = NextAnimationRevision();
    return static_cast<int>(_states.size()) - 1;
}

// All checks come before the push, so a throw leaves the transitions and the revision as they
// were. The lower bound for `from` is kAnyState (-1), while `to` must be a real state.
void AnimatorController::AddTransition(int from, int to, std::string trigger, float exitTime) {
    const int n = static_cast<int>(_states.size());
    if (to < 0 || to >= n || from < AnimatorTransition::kAnyState || from >= n)
        throw std::invalid_argument("transition between unknown states");
    // Negative, NaN and infinite values all count as no exit time and are stored as -1. With a
    // trigger, infinity gives a transition that waits for the trigger alone; without one it throws
    // below.
    const bool hasExit = exitTime >= 0 && std::isfinite(exitTime);
    if (trigger.empty() && !hasExit)
        throw std::invalid_argument("a transition needs a trigger or an exit time");
    if (from == AnimatorTransition::kAnyState && trigger.empty())
        throw std::invalid_argument("a transition from \"Any\" needs a trigger");
    _transitions.push_back({from, to, std::move(trigger), hasExit ? exitTime : -1.0f});
    _revision = NextAnimationRevision();
}

int AnimatorController::FindState(std::string_view name) const {
    for (std::size_t i = 0; i < _states.size(); ++i)
        if (_states[i].name == name) return static_cast<int>(i);
    return -1;
}

// An empty name matches any transition that has no trigger.
bool AnimatorController::UsesTrigger(std::string_view trigger) const {
    for (const AnimatorTransition& t : _transitions)
        if (t.trigger == trigger) return true;
    return false;
}

// The returned pointer stays valid as more clips are added, since growing the list moves the
// unique_ptrs and not the clips.
AnimationClip* AnimatorController::Own(std::unique_ptr<AnimationClip> clip) {
    _owned.push_back(std::move(clip));
    return _owned.back().get();
}

std::unique_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("controller", "must be an object");
    auto ctl = std::make_unique<AnimatorController>();
    // The order of tests matters: operator[] on a const json object requires the key to exist.
    if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
        Bad("states", "must be a list of at least one state");
    const auto& states = j["states"];
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::string where = "states[" + std::to_string(i) + "]";
        const auto& s = states[i];
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
            Bad(where, "a state is an object with a \"name\"");
        std::string name = s["name"].get<std::string>();
        // Default and transitions refer to states by name, so a duplicate would leave the later
        // state unreachable from the file.
        if (ctl->FindState(name) >= 0) Bad(where, "a second state named '" + name + "'");
        float speed = 1;
        if (s.contains("speed")) {
            try {
                speed = FromJsonValue<float>(s["speed"]);
            } catch (const JsonError& e) {
                Bad(where + ".speed", e.what());
            }
        }
        AnimationClip* clip = nullptr;
        if (s.contains("clip") && s["clip"].is_string()) {
            const std::string path = s["clip"].get<std::string>();
            clip = Resources::Load<AnimationClip>(path);
            if (!clip) Bad(where + ".clip", "no animation clip '" + path + "'");
        } else if (s.contains("clip") && s["clip"].is_object()) {
            try {
                clip = ctl->Own(AnimationClip::FromJson(s["clip"]));
            } catch (const std::exception& e) {
                Bad(where + ".clip", e.what());
            }
            // Has to come before AddState below, which moves `name` away.
            clip->SetName(name);
        } else if (s.contains("clip") && !s["clip"].is_null()) {
            Bad(where + ".clip", "must be a clip path or an inline clip");
        }
        ctl->AddState(std::move(name), clip, speed);
    }
    if (j.contains("default")) {
        if (!j["default"].is_string()) Bad("default", "must name a state");
        const int d = ctl->FindState(j["default"].get<std::string>());
        if (d < 0) Bad("default", "no state named '" + j["default"].get<std::string>() + "'");
        ctl->SetDefaultState(d);
    }
    if (j.contains("transitions")) {
        const auto& list = j["transitions"];
        if (!list.is_array()) Bad("transitions", "must be a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = "transitions[" + std::to_string(i) + "]";
            const auto& t = list[i];
            if (!t.is_object()) Bad(where, "must be an object");
            auto stateOf = [&](const char* key, bool anyAllowed) {
                if (!t.contains(key) || !t[key].is_string()) Bad(where + "." + key, "must name a state");
                const std::string name = t[key].get<std::string>();
                // As a source, "Any" wins over a state of that name; as a target it is looked up
                // like any other name.
                if (anyAllowed && name == "Any") return AnimatorTransition::kAnyState;
                const int index = ctl->FindState(name);
                if (index < 0) Bad(where + "." + key, "no state named '" + name + "'");
                return index;
            };
            const int from = stateOf("from", true);
            const int to = stateOf("to", false);
            std::string trigger;
            float exitTime = -1;
            if (t.contains("trigger")) {
                if (!t["trigger"].is_string()) Bad(where + ".trigger", "must be text");
                trigger = t["trigger"].get<std::string>();
            }
            if (t.contains("exitTime")) {
                try {
                    exitTime = FromJsonValue<float>(t["exitTime"]);
                } catch (const JsonError& e) {
                    Bad(where + ".exitTime", e.what());
                }
                // Rejected here because AddTransition would quietly take a negative value as no
                // exit time.
                if (exitTime < 0) Bad(where + ".exitTime", "must be a number of 0 or more");
            }
            try {
                ctl->AddTransition(from, to, std::move(trigger), exitTime);
            } catch (const std::invalid_argument& e) {
                // Both indices are valid by now, so this reports a missing condition, for example
                // "Any" with only an exitTime, under a prefix such as transitions[2].
                Bad(where, e.what());
            }
        }
    }
    return ctl;
}

}  // namespace platform
