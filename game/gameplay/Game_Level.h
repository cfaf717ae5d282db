#pragma once
// A finish-line marker. It registers in the swarm's marker table under the digit that ends its
// name ("Level_3" is marker 3), shows white, and lights up in its own colours while the boss
// (an object on the "Enemy" layer whose name contains "Boos") rests on it.
#include <string>

#include "math/Color.h"
#include "render/Material.h"
#include "scene/Engine.h"

class Game_Level : public platform::Behaviour {
public:
    /// The marker number written as the last character of `name`, or -1 when it is not a digit.
    static int NumberOf(const std::string& name);

    /// Registers in DicLevel, remembers its colours and turns white.
    void Start() override;
    /// The boss lights the marker in its own colours.
    void OnCollisionEnter(platform::Collision& collision) override;
    /// Any contact ending turns the marker white again.
    void OnCollisionExit(platform::Collision& collision) override;

private:
    void Paint(platform::Color main, platform::Color shadow);

    platform::Color _color;
    platform::Color _Shadow;
    platform::Ref<platform::Material> _material;
};
