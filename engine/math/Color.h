#pragma once
// Colours: Color holds linear 0..1 floats (values outside are kept), Color32 holds 0..255 bytes.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "math/Mathf.h"
#include "math/Vector.h"

namespace platform {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color yellow() { return {1.0f, 0.92156863f, 0.015686275f, 1.0f}; }
    static constexpr Color cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color grey() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static constexpr Color gray() { return grey(); }
    /// Transparent black.
    static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    /// Component by index 0..3 (r, g, b, a); throws std::out_of_range otherwise.
    float& operator[](int i) {
        switch (i) {
            case 0:
                return r;
            case 1:
                return g;
            case 2:
                return b;
            case 3:
                return a;
            default:
                throw std::out_of_range("Invalid Color index!");
        }
    }
    float operator[](int i) const { return const_cast<Color&>(*this)[i]; }

    /// Every component lerped; t clamped to [0, 1].
    static Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
    static Color LerpUnclamped(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    /// Parses "#RRGGBB" or "#RRGGBBAA" (hex digits of either case; alpha 1 when absent).
    /// Returns false and leaves `out` untouched for anything else.
    static bool TryParseHtmlString(std::string_view text, Color& out);
    /// "#RRGGBBAA" of the clamped, rounded bytes.
    std::string ToHtmlStringRGBA() const;

    /// The same colour with alpha replaced.
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    explicit operator Vector4() const { return {r, g, b, a}; }
    std::string ToString() const;
};

constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
/// Component-wise product (tinting).
constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color operator*(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
constexpr Color operator*(float d, Color x) { return x * d; }
constexpr Color operator/(Color x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
/// Exact comparison, as for the vectors.
constexpr bool operator==(Color x, Color y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
constexpr bool operator!=(Color x, Color y) { return !(x == y); }

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    /// Each component clamped to [0, 1], times 255, rounded to nearest (halves to even).
    explicit Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
    /// Each byte divided by 255.
    constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    static Color32 Lerp(Color32 x, Color32 y, float t) {
        t = Mathf::Clamp01(t);
        auto mix = [t](std::uint8_t p, std::uint8_t q) { return static_cast<std::uint8_t>(p + (q - p) * t); };
        return {mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)};
    }
    std::string ToString() const;

private:
    static std::uint8_t ToByte(float f) {
        return static_cast<std::uint8_t>(Mathf::RoundToInt(Mathf::Clamp01(f) * 255.0f));
    }
};

constexpr bool operator==(Color32 x, Color32 y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
constexpr bool operator!=(Color32 x, Color32 y) { return !(x == y); }

std::ostream& operator<<(std::ostream& os, Color c);
std::ostream& operator<<(std::ostream& os, Color32 c);

}  // namespace platform
