#pragma once
// A numbered gate; gates stand in pairs. The first fist through either gate of a pair applies the
// gate's number to the swarm (spawning or removing fists) and closes both gates, so the player
// gets exactly one of the two choices. Anything on the "Enemy" layer passes without effect.
#include <string>

#include "core/FieldAttributes.h"
#include "scene/Engine.h"

namespace platform {
class TextMesh;  // declared only: its header clashes with platform/ui/Text.h (both define TextAnchor)
}

class Game_FractionalBoard : public platform::Behaviour {
public:
    /// Fists to add (positive) or remove (negative).
    int AddNumber = 0;
    static inline const InspectorShow AddNumber_Show{"添加或减少数量"};
    /// The gate's label.
    platform::Ref<platform::TextMesh> text;
    /// The other gate of the pair.
    platform::Ref<Game_FractionalBoard> otherBoard;
    /// The pair has been used.
    bool isUsing = false;

    /// The label of a gate of `addNumber`: "+10", "-5", or "" for 0.
    static std::string Label(int addNumber);

    /// Writes Label(AddNumber) to `text`.
    void Start() override;
    /// The first non-enemy collider closes the pair and calls the swarm's Create(AddNumber).
    void OnTriggerEnter(platform::Collider& other) override;
    /// AddNumber, text, otherBoard, isUsing.
    void Fields(platform::FieldVisitor& v) override;
};
