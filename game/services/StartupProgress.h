#pragma once
// The start-up scene's progress bar: it fills over the start-up sequence (permissions, the
// social platform, analytics; about two seconds of game time) so the first thing a player sees is
// the game's name and something moving, not a black screen.
#include "canvas/Image.h"
#include "scene/Behaviour.h"
#include "scene/Object.h"

class StartupProgress : public platform::Behaviour {
public:
    /// Length of the start-up sequence the bar spans, seconds of game time.
    float seconds = 2.0f;
    /// The filled image showing the progress (fillAmount 0 at the start, 1 at the end).
    platform::Ref<platform::Image> bar;

    /// Remembers when the sequence started and empties the bar.
    void Start() override;
    /// Fills the bar to the part of `seconds` gone since Start.
    void Update() override;
    /// seconds, bar.
    void Fields(platform::FieldVisitor& v) override;

private:
    float _startedAt = 0;
};
