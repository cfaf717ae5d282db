/*
 * Builds an icon sprite sheet in memory: one PNG and the JSON that gives each sprite's rectangle
 * and pivot. GenerateIcons walks a fixed table, turns each glyph name into a code point through
 * IconCodepoint, asks the font for that glyph, and copies its coverage into a shared RGBA buffer
 * while adding the matching JSON entry. A disc then takes the cell after the last icon. The PNG is
 * encoded into a string and decoded again as a check before both texts are returned under their
 * paths.
 */
#include "IconGen.h"

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "render/Texture.h"

namespace {

/// One icon of the sheet: its sprite name and the font glyph drawn for it.
struct Icon {
    const char* sprite;
    // A name to look up in the code point list, not a character or a glyph index.
    const char* glyph;
};

// The order fixes each icon's cell: four columns, rows from the top of the texture.
constexpr Icon kIcons[] = {
    {"settings", "settings"},      {"sound_on", "volume_up"}, {"sound_off", "volume_off"},
    {"vibration_on", "vibration"}, {"vibration_off", "mobile_off"},
    {"restart", "refresh"},        {"next", "skip_next"},     {"replay", "movie"},
};
constexpr int kCell = 128;      // pixels per icon cell
// A glyph that fills the em square leaves (128 - 112) / 2 = 8 pixels free on each side of its
// cell.
constexpr int kEm = 112;        // the font's em square in pixels (Material glyphs fill it)
constexpr int kColumns = 4;

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Output callback for the PNG encoder; context is the std::string being filled. It appends, so the
// result is right however many pieces arrive.
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

}  // namespace

unsigned IconCodepoint(const std::string& list, const std::string& glyph) {
    // The quotes and colon make the match exact: a search for "replay" does not stop at a longer
    // name that starts the same way.
    const std::string key = "\"" + glyph + "\":";
    for (std::size_t at = list.find(key); at != std::string::npos; at = list.find(key, at + 1)) {
        // A whole entry only: the quote opens the line's name (after spaces or tabs).
        std::size_t start = at;
        while (start > 0 && (list[start - 1] == ' ' || list[start - 1] == '\t')) --start;
        if (start > 0 && list[start - 1] != '\n') continue;
        std::size_t p = at + key.size();
        while (p < list.size() && (list[p] == ' ' || list[p] == '\t')) ++p;
        // Reads hexadecimal up to the first other character: "e050," goes 14, 224, 3589, 57424.
        // The limit of six digits keeps the value within 0xFFFFFF, so it cannot overflow.
        unsigned value = 0;
        int digits = 0;
        for (; p < list.size() && digits < 6; ++p, ++digits) {
            const char c = list[p];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) break;
            value = value * 16 + unsigned(d);
        }
        // An entry without digits or with value 0 does not end the search, since 0 is the answer
        // for a name not found.
        if (digits > 0 && value > 0) return value;
    }
    return 0;
}

std::vector<GeneratedFile> GenerateIcons(const std::string& fontFile, const std::string& codepointsFile) {
    const std::string ttf = ReadFile(fontFile);
    const std::string list = ReadFile(codepointsFile);
    const auto* data = reinterpret_cast<const unsigned char*>(ttf.data());
    // The font info keeps pointing into ttf, so that string must stay alive and unchanged while
    // glyphs are drawn.
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, data, stbtt_GetFontOffsetForIndex(data, 0)))
        throw std::runtime_error(fontFile + " is not a font stb_truetype reads");
    const float scale = stbtt_ScaleForMappingEmToPixels(&font, float(kEm));

    // With 8 icons, (8 + 4) / 4 gives 3 rows and a 512 by 384 texture; 8 / 4 would leave the disc
    // no row.
    constexpr int count = int(std::size(kIcons));
    // One cell more than the icons: the disc.
    const int width = kCell * kColumns, height = kCell * ((count + kColumns) / kColumns);
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4, 0);
    std::string json = "{\"sprites\": [\n";
    for (int i = 0; i < count; ++i) {
        const Icon& icon = kIcons[i];
        const unsigned cp = IconCodepoint(list, icon.glyph);
        if (cp == 0) throw std::runtime_error(codepointsFile + " names no glyph '" + icon.glyph + "'");
        const int glyph = stbtt_FindGlyphIndex(&font, int(cp));
        if (glyph == 0) throw std::runtime_error(fontFile + " has no glyph for '" + icon.glyph + "'");
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // Also keeps left and top inside the cell, so the pixel loop cannot write into a neighbour
        // or past the buffer.
        if (gw <= 0 || gh <= 0 || gw > kCell || gh > kCell)
            throw std::runtime_error("glyph '" + std::string(icon.glyph) + "' does not fit a cell");
        std::vector<unsigned char> alpha(std::size_t(gw) * std::size_t(gh), 0);
        stbtt_MakeGlyphBitmap(&font, alpha.data(), gw, gh, gw, scale, scale, glyph);
        // Centred in its cell; the image's rows run from the top.
        const int col = i % kColumns, row = i / kColumns;
        // A 100 by 80 glyph for icon 5 (column 1, row 1) starts at left 128 + 14 = 142, top 128 +
        // 24 = 152.
        const int left = col * kCell + (kCell - gw) / 2, top = row * kCell + (kCell - gh) / 2;
        int drawn = 0;
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
                const unsigned char a = alpha[std::size_t(y) * std::size_t(gw) + std::size_t(x)];
                std::uint8_t* px = &rgba[(std::size_t(top + y) * std::size_t(width) + std::size_t(left + x)) * 4];
                px[0] = px[1] = px[2] = 255;
                px[3] = a;
                drawn += a > 127;
            }
        // Needs at least 819 of the cell's 16384 pixels to be more than half covered.
        if (drawn < kCell * kCell / 20) throw std::runtime_error("glyph '" + std::string(icon.glyph) + "' is blank");
        // Sprite rectangles count rows from the bottom of the texture.
        const int sx = col * kCell, sy = height - (row + 1) * kCell;
        // The last icon gets no comma because the disc's entry brings its own.
        json += "  {\"name\": \"" + std::string(icon.sprite) + "\", \"rect\": [" + std::to_string(sx) + ", " +
                std::to_string(sy) + ", " + std::to_string(kCell) + ", " + std::to_string(kCell) +
                "], \"pivot\": [0.5, 0.5]}" + (i + 1 < count ? ",\n" : "");
    }
    // A disc behind the round buttons, anti-aliased over one pixel, in the next free cell.
    {
        const int col = count % kColumns, row = count / kColumns;
        const double c = kCell / 2.0, r = kCell / 2.0 - 2.0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
                // The radius is 62, measured to pixel centres: distance 61.5 gives 1, 62 gives 0.5
                // and 62.5 gives 0.
                const double a = std::clamp(r - d + 0.5, 0.0, 1.0);
                std::uint8_t* px =
                    &rgba[(std::size_t(row * kCell + y) * std::size_t(width) + std::size_t(col * kCell + x)) * 4];
                px[0] = px[1] = px[2] = 255;
                px[3] = std::uint8_t(std::lround(a * 255));
            }
        json += ",\n  {\"name\": \"round\", \"rect\": [" + std::to_string(col * kCell) + ", " +
                std::to_string(height - (row + 1) * kCell) + ", " + std::to_string(kCell) + ", " +
                std::to_string(kCell) + "], \"pivot\": [0.5, 0.5]}\n";
    }
    json += "]}\n";
    std::string png;
    // A global of the stb library, so it also applies to PNGs written later in the same process.
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba.data(), width * 4))
        throw std::runtime_error("PNG encoding failed");
    auto check = platform::Texture::FromPng(png, "icons");
    if (check->width() != width || check->height() != height) throw std::runtime_error("bad icon sheet");
    return {{"TexturePacker/UI/icons.png", png}, {"TexturePacker/UI/icons.json", json}};
}
