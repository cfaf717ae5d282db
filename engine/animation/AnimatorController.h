#pragma once
// Animator controllers: the states an animator moves between, each playing one clip, and the
// transitions between them.
//
// A transition fires when its trigger (if it has one) is set and its exit time (if it has one) is
// reached: the state's time divided by its clip's length, so 1 is the clip's end. Transitions from
// "Any" state are looked at first, then those of the current state, each group in the order given;
// a transition from "Any" needs a trigger. Firing consumes the trigger and starts the target state
// from its beginning (an "Any" transition may restart the current state).
//
// Data file (a built-in resource, e.g. "Animations/Fist.json"):
//   { "kind": "AnimatorController",
//     "default": "Idle",                    (optional; default: the first state)
//     "states": [ { "name": "Idle", "clip": "Animations/Fist_idle", "speed": 1 },
//                 { "name": "Hit",  "clip": { ...an inline clip, as in AnimationClip.h... } } ],
//     "transitions": [ { "from": "Any", "to": "Hit", "trigger": "hit" },
//                      { "from": "Hit", "to": "Idle", "exitTime": 1 } ] }
// A state's "clip" is a clip resource path, an inline clip, or absent (a state that moves nothing).
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "animation/AnimationClip.h"
#include "assets/Resources.h"

namespace platform {

struct AnimatorState {
    std::string name;
    Ref<AnimationClip> clip;  ///< may be empty
    float speed = 1;          ///< factor on the animator's own speed; negative counts as 0
};

struct AnimatorTransition {
    static constexpr int kAnyState = -1;
    int from = kAnyState;  ///< state index, or kAnyState
    int to = 0;            ///< state index
    std::string trigger;   ///< "" for none
    float exitTime = -1;   ///< normalised state time at which it may fire; negative for none
};

class AnimatorController : public Asset {
public:
    /// Counts as a change (LastAnimationRevision): animators asleep on it look again.
    ~AnimatorController() override { NextAnimationRevision(); }
    /// Adds a state playing `clip` (may be null); returns its index. The first state added is the default.
    int AddState(std::string name, AnimationClip* clip, float speed = 1);
    /// Adds a transition; throws std::invalid_argument for state indices out of range, a
    /// transition with neither trigger nor exit time, or one from "Any" without a trigger.
    void AddTransition(int from, int to, std::string trigger, float exitTime = -1);
    void SetDefaultState(int index) {
        _default = index;
        _revision = NextAnimationRevision();
    }
    /// Changes whenever a state or transition is added or the default state set; never the same
    /// for two controllers (see AnimationClip::revision).
    std::uint64_t revision() const { return _revision; }

    const std::vector<AnimatorState>& states() const { return _states; }
    const std::vector<AnimatorTransition>& transitions() const { return _transitions; }
    /// The state the animator enters first.
    int defaultState() const { return _default; }
    /// Index of the state with that name, or -1.
    int FindState(std::string_view name) const;
    /// True when some transition waits for this trigger.
    bool UsesTrigger(std::string_view trigger) const;
    /// An owned clip (inline clips of a data file live as long as their controller).
    AnimationClip* Own(std::unique_ptr<AnimationClip> clip);

    /// Builds a controller from the data form in the file comment, loading named clips from the
    /// built-in resources; throws std::runtime_error naming the member that is wrong.
    static std::unique_ptr<AnimatorController> FromJson(const nlohmann::json& j);

private:
    std::vector<AnimatorState> _states;
    std::vector<AnimatorTransition> _transitions;
    int _default = 0;
    std::vector<std::unique_ptr<AnimationClip>> _owned;
    std::uint64_t _revision = NextAnimationRevision();
};

}  // namespace platform
