// The UI canvases and the immediate-mode labels (the screen-space part of the sprite batch).
#include "canvas/Graphic.h"
#include "canvas/Text.h"
#include "canvas/UILayout.h"
#include "desktop/DrawLists.h"
#include "render/Gui.h"
#include "render/Texture.h"

namespace frontend {
namespace {

using platform::Color;
using platform::Color32;

/// Font size of an immediate-mode label whose style leaves it at 0, in pixels.
constexpr int kDefaultGuiFontSize = 14;

// The product is taken in floating point and converted back once. An opaque colour with a tint
// alpha of 0.5 and an item alpha of 0.5 ends up a quarter opaque.
Color32 Tinted(Color32 c, Color tint, float alpha) {
    const Color f = Color(c) * tint;
    return Color32(f.WithAlpha(f.a * alpha));
}

void AppendText(SpriteBatch& batch, const DrawTextures& tex, const platform::Text& text,
                const platform::UIDrawItem& item) {
    if (text.text().empty()) return;
    const FontAtlas& font = *tex.font;
    const float size = float(text.fontSize());
    const float k = size / FontAtlas::kBakePixels;
    const Color32 color = Tinted(Color32(text.color()), text.rendererColor(), item.alpha);
    if (color.a == 0) return;
    // Only the column of the alignment matters here, 0 for left, 1 for centre and 2 for right: a
    // value of 4 gives 4 % 3 = 1, centred.
    const int col = static_cast<int>(text.alignment()) % 3;
    for (const platform::TextLine& line : text.Lines()) {
        // The line box comes from the engine's own metric; the glyphs keep the font's widths,
        // aligned in the box as the text asks.
        const float w = font.MeasureLine(line.text) * k;
        const platform::Rect& b = line.box;
        const float x = col == 0 ? b.xMin() : col == 1 ? b.center().x - w / 2 : b.xMax() - w;
        // Centres the span from descent to ascent on the box. With ascent 12, descent -4 and k = 1
        // the baseline lies 4 below the centre, and the glyphs reach 8 to either side.
        const float baseline = b.center().y - (font.ascent() + font.descent()) / 2 * k;
        AppendTextLine(batch, tex, line.text, size, x, baseline, color, item.localToScreen);
    }
}

}  // namespace

void AppendCanvases(SpriteBatch& batch, const DrawTextures& tex) {
    for (const platform::UIDrawItem& item : platform::UILayout::DrawList()) {
        // Skipped items add nothing to the batch; the rest are appended in draw-list order, so
        // later ones land over earlier ones.
        if (!item.onScreen || item.alpha <= 0) continue;
        const platform::Graphic* g = item.graphic.TryGet();
        if (!g) continue;
        if (const auto* text = dynamic_cast<const platform::Text*>(g)) {
            AppendText(batch, tex, *text, item);
            continue;
        }
        const platform::UIMesh& mesh = g->mesh();
        if (mesh.indices.empty()) continue;
        const platform::Texture* t = g->mainTexture();
        batch.SetTexture(t ? tex.cache->Get(*t, tex.white) : tex.white);
        const Color tint = g->rendererColor();
        const platform::Matrix4x4& m = item.localToScreen;
        SpriteVertex sv;
        uint32_t base = 0;
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            const platform::UIVertex& v = mesh.vertices[i];
            const platform::Vector3 p = m.MultiplyPoint3x4(v.position);
            // The position is already in screen space, as the item's matrix was applied above;
            // that lets graphics with different transforms share one batch.
            sv = {p.x, p.y, 0, v.uv0.x, v.uv0.y, Tinted(v.color, tint, item.alpha)};
            const uint32_t at = batch.AddVertices(&sv, 1);
            if (i == 0) base = at;
        }
        // Mesh indices count from the mesh's own first vertex, so they are shifted by where that
        // vertex landed in the batch: with base 40, index 2 becomes 42.
        for (uint32_t i : mesh.indices)
            if (i < mesh.vertices.size()) batch.AddIndex(base + i);
    }
}

void AppendGuiLabels(SpriteBatch& batch, const DrawTextures& tex, int screenHeight) {
    const FontAtlas& font = *tex.font;
    for (const platform::GUILabel& label : platform::GUI::Labels()) {
        const float size = float(label.style.fontSize > 0 ? label.style.fontSize : kDefaultGuiFontSize);
        const float k = size / FontAtlas::kBakePixels;
        const Color32 color(label.style.textColor);
        // GUI rectangles count y down from the top; the screen counts up from the bottom.
        float top = float(screenHeight) - label.position.y;
        const std::string_view text = label.text;
        // For "a\nb" the passes start at 0 and 2, and s = 4 then ends the loop. The test is <= so
        // that a trailing newline or an empty text still gives a last, empty line; substr accepts
        // a start equal to the size.
        for (std::size_t s = 0; s <= text.size();) {
            const std::size_t e = std::min(text.find('\n', s), text.size());
            AppendTextLine(batch, tex, text.substr(s, e - s), size, label.position.x, top - font.ascent() * k,
                           color, platform::Matrix4x4::identity());
            // Lines are one font size apart, and y counts up, so the next line's top is lower by
            // that much.
            top -= size;
            s = e + 1;
        }
    }
}

}  // namespace frontend
