/*
 * Labels a gate with its signed number and, on the first valid touch, hands that number to the
 * swarm. isUsing is the latch: it is set on both gates of the pair before the swarm is called, so
 * later fists through either one return at once.
 */
#include "gameplay/Game_FractionalBoard.h"

#include <cstdlib>
#include <string>

#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/GameplaySlots.h"
#include "physics/Collider.h"
#include "render/TextMesh.h"

using namespace platform;

std::string Game_FractionalBoard::Label(int addNumber) {
    if (addNumber > 0) return "+" + std::to_string(addNumber);
    // Through long long so that the most negative int has an absolute value too.
    if (addNumber < 0) return "-" + std::to_string(std::llabs(static_cast<long long>(addNumber)));
    // A gate of 0 shows no text, yet it still closes the pair when used.
    return "";
}

void Game_FractionalBoard::Start() {
    TextMesh* label = text.TryGet();
    if (!label) {
        GameplaySlots::Missing("Game_FractionalBoard on " + name(), "text");
        return;
    }
    label->SetText(Label(AddNumber));
}

void Game_FractionalBoard::OnTriggerEnter(Collider& other) {
    if (isUsing) return;
    if (other.gameObject().layer() == Layers::NameToLayer("Enemy")) return;
    if (Game_FractionalBoard* pair = otherBoard.TryGet())
        pair->isUsing = true;
    else
        GameplaySlots::Missing("Game_FractionalBoard on " + name(), "otherBoard");
    // Set even when the partner or the swarm is missing, so a gate is used up by its first touch
    // in those cases too.
    isUsing = true;
    Game_Feedback::GateUsed(*this);
    if (Game_FistCreate* swarm = GameplaySlots::Swarm("Game_FractionalBoard on " + name()))
        swarm->Create(AddNumber);
}

void Game_FractionalBoard::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("AddNumber", AddNumber);
    v("text", text);
    v("otherBoard", otherBoard);
    v("isUsing", isUsing);
}
