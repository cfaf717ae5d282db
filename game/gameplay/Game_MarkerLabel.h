#pragma once
// The caption of a finish-line marker: writes "×N" to the marker's label, N being the number the
// marker registers under (the digit that ends its name, as Game_Level reads it), so the player can
// read which multiplier each tile gives, and turns the label to face the main camera every frame so
// it reads the same through the finale's camera move. The label is plain text: no collider, no
// random draw, nothing the run depends on.
#include <string>

#include "scene/Engine.h"

namespace platform {
class TextMesh;  // declared only: the label's header is the .cpp's business
}

class Game_MarkerLabel : public platform::Behaviour {
public:
    /// Runs after the camera's tweens and follow, so the label faces this frame's camera.
    static constexpr int kExecutionOrder = 900;

    /// The label showing the marker's number.
    platform::Ref<platform::TextMesh> text;

    /// The caption of marker `number`: "×3"; "" for a marker without a number (below 0).
    static std::string Label(int number);

    /// Writes Label(Game_Level::NumberOf(name())) to `text`; logs an error without `text`.
    void Start() override;
    /// Turns `text` to the main camera's rotation (the label's plane parallel to the screen).
    void LateUpdate() override;
    /// text.
    void Fields(platform::FieldVisitor& v) override;
};
