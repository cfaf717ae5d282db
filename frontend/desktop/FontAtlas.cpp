/*
 * Bakes a font file into one RGBA atlas and answers glyph lookups and line widths from it. The
 * constructor packs the code point ranges into a coverage image, then turns the packer's boxes
 * into quads and texture coordinates. MeasureLine decodes text with NextCodePoint and adds the
 * advances that Find supplies. _ranges and _glyphs share one numbering, so a code point's glyph is
 * its range's offset plus its distance from the range's start.
 */
#include "desktop/FontAtlas.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace frontend {
namespace {

/// Code points baked: printable ASCII, Latin-1, and the punctuation a caption may carry.
constexpr struct {
    // Both ends are included, so a range holds last - first + 1 glyphs. These five hold 95, 96,
    // 24, 4 and 2, which is 221 in total, with offsets 0, 95, 191, 215 and 219.
    char32_t first, last;
} kRanges[] = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x2010, 0x2027}, {0x2190, 0x2193}, {0x2605, 0x2606}};

constexpr int kAtlasWidth = 1024;
constexpr int kAtlasHeight = 1024;

}  // namespace

std::string FontAtlas::DefaultFontPath() {
    // A variable that is set but empty counts as unset.
    if (const char* p = std::getenv("FISTWAVE_FONT"); p && *p) return p;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

FontAtlas::FontAtlas(const std::string& ttfPath) {
    std::ifstream in(ttfPath, std::ios::binary);
    if (!in) throw std::runtime_error("font: cannot read " + ttfPath);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    // The empty check comes first because finding the font offset already reads the file's header.
    // The font info keeps pointing into ttf, so the bytes must stay alive until the metrics are
    // read.
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
        throw std::runtime_error("font: " + ttfPath + " is not a TrueType font");

    std::vector<unsigned char> alpha(std::size_t(kAtlasWidth) * kAtlasHeight);
    stbtt_pack_context pack;
    if (!stbtt_PackBegin(&pack, alpha.data(), kAtlasWidth, kAtlasHeight, 0, 1, nullptr))
        throw std::runtime_error("font: cannot start the atlas");
    std::vector<stbtt_packedchar> packed;
    std::size_t total = 0;
    for (const auto& r : kRanges) total += std::size_t(r.last - r.first + 1);
    // Sized in full before the loop below, since each pack range keeps a raw pointer into this
    // array.
    packed.resize(total);
    std::vector<stbtt_pack_range> ranges;
    std::size_t offset = 0;
    for (const auto& r : kRanges) {
        const std::size_t n = std::size_t(r.last - r.first + 1);
        stbtt_pack_range pr{};
        pr.font_size = kBakePixels;
        pr.first_unicode_codepoint_in_range = int(r.first);
        pr.num_chars = int(n);
        pr.chardata_for_range = packed.data() + offset;
        ranges.push_back(pr);
        _ranges.push_back({r.first, n, offset});
        offset += n;
    }
    const int ok = stbtt_PackFontRanges(&pack, ttf.data(), 0, ranges.data(), int(ranges.size()));
    // Ends the packer before the result is tested, so its working memory is freed on the throwing
    // path too.
    stbtt_PackEnd(&pack);
    if (!ok) throw std::runtime_error("font: the glyphs do not fit the atlas");

    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakePixels);
    _ascent = float(ascent) * scale;
    _descent = float(descent) * scale;

    _width = kAtlasWidth, _height = kAtlasHeight;
    _pixels.resize(alpha.size() * 4);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        _pixels[i * 4 + 0] = _pixels[i * 4 + 1] = _pixels[i * 4 + 2] = 255;
        _pixels[i * 4 + 3] = alpha[i];
    }
    _glyphs.resize(total);
    for (std::size_t i = 0; i < total; ++i) {
        const stbtt_packedchar& c = packed[i];
        // The packer measures y downwards and the atlas upwards, so the signs flip and top and
        // bottom swap: yoff -45 and yoff2 3 give y0 = -3 and y1 = 45. The v coordinates swap in
        // the same way, because row 0 is v = 0.
        _glyphs[i] = {c.xoff,
                      -c.yoff2,
                      c.xoff2,
                      -c.yoff,
                      float(c.x0) / float(_width),
                      float(c.y1) / float(_height),
                      float(c.x1) / float(_width),
                      float(c.y0) / float(_height),
                      c.xadvance};
    }
    // Needs _ranges and _glyphs filled. The pointer refers into _glyphs, which must not be resized
    // afterwards.
    _fallback = Find('?');
}

FontAtlas::FontAtlas() : _width(1), _height(1), _pixels(4, 0) {}

const FontAtlas::Glyph* FontAtlas::Find(char32_t cp) const {
    if (cp < 0x20) return nullptr;
    for (const Range& r : _ranges)
        if (cp >= r.first && cp < r.first + r.count) return &_glyphs[r.offset + (cp - r.first)];
    return _fallback;
}

char32_t FontAtlas::NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // Number of continuation bytes the lead byte announces; -1 marks a stray continuation byte,
    // which is consumed alone.
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F, leaving 3;
    // the next byte gives (3 << 6) | 0x29 = 0xE9.
    char32_t cp = b & (0x3F >> extra);
    for (; extra > 0; --extra) {
        // A byte that does not continue the sequence is left unread, so decoding resumes with it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

float FontAtlas::MeasureLine(std::string_view s) const {
    float w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = NextCodePoint(s, i);
        if (cp == '\n') break;
        if (const Glyph* g = Find(cp)) w += g->advance;
    }
    return w;
}

}  // namespace frontend
