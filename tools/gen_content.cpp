// Writes the game's generated content: the six sound clips and the run's sounds (SoundGen.h) under Audio/,
// the skin sprite sheet TexturePacker/Skin/skin (.png and .json), the meshes of MeshGen.h and the UI icon
// sheet of IconGen.h. Everything is computed from fixed formulas, fixed random seeds and the installed icon
// font, so every run writes the same bytes; each written file is decoded again through the engine's own
// readers before the program reports success.
//
// Usage: gen_content [content-dir]   (default: the build's content directory)
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "IconGen.h"
#include "MeshGen.h"
#include "SoundGen.h"
#include "render/Texture.h"
#include "sound/AudioClip.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// ---------------------------------------------------------------------------------------------
// Sound

using Samples = std::vector<double>;

/// Small deterministic noise source (xorshift32), independent of the standard library's engines.
class Noise {
public:
    explicit Noise(uint32_t seed) : _s(seed ? seed : 1u) {}
    /// Uniform in -1..1.
    double Next() {
        _s ^= _s << 13;
        _s ^= _s >> 17;
        _s ^= _s << 5;
        return double(_s) / 2147483648.0 - 1.0;
    }

private:
    uint32_t _s;
};

Samples Silence(double seconds) { return Samples(std::size_t(std::lround(seconds * kRate)), 0.0); }

double Time(std::size_t i) { return double(i) / kRate; }

/// Raised-cosine ramps at both ends, so a clip starts and stops at zero without a click.
void Fade(Samples& s, double inSeconds, double outSeconds) {
    const std::size_t in = std::size_t(inSeconds * kRate), out = std::size_t(outSeconds * kRate);
    for (std::size_t i = 0; i < in && i < s.size(); ++i)
        s[i] *= 0.5 - 0.5 * std::cos(kPi * double(i) / double(in));
    for (std::size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * double(i) / double(out));
}

/// Scales the clip so its largest magnitude is `peak`.
void Normalise(Samples& s, double peak) {
    double m = 0;
    for (double v : s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (double& v : s) v *= peak / m;
}

/// Band-passed noise whose centre glides exponentially from f0 to f1 Hz: a paper swish.
Samples Swish(double seconds, double f0, double f1, uint32_t seed, double envelopeSkew) {
    Samples s = Silence(seconds);
    Noise noise(seed);
    double low = 0, band = 0;
    const double damping = 0.7;  // 1/Q of the state-variable filter
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double u = double(i) / double(s.size());
        const double fc = f0 * std::pow(f1 / f0, u);
        const double f = 2.0 * std::sin(kPi * fc / kRate);
        const double high = noise.Next() - low - damping * band;
        band += f * high;
        low += f * band;
        // Skewed hump: the loudest point leans towards the start (skew < 1) or the end (skew > 1).
        const double env = std::pow(std::sin(kPi * std::pow(u, envelopeSkew)), 2.0);
        s[i] = band * env;
    }
    return s;
}

Samples CardOut() {
    // Rising swish: a quick flick that trails off as the card leaves.
    Samples s = Swish(0.25, 700.0, 5200.0, 0x5EED0001u, 0.6);
    Normalise(s, 0.8);
    Fade(s, 0.004, 0.02);
    return s;
}

Samples CardBack() {
    // Falling swish that builds up as the card comes back, ending in a soft tap as it lands.
    Samples s = Swish(0.25, 5200.0, 700.0, 0x5EED0002u, 1.6);
    Normalise(s, 0.7);
    const double tapAt = 0.2;
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = Time(i) - tapAt;
        if (t < 0) continue;
        phase += 2 * kPi * (180.0 + 120.0 * std::exp(-t / 0.01)) / kRate;
        s[i] += 0.35 * std::sin(phase) * std::exp(-t / 0.012) * std::min(1.0, t / 0.001);
    }
    Normalise(s, 0.8);
    Fade(s, 0.004, 0.01);
    return s;
}

Samples Button() {
    // A short blip: a sine dropping from 1600 to 1100 Hz under a fast decay, with a tick of noise.
    Samples s = Silence(0.08);
    Noise noise(0x5EED0003u);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = Time(i);
        phase += 2 * kPi * (1100.0 + 500.0 * std::exp(-t / 0.01)) / kRate;
        const double tick = t < 0.003 ? noise.Next() * (1.0 - t / 0.003) * 0.3 : 0.0;
        s[i] = std::sin(phase) * std::exp(-t / 0.02) + tick;
    }
    Normalise(s, 0.8);
    Fade(s, 0.001, 0.01);
    return s;
}

/// A bright tone with a few harmonics, struck at `at` seconds, decaying with time constant `decay`.
void AddNote(Samples& s, double at, double hz, double gain, double decay, double vibrato) {
    static const double kPartials[][2] = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.2}, {4.0, 0.08}};
    double phase = 0;
    for (std::size_t i = std::size_t(at * kRate); i < s.size(); ++i) {
        const double t = Time(i) - at;
        const double f = hz * (1.0 + vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.15));
        phase += 2 * kPi * f / kRate;
        double v = 0;
        for (const auto& p : kPartials)
            v += p[1] * std::sin(p[0] * phase) * std::exp(-t * (p[0] - 1.0) * 3.0);
        s[i] += gain * v * std::exp(-t / decay) * std::min(1.0, t / 0.005);
    }
}

Samples Pass() {
    // Fanfare: C5 E5 G5 arpeggio up to a held C6 that rings over the chord.
    Samples s = Silence(1.2);
    AddNote(s, 0.00, 523.25, 0.55, 0.35, 0.0);
    AddNote(s, 0.12, 659.26, 0.55, 0.35, 0.0);
    AddNote(s, 0.24, 783.99, 0.55, 0.40, 0.0);
    AddNote(s, 0.36, 1046.50, 0.75, 0.45, 0.004);
    Normalise(s, 0.8);
    Fade(s, 0.003, 0.15);
    return s;
}

/// A bell-like strike: slightly inharmonic partials that die out faster the higher they are.
void AddBell(Samples& s, double at, double hz, double gain) {
    static const double kPartials[][3] = {
        {1.0, 1.0, 0.16}, {2.0, 0.4, 0.08}, {2.76, 0.25, 0.05}, {5.4, 0.1, 0.02}};
    for (std::size_t i = std::size_t(at * kRate); i < s.size(); ++i) {
        const double t = Time(i) - at;
        double v = 0;
        for (const auto& p : kPartials) v += p[1] * std::sin(2 * kPi * hz * p[0] * t) * std::exp(-t / p[2]);
        s[i] += gain * v * std::min(1.0, t / 0.002);
    }
}

Samples Connect() {
    // Two-note chime, a fourth up: B5 then E6.
    Samples s = Silence(0.4);
    AddBell(s, 0.00, 987.77, 0.8);
    AddBell(s, 0.10, 1318.51, 0.9);
    Normalise(s, 0.8);
    Fade(s, 0.002, 0.04);
    return s;
}

Samples CartoonClick() {
    // Bouncy pop: a pitch that springs up from 350 to 1100 Hz with a little overshoot wobble.
    Samples s = Silence(0.15);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = Time(i);
        const double glide = 1.0 - std::exp(-t / 0.015) * std::cos(2 * kPi * 18.0 * t);
        phase += 2 * kPi * (350.0 + 750.0 * glide) / kRate;
        s[i] = (std::sin(phase) + 0.25 * std::sin(2 * phase)) * std::exp(-t / 0.045);
    }
    Normalise(s, 0.8);
    Fade(s, 0.002, 0.02);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Skin sheet

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double Smooth(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

double Circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }
double RoundBox(double x, double y, double cx, double cy, double hx, double hy, double r) {
    const double qx = std::abs(x - cx) - hx + r, qy = std::abs(y - cy) - hy + r;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}
double Segment(double x, double y, double ax, double ay, double bx, double by) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const double h = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - dx * h, py - dy * h);
}

/// Signed distance to the fist silhouette (negative inside), in icon units (the cell spans -1..1).
double FistShape(double x, double y) {
    double d = RoundBox(x, y, 0.0, -0.12, 0.58, 0.42, 0.26);
    for (double kx : {-0.42, -0.14, 0.14, 0.42}) d = std::min(d, Circle(x, y, kx, 0.3, 0.17));
    d = std::min(d, RoundBox(x, y, 0.0, -0.68, 0.36, 0.18, 0.06));  // cuff
    return d;
}

struct Skin {
    const char* name;
    std::function<Rgb(double x, double y)> fill;
};

struct Image {
    int width, height;
    std::vector<uint8_t> rgba;  // top row first, as PNG stores it
};

/// Draws one fist icon into the cell whose top-left pixel is (cx, cy).
void DrawFist(Image& img, int cx, int cy, int cell, const Skin& skin) {
    const double unit = cell * 0.55;  // pixels per icon unit
    const Rgb outline{0.12, 0.10, 0.16};
    const Rgb cuffColour{0.93, 0.93, 0.96};
    const int samples = 4;  // 4x4 supersampling per pixel
    for (int py = 0; py < cell; ++py)
        for (int px = 0; px < cell; ++px) {
            Rgb sum{0, 0, 0};
            double cover = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = (px + (sx + 0.5) / samples - cell / 2.0) / unit;
                    const double y =
                        (cell / 2.0 - (py + (sy + 0.5) / samples)) / unit - 0.2;  // centres the icon
                    const double d = FistShape(x, y);
                    if (d > 0) continue;
                    Rgb c;
                    if (d > -0.07) {
                        c = outline;
                    } else if (RoundBox(x, y, 0.0, -0.68, 0.36, 0.18, 0.06) < 0 && y < -0.52) {
                        c = cuffColour;
                    } else {
                        c = skin.fill(x, y);
                        c = Scale(c, 0.82 + 0.22 * Clamp01((y + 0.6) / 1.1));  // lit from above
                        const double glow = 1.0 - Smooth(0.0, 0.22, std::hypot(x + 0.3, y - 0.36));
                        c = Mix(c, {1, 1, 1}, 0.35 * glow);
                        // Finger gaps and the thumb's edge.
                        bool line = false;
                        for (double gx : {-0.28, 0.0, 0.28})
                            line = line || Segment(x, y, gx, 0.1, gx, 0.42) < 0.028;
                        const double thumb = Segment(x, y, -0.5, -0.08, 0.12, -0.26);
                        line = line || std::abs(thumb - 0.14) < 0.028;
                        if (line) c = outline;
                    }
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    cover += 1;
                }
            uint8_t* p =
                &img.rgba[(std::size_t(cy + py) * std::size_t(img.width) + std::size_t(cx + px)) * 4];
            if (cover == 0) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            // Colour averaged over the covered samples (straight alpha), alpha = coverage.
            p[0] = uint8_t(std::lround(Clamp01(sum.r / cover) * 255));
            p[1] = uint8_t(std::lround(Clamp01(sum.g / cover) * 255));
            p[2] = uint8_t(std::lround(Clamp01(sum.b / cover) * 255));
            p[3] = uint8_t(std::lround(cover / (samples * samples) * 255));
        }
}

std::vector<Skin> Skins() {
    auto plain = [](Rgb c) { return [c](double, double) { return c; }; };
    return {
        {"Skin_Blue", plain({0.24, 0.47, 0.90})},
        {"Skin_Purple", plain({0.59, 0.31, 0.82})},
        {"Skin_Yellow", plain({0.96, 0.78, 0.16})},
        {"Texture_Skin_2",  // diagonal red and orange stripes
         [](double x, double y) {
             const double s = std::sin((x + y) * 9.0);
             return Mix(Rgb{0.90, 0.22, 0.18}, Rgb{1.0, 0.58, 0.15}, Smooth(-0.25, 0.25, s));
         }},
        {"Texture_Skin_3",  // light dots on teal
         [](double x, double y) {
             const double gx = x * 3.2 - std::floor(x * 3.2) - 0.5, gy = y * 3.2 - std::floor(y * 3.2) - 0.5;
             return Mix(Rgb{0.10, 0.60, 0.55}, Rgb{0.75, 0.97, 0.80},
                        1.0 - Smooth(0.16, 0.22, std::hypot(gx, gy)));
         }},
        {"Texture_Skinl_1",  // pink and white checks
         [](double x, double y) {
             const bool odd = (int(std::floor(x * 3.0)) + int(std::floor(y * 3.0))) & 1;
             return odd ? Rgb{0.98, 0.45, 0.68} : Rgb{0.99, 0.90, 0.94};
         }},
    };
}

void AppendPng(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

// ---------------------------------------------------------------------------------------------

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    std::cout << file.string() << " (" << bytes.size() << " bytes)\n";
}

void WriteSounds(const fs::path& root) {
    const struct {
        const char* name;
        Samples (*make)();
    } clips[] = {
        {"卡片移出", CardOut}, {"卡片回位", CardBack},    {"按钮", Button},
        {"通关", Pass},        {"拼图连接正确", Connect}, {"卡通点击按钮", CartoonClick},
    };
    for (const auto& c : clips) {
        const std::string bytes = Wav16(c.make(), kRate);
        auto check = platform::AudioClip::FromWav(bytes, c.name);
        if (check->samples() == 0 || check->channels() != 1)
            throw std::runtime_error("bad clip " + std::string(c.name));
        WriteFile(root / "Audio" / (std::string(c.name) + ".wav"), bytes);
    }
}

void WriteSkinSheet(const fs::path& root) {
    const int cell = 128, columns = 3;
    const std::vector<Skin> skins = Skins();
    const int rows = int((skins.size() + columns - 1) / columns);
    Image img{cell * columns, cell * rows, {}};
    img.rgba.assign(std::size_t(img.width) * std::size_t(img.height) * 4, 0);
    std::string json = "{\"sprites\": [\n";
    for (std::size_t i = 0; i < skins.size(); ++i) {
        const int col = int(i) % columns, row = int(i) / columns;
        DrawFist(img, col * cell, row * cell, cell, skins[i]);
        // Sprite rectangles count rows from the bottom of the texture.
        const int x = col * cell, y = img.height - (row + 1) * cell;
        json += "  {\"name\": \"" + std::string(skins[i].name) + "\", \"rect\": [" + std::to_string(x) +
                ", " + std::to_string(y) + ", " + std::to_string(cell) + ", " + std::to_string(cell) +
                "], \"pivot\": [0.5, 0.5]}" + (i + 1 < skins.size() ? ",\n" : "\n");
    }
    json += "]}\n";
    std::string png;
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png_to_func(AppendPng, &png, img.width, img.height, 4, img.rgba.data(), img.width * 4))
        throw std::runtime_error("PNG encoding failed");
    auto check = platform::Texture::FromPng(png, "skin");
    if (check->width() != img.width || check->height() != img.height)
        throw std::runtime_error("bad skin sheet");
    const fs::path dir = root / "TexturePacker" / "Skin";
    WriteFile(dir / "skin.png", png);
    WriteFile(dir / "skin.json", json);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(FISTWAVE_CONTENT_DIR);
        WriteSounds(root);
        for (const GeneratedFile& f : GenerateSounds()) WriteFile(root / f.path, f.bytes);
        WriteSkinSheet(root);
        for (const GeneratedFile& f : GenerateMeshes()) WriteFile(root / f.path, f.bytes);
        for (const GeneratedFile& f : GenerateIcons()) WriteFile(root / f.path, f.bytes);
    } catch (const std::exception& e) {
        std::cerr << "gen_content: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
