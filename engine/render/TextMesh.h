#pragma once
// 3D text labels placed in the world (a gate's number, a marker's caption). The label's layout
// and glyphs are the renderer's; this holds what to show and how.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "math/Color.h"
#include "render/TextAnchor.h"
#include "scene/Behaviour.h"

namespace platform {

/// How the lines of a block line up with each other.
enum class TextAlignment { Left, Center, Right };

class TextMesh : public Behaviour {
public:
    const std::string& text() const { return _text; }
    void SetText(std::string t) { _text = std::move(t); }
    /// Font size in points; 0 uses the font's own size.
    int fontSize() const { return _fontSize; }
    void SetFontSize(int s) { _fontSize = s < 0 ? 0 : s; }
    /// World units per font unit: the size of the characters in the world.
    float characterSize() const { return _characterSize; }
    void SetCharacterSize(float s) { _characterSize = s; }
    /// Factor on the font's line height.
    float lineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float s) { _lineSpacing = s; }
    TextAnchor anchor() const { return _anchor; }
    void SetAnchor(TextAnchor a) { _anchor = a; }
    TextAlignment alignment() const { return _alignment; }
    void SetAlignment(TextAlignment a) { _alignment = a; }
    /// Tint of every glyph.
    Color color() const { return _color; }
    void SetColor(Color c) { _color = c; }

    void OnEnable() override;
    void OnDisable() override;
    /// text, fontSize, characterSize, lineSpacing, anchor, alignment, color.
    void Fields(FieldVisitor& v) override;

    /// The enabled labels on active objects, in the order they were enabled (for a backend).
    static std::vector<TextMesh*> All();

private:
    std::string _text;
    int _fontSize = 0;
    float _characterSize = 1;
    float _lineSpacing = 1;
    TextAnchor _anchor = TextAnchor::UpperLeft;
    TextAlignment _alignment = TextAlignment::Left;
    Color _color = Color::white();
};

/// JSON: the enumerator's name ("MiddleCenter"); anything else throws nlohmann::json::type_error.
void to_json(nlohmann::json& j, TextAlignment a);
void from_json(const nlohmann::json& j, TextAlignment& a);

}  // namespace platform
