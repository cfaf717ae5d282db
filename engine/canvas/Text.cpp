/*
 * Splits a UTF-8 string into lines and estimates their widths to place them in the element's rect.
 * Lines, preferredWidth and preferredHeight share SplitLines, and the widths come from
 * MeasureLine, which decodes code points and adds up Advance. Results are recomputed on each call.
 * The mesh stays empty; Lines supplies the text and box of each line instead.
 */
#include "canvas/Text.h"

#include <algorithm>

namespace platform {
namespace {

/// Decodes one UTF-8 sequence at `i` and moves past it; a malformed byte reads as U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    // The caller must ensure that i is inside the string.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // further bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = b0 & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it is decoded afresh as the start of the next
        // sequence.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::vector<std::string_view> SplitLines(std::string_view s) {
    std::vector<std::string_view> out;
    // Empty text has no lines, but a trailing newline adds an empty one: "a\n" gives two. The
    // views point into s, which must outlive them.
    if (s.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

Text::Text() { SetColor({50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1}); }

void Text::SetText(std::string t) {
    if (t == _text) return;
    _text = std::move(t);
    SetVerticesDirty();
}

void Text::SetFont(std::string f) {
    _font = std::move(f);
    SetVerticesDirty();
}

void Text::SetFontSize(int s) {
    _fontSize = s;
    SetVerticesDirty();
}

void Text::SetAlignment(TextAnchor a) {
    _alignment = a;
    SetVerticesDirty();
}

void Text::SetLineSpacing(float s) {
    _lineSpacing = s;
    SetVerticesDirty();
}

// An estimate that ignores the font: at size 20 a wide character takes 20 units and any other 11.
float Text::Advance(char32_t c, float fontSize) { return IsWide(c) ? fontSize : fontSize * 0.55f; }

float Text::MeasureLine(std::string_view s, float fontSize) {
    float w = 0;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = NextCodePoint(s, i);
        if (c == '\n') break;
        w += Advance(c, fontSize);
    }
    return w;
}

float Text::preferredWidth() const {
    float w = 0;
    for (auto line : SplitLines(_text)) w = std::max(w, MeasureLine(line, float(_fontSize)));
    return w;
}

float Text::preferredHeight() const {
    return float(SplitLines(_text).size()) * float(_fontSize) * _lineSpacing;
}

std::vector<TextLine> Text::Lines() const {
    std::vector<TextLine> out;
    const Rect r = rectTransform().rect();
    const auto lines = SplitLines(_text);
    const float lh = float(_fontSize) * _lineSpacing;
    const float total = lh * float(lines.size());
    const int a = static_cast<int>(_alignment);
    const int col = a % 3, row = a / 3;  // row 0 is the top
    // Upper edge of the whole block, with y pointing up. Two lines of height 20 centred on 0 start
    // at 20.
    float top = row == 0 ? r.yMax() : row == 1 ? r.center().y + total / 2 : r.yMin() + total;
    for (auto line : lines) {
        const float w = MeasureLine(line, float(_fontSize));
        const float x = col == 0 ? r.xMin() : col == 1 ? r.center().x - w / 2 : r.xMax() - w;
        // Lowered before use because the box is given by its bottom edge: the two lines above land
        // at 0 and -20.
        top -= lh;
        out.push_back({std::string(line), Rect(x, top, w, lh)});
    }
    return out;
}

// Overridden to emit nothing, since the base would fill the rect with a solid quad.
void Text::OnPopulateMesh(VertexHelper&) {}

void Text::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("text", _text);
    v("font", _font);
    v("fontSize", _fontSize);
    v("alignment", _alignment);
    v("lineSpacing", _lineSpacing);
}

}  // namespace platform
