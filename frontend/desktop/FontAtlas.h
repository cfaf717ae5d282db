#pragma once
// The glyph atlas of the UI and the 3D labels: DejaVu Sans baked once with stb_truetype into one
// RGBA image (white, coverage in alpha), with the metrics to lay out lines of UTF-8 text.
//
// Units: the atlas is baked at kBakePixels per em-height (ascent - descent); a layout at size `s`
// scales everything by s / kBakePixels. Coordinates are y up, the pen on the baseline.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

class FontAtlas {
public:
    /// Pixel height (ascent - descent) the glyphs are baked at.
    static constexpr float kBakePixels = 64;

    /// One baked glyph: its quad relative to the pen (bake pixels, y up) and its atlas coordinates.
    struct Glyph {
        float x0, y0, x1, y1;
        float u0, v0, u1, v1;
        float advance;
    };

    /// Bakes the font file at `ttfPath`; throws std::runtime_error when it cannot be read or baked.
    explicit FontAtlas(const std::string& ttfPath);
    /// An atlas without glyphs (a blank 1 x 1 image): text draws as nothing.
    FontAtlas();
    /// $FISTWAVE_FONT when set, else DejaVu Sans from the Debian font package.
    static std::string DefaultFontPath();

    int width() const { return _width; }
    int height() const { return _height; }
    /// RGBA8 atlas pixels; row 0 is texture coordinate v = 0.
    const std::vector<uint8_t>& pixels() const { return _pixels; }

    /// The glyph of a code point; the '?' glyph for one the atlas lacks (nullptr only for controls).
    const Glyph* Find(char32_t codePoint) const;
    /// Baseline to the top of the tallest glyph, and to the bottom (negative), in bake pixels.
    float ascent() const { return _ascent; }
    float descent() const { return _descent; }
    /// Width of one line of UTF-8 text (up to a '\n') in bake pixels.
    float MeasureLine(std::string_view utf8) const;

    /// Decodes one UTF-8 code point at `i` and advances it; malformed bytes give U+FFFD.
    static char32_t NextCodePoint(std::string_view s, std::size_t& i);

private:
    int _width = 0, _height = 0;
    std::vector<uint8_t> _pixels;
    float _ascent = 0, _descent = 0;
    struct Range {
        char32_t first;
        std::size_t count, offset;
    };
    std::vector<Range> _ranges;
    std::vector<Glyph> _glyphs;
    const Glyph* _fallback = nullptr;
};

}  // namespace frontend
