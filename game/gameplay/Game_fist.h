#pragma once
// Marks one fist of the swarm and gives it an id that stays unique for the whole application (the
// counter is never reset by a scene load, so ids keep growing across runs; the first fist gets 1).
#include "scene/Engine.h"

class Game_fist : public platform::Behaviour {
public:
    /// The fist's id, handed out at creation.
    int id() const { return _id; }
    /// The fist's own scene object: what is destroyed when the fist is removed.
    platform::Ref<platform::SceneObject> Target;

    /// Takes the next id and points Target at the own scene object.
    void Awake() override;
    /// Target.
    void Fields(platform::FieldVisitor& v) override;

private:
    static inline int Index = 0;
    int _id = 0;
    friend struct Game_fistReset;
};
