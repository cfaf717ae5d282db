#pragma once
// A text label: the string, its font, size, alignment and colour.
//
// The renderer draws the text itself from these properties and the rect (its mesh is empty: glyphs
// come from the renderer's font atlas). Lines break at '\n' only; text that does not fit is drawn
// beyond the rect. The layout helpers here use a simple font-independent metric, so the same string
// measures the same everywhere (headless runs included): a wide (CJK, full-width) character advances
// by the font size, any other character by 0.55 of it, and a line is fontSize × lineSpacing high.
#include <string>
#include <vector>

#include "canvas/EnumJson.h"
#include "canvas/Graphic.h"
#include "render/TextAnchor.h"

namespace platform {

/// One laid-out line of a Text: its characters and its box in the graphic's local space.
struct TextLine {
    std::string text;
    Rect box;
};

class Text : public Graphic {
public:
    Text();

    const std::string& text() const { return _text; }
    /// Sets the string (UTF-8); the mesh is marked dirty when it changed.
    void SetText(std::string t);
    /// Font name ("" for the renderer's default font).
    const std::string& font() const { return _font; }
    void SetFont(std::string f);
    /// Size in canvas units (a line's height at line spacing 1).
    int fontSize() const { return _fontSize; }
    void SetFontSize(int s);
    TextAnchor alignment() const { return _alignment; }
    void SetAlignment(TextAnchor a);
    /// Line height as a multiple of the font size.
    float lineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float s);

    /// Width of the widest line, in canvas units.
    float preferredWidth() const;
    /// Height of all lines, in canvas units (0 for an empty string).
    float preferredHeight() const;
    /// The lines placed in the current rect by the alignment.
    std::vector<TextLine> Lines() const;

    /// Advance of one code point at `fontSize`, by the metric above.
    static float Advance(char32_t codePoint, float fontSize);
    /// Width of a line of UTF-8 text at `fontSize` (a '\n' ends the measure).
    static float MeasureLine(std::string_view utf8, float fontSize);

    /// The Graphic fields, text, font, fontSize, alignment, lineSpacing.
    void Fields(FieldVisitor& v) override;

protected:
    /// Leaves the mesh empty: the renderer draws glyphs from the text's properties.
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::string _text;
    std::string _font;
    int _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    float _lineSpacing = 1;
};

}  // namespace platform
