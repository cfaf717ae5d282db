#include "gameplay/Game_MarkerLabel.h"

#include <string>

#include "gameplay/Game_Level.h"
#include "gameplay/GameplaySlots.h"
#include "render/Camera.h"
#include "render/TextMesh.h"

using namespace platform;

std::string Game_MarkerLabel::Label(int number) {
    // U+00D7 MULTIPLICATION SIGN, in UTF-8.
    return number < 0 ? std::string() : "\xC3\x97" + std::to_string(number);
}

void Game_MarkerLabel::Start() {
    const std::string who = "Game_MarkerLabel on " + name();
    TextMesh* label = text.TryGet();
    if (!label) {
        GameplaySlots::Missing(who, "text");
        return;
    }
    const int number = Game_Level::NumberOf(name());
    // Game_Level reports a name without a number already; the label then stays blank rather than
    // showing a multiplier the swarm's marker table does not have.
    label->SetText(Label(number));
}

void Game_MarkerLabel::LateUpdate() {
    TextMesh* label = text.TryGet();
    const Camera* camera = Camera::main();
    // Without either there is nothing to turn: Start has reported a missing label, and a scene
    // without a main camera draws nothing.
    if (!label || !camera) return;
    label->transform().SetRotation(camera->transform().rotation());
}

void Game_MarkerLabel::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("text", text);
}
