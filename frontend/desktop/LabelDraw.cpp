// Glyph runs, 3D labels and particles (the world-space part of the sprite batch).
#include <cmath>
#include <cstdint>

#include "desktop/DrawLists.h"
#include "render/Camera.h"
#include "render/ParticleSystem.h"
#include "render/TextMesh.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

namespace frontend {
namespace {

using platform::Color32;
using platform::Matrix4x4;
using platform::Vector3;

/// Font size of a label that leaves it at 0, as the engine's default font has.
constexpr int kDefaultLabelFontSize = 16;
/// World units per em of a label at character size 1, per point of font size.
constexpr float kLabelUnitsPerPoint = 0.1f;

// A layer outside 0 to 31 has no bit in the mask, so it is never culled; the range test also keeps
// the shift valid.
bool Culled(const platform::Camera& camera, const platform::Component& c) {
    const int layer = c.gameObject().layer();
    return layer >= 0 && layer < 32 && !(camera.cullingMask() & (1 << layer));
}

/// A well-mixed 32-bit hash, for stable per-particle directions.
uint32_t Mix(uint64_t x) {
    // The shifts fold high bits into low ones and the multiplications carry low bits upwards, so
    // consecutive particle numbers give unrelated results.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

}  // namespace

// Lays glyphs out from x along the baseline in the plane z = 0 and sends each corner through
// toTarget. The result is the distance advanced before that transform, in the units of size.
float AppendTextLine(SpriteBatch& batch, const DrawTextures& tex, std::string_view line, float size, float x,
                     float baseline, Color32 color, const Matrix4x4& toTarget) {
    const FontAtlas& font = *tex.font;
    const float k = size / FontAtlas::kBakePixels;
    batch.SetTexture(tex.fontTexture);
    const float start = x;
    // The loop has no step of its own: NextCodePoint moves i past the character it reads.
    for (std::size_t i = 0; i < line.size();) {
        const char32_t cp = FontAtlas::NextCodePoint(line, i);
        if (cp == '\n') break;
        const FontAtlas::Glyph* g = font.Find(cp);
        // A character the font lacks takes no room: neither a quad nor an advance.
        if (!g) continue;
        // A glyph without area, such as a space, adds no quad but still moves x on.
        if (g->x1 > g->x0 && g->y1 > g->y0) {
            const float x0 = x + g->x0 * k, x1 = x + g->x1 * k;
            const float y0 = baseline + g->y0 * k, y1 = baseline + g->y1 * k;
            const Vector3 p[4] = {
                toTarget.MultiplyPoint3x4({x0, y0, 0}), toTarget.MultiplyPoint3x4({x0, y1, 0}),
                toTarget.MultiplyPoint3x4({x1, y1, 0}), toTarget.MultiplyPoint3x4({x1, y0, 0})};
            batch.AddQuad({{p[0].x, p[0].y, p[0].z, g->u0, g->v0, color},
                           {p[1].x, p[1].y, p[1].z, g->u0, g->v1, color},
                           {p[2].x, p[2].y, p[2].z, g->u1, g->v1, color},
                           {p[3].x, p[3].y, p[3].z, g->u1, g->v0, color}});
        }
        x += g->advance * k;
    }
    return x - start;
}

// A font size of 0 at character size 1 gives 16 * 0.1 * 1 = 1.6 world units.
float LabelLineHeight(int fontSize, float characterSize) {
    return float(fontSize > 0 ? fontSize : kDefaultLabelFontSize) * kLabelUnitsPerPoint * characterSize;
}

// Goes over each text twice: first to measure the whole block, since anchor and alignment depend
// on its widest line, then to place the lines from the top down.
void AppendTextMeshes(SpriteBatch& batch, const DrawTextures& tex, const platform::Camera& camera) {
    const FontAtlas& font = *tex.font;
    for (const platform::TextMesh* t : platform::TextMesh::All()) {
        if (t->text().empty() || Culled(camera, *t)) continue;
        const std::string_view text = t->text();
        const float em = LabelLineHeight(t->fontSize(), t->characterSize());
        const float k = em / FontAtlas::kBakePixels;
        const float lh = em * t->lineSpacing();
        // The block: widest line and line count, for the anchor.
        float width = 0;
        int lines = 0;
        // The test is <= so that an empty last line counts: for "a\n" s runs 0, 2, 3 and lines
        // ends at 2. The placing loop below must split the same way.
        for (std::size_t s = 0; s <= text.size(); ++lines) {
            const std::size_t e = std::min(text.find('\n', s), text.size());
            width = std::max(width, font.MeasureLine(text.substr(s, e - s)) * k);
            s = e + 1;
        }
        // The anchor's value is read as row * 3 + column: 5 gives column 2 and row 1, so the block
        // ends at the origin horizontally and is centred on it vertically.
        const int a = static_cast<int>(t->anchor());
        const int col = a % 3, row = a / 3;
        const float left = col == 0 ? 0 : col == 1 ? -width / 2 : -width;
        const float height = lh * float(lines);
        float top = row == 0 ? 0 : row == 1 ? height / 2 : height;
        const Matrix4x4 toWorld = t->transform().localToWorldMatrix();
        const Color32 color(t->color());
        for (std::size_t s = 0; s <= text.size();) {
            const std::size_t e = std::min(text.find('\n', s), text.size());
            const std::string_view line = text.substr(s, e - s);
            const float w = font.MeasureLine(line) * k;
            const int align = static_cast<int>(t->alignment());
            const float x = align == 0 ? left : align == 1 ? left + (width - w) / 2 : left + width - w;
            // Spacing beyond the em is split evenly above and below the line: em 1.6 with line
            // spacing 1.5 gives lh 2.4 and moves the text down by 0.4.
            const float baseline = top - (lh - em) / 2 - font.ascent() * k;
            AppendTextLine(batch, tex, line, em, x, baseline, color, toWorld);
            top -= lh;
            s = e + 1;
        }
    }
}

void AppendParticles(SpriteBatch& batch, const DrawTextures& tex, const platform::Camera& camera) {
    // Quads are spanned by the camera's own right and up axes, so every particle faces the view.
    const Vector3 right = camera.transform().right(), up = camera.transform().up();
    for (const platform::ParticleSystem* ps : platform::ParticleSystem::All()) {
        const auto& ages = ps->particleAges();
        if (ages.empty() || Culled(camera, *ps)) continue;
        batch.SetTexture(tex.particle);
        const Vector3 origin = ps->transform().position();
        const platform::Quaternion rot = ps->transform().rotation();
        // A lifetime of 0 or less would break the division by life below, so 1 stands in.
        const float life = ps->startLifetime() > 0 ? ps->startLifetime() : 1;
        const float half = ps->startSize() * 0.5f;
        const platform::Color tint = ps->startColor();
        // Running number of the first particle in the list. With 100 emitted and 30 alive it is
        // 70; when the front one goes, first rises by 1 as the others' indices drop by 1, so first
        // + i, and with it the direction, stays the same.
        const uint64_t first = ps->emittedCount() - ages.size();
        // Keeps systems in different slots from sharing directions when their particle numbers
        // match.
        const uint64_t seed = uint64_t(ps->SlotIndex()) << 40;
        for (std::size_t i = 0; i < ages.size(); ++i) {
            // A direction in a 25 degree cone around the system's forward axis, fixed per particle.
            const uint32_t h = Mix(seed + first + i);
            const float u = float(h & 0xFFFF) / 65535.0f, v = float(h >> 16) / 65535.0f;
            const float cosMax = std::cos(25.0f * platform::Mathf::Deg2Rad);
            // Picking the cosine evenly between 1 and cosMax spreads directions evenly over the
            // cone's cap rather than crowding its axis. The max keeps rounding from giving sqrt a
            // negative value.
            const float cz = 1 - u * (1 - cosMax), sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
            const float phi = v * 6.2831853f;
            const Vector3 dir = rot * Vector3{sz * std::cos(phi), sz * std::sin(phi), cz};
            // Positions follow from age alone, so particles already in flight move along with a
            // system that moves or turns.
            const Vector3 c = origin + dir * (ps->startSpeed() * ages[i]);
            const float f = ages[i] / life;
            // Fades slowly at first: half way through its life a particle keeps 1 - 0.25 = 0.75 of
            // its alpha, at the end none.
            const Color32 col(tint.WithAlpha(tint.a * (1 - f * f)));
            const Vector3 r = right * half, q = up * half;
            const Vector3 p0 = c - r - q, p1 = c - r + q, p2 = c + r + q, p3 = c + r - q;
            batch.AddQuad({{p0.x, p0.y, p0.z, 0, 0, col},
                           {p1.x, p1.y, p1.z, 0, 1, col},
                           {p2.x, p2.y, p2.z, 1, 1, col},
                           {p3.x, p3.y, p3.z, 1, 0, col}});
        }
    }
}

}  // namespace frontend
