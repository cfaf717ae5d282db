#include "SoundGen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "sound/AudioClip.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
/// Effects: short, bright, 22.05 kHz keeps the clicks crisp at half the bytes of 44.1 kHz.
constexpr int kEffectRate = 22050;
/// Music and the two stings: soft synth parts with little above 7 kHz; 16 kHz keeps them small for the web.
constexpr int kMusicRate = 16000;
/// Markers during the boss's slide, one clip per marker number.
constexpr int kMarkers = 8;

/// Mono samples in -1..1 at a rate.
struct Wave {
    int rate = kEffectRate;
    std::vector<double> s;

    Wave(int r, double seconds) : rate(r), s(std::size_t(std::lround(seconds * r)), 0.0) {}
    double T(std::size_t i) const { return double(i) / rate; }
};

/// Small deterministic noise source (xorshift32).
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

double Semitones(double base, double steps) { return base * std::pow(2.0, steps / 12.0); }

/// Raised-cosine ramps at both ends, so a one-shot starts and stops at zero without a click.
void Fade(Wave& w, double inSeconds, double outSeconds) {
    const std::size_t in = std::size_t(inSeconds * w.rate), out = std::size_t(outSeconds * w.rate);
    for (std::size_t i = 0; i < in && i < w.s.size(); ++i)
        w.s[i] *= 0.5 - 0.5 * std::cos(kPi * double(i) / double(in));
    for (std::size_t i = 0; i < out && i < w.s.size(); ++i)
        w.s[w.s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * double(i) / double(out));
}

/// Scales the wave so its largest magnitude is `peak`.
void Normalise(Wave& w, double peak) {
    double m = 0;
    for (double v : w.s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (double& v : w.s) v *= peak / m;
}

/// A tone shape: the value at phase `p` (radians).
using Shape = std::function<double(double p)>;

double Sine(double p) { return std::sin(p); }
/// A few odd harmonics: a soft square, hollow like a chip tune without its harshness.
double SoftSquare(double p) { return std::sin(p) + std::sin(3 * p) / 3 + std::sin(5 * p) / 5 * 0.6; }
/// Six harmonics of a sawtooth: a brassy buzz.
double Buzz(double p) {
    double v = 0;
    for (int k = 1; k <= 6; ++k) v += std::sin(k * p) / k;
    return v;
}
double Triangle(double p) { return 2.0 / kPi * std::asin(std::sin(p)); }

/// One note added into `w` from `start` seconds on: `shape` at `freq` Hz (gliding to `freqEnd`
/// exponentially over the note) under an attack and an exponential decay of `decay` seconds, cut
/// with a short release at `length`. With `wrap` the part past the end continues at the start, so
/// a loop's tails ring into its beginning.
struct Note {
    double start = 0, length = 0.2, freq = 440, freqEnd = 0, gain = 1, attack = 0.004, decay = 0.15;
    double vibrato = 0;  ///< depth in semitones, at 5.5 Hz
};

void AddNote(Wave& w, const Note& n, const Shape& shape, bool wrap = false) {
    const std::size_t first = std::size_t(std::lround(n.start * w.rate));
    const std::size_t count = std::size_t(std::lround((n.length + 0.03) * w.rate));
    const double end = n.freqEnd > 0 ? n.freqEnd : n.freq;
    double phase = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = double(k) / w.rate;
        const double u = std::min(1.0, t / n.length);
        double f = n.freq * std::pow(end / n.freq, u);
        if (n.vibrato > 0)
            f = Semitones(f, n.vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.15));
        phase += 2 * kPi * f / w.rate;
        double env = (t < n.attack ? t / n.attack : 1.0) * std::exp(-t / n.decay);
        if (t > n.length) env *= std::max(0.0, 1.0 - (t - n.length) / 0.03);  // release
        std::size_t i = first + k;
        if (i >= w.s.size()) {
            if (!wrap) break;
            i %= w.s.size();
        }
        w.s[i] += n.gain * env * shape(phase);
    }
}

/// A burst of noise through a one-pole low-pass at `cutoff` Hz, decaying over `decay` seconds.
void AddNoise(Wave& w, double start, double length, double gain, double decay, double cutoff, uint32_t seed,
              bool wrap = false) {
    Noise noise(seed);
    const double a = 1.0 - std::exp(-2 * kPi * cutoff / w.rate);
    double low = 0;
    const std::size_t first = std::size_t(std::lround(start * w.rate));
    const std::size_t count = std::size_t(std::lround(length * w.rate));
    for (std::size_t k = 0; k < count; ++k) {
        const double t = double(k) / w.rate;
        low += a * (noise.Next() - low);
        std::size_t i = first + k;
        if (i >= w.s.size()) {
            if (!wrap) break;
            i %= w.s.size();
        }
        const double tail = std::min(1.0, double(count - k) / (0.004 * w.rate));
        w.s[i] += gain * low * std::exp(-t / decay) * tail;
    }
}

/// High-passed noise (the difference of two samples): a hi-hat tick.
void AddTick(Wave& w, double start, double gain, uint32_t seed, bool wrap) {
    Noise noise(seed);
    double prev = 0;
    const std::size_t first = std::size_t(std::lround(start * w.rate));
    const std::size_t count = std::size_t(0.05 * w.rate);
    for (std::size_t k = 0; k < count; ++k) {
        const double v = noise.Next();
        const double t = double(k) / w.rate;
        std::size_t i = first + k;
        if (i >= w.s.size()) {
            if (!wrap) break;
            i %= w.s.size();
        }
        w.s[i] += gain * (v - prev) * 0.5 * std::exp(-t / 0.012) * std::min(1.0, double(count - k) / 40.0);
        prev = v;
    }
}

/// A kick drum: a sine falling from 140 to 45 Hz.
void AddKick(Wave& w, double start, double gain, bool wrap) {
    AddNote(w, {start, 0.22, 140, 45, gain, 0.001, 0.09}, Sine, wrap);
}

// ---- effects ------------------------------------------------------------------------------------

Wave GatePlus() {
    // A bright upward arpeggio (C6 E6 G6 C7) with a sparkle of octaves: more fists.
    Wave w(kEffectRate, 0.42);
    const double notes[] = {0, 4, 7, 12};
    for (int i = 0; i < 4; ++i) {
        const double f = Semitones(1046.5, notes[i]);
        AddNote(w, {0.045 * i, 0.22, f, 0, 1.0, 0.002, 0.09}, Sine);
        AddNote(w, {0.045 * i, 0.22, 2 * f, 0, 0.25, 0.002, 0.05}, Sine);
    }
    Normalise(w, 0.55);
    Fade(w, 0.001, 0.04);
    return w;
}

Wave GateMinus() {
    // A hollow tone sagging down a fifth, twice: fists lost.
    Wave w(kEffectRate, 0.42);
    AddNote(w, {0.0, 0.16, 392, 330, 1.0, 0.004, 0.12}, SoftSquare);
    AddNote(w, {0.15, 0.24, 294, 196, 1.0, 0.004, 0.16}, SoftSquare);
    Normalise(w, 0.5);
    Fade(w, 0.002, 0.05);
    return w;
}

Wave Hit() {
    // A short punch: a falling thump under a bright click. Many play at once, so it is quiet.
    Wave w(kEffectRate, 0.12);
    AddNote(w, {0, 0.1, 180, 70, 1.0, 0.001, 0.035}, Sine);
    AddNoise(w, 0, 0.03, 0.9, 0.008, 3500, 0x417u);
    // Three at once (the game's limit) over the music stay below full scale.
    Normalise(w, 0.24);
    Fade(w, 0.0005, 0.02);
    return w;
}

Wave EnemyFall() {
    // A falling whistle and a thud as the enemy lands.
    Wave w(kEffectRate, 0.55);
    AddNote(w, {0, 0.34, 900, 160, 0.55, 0.01, 0.4}, Triangle);
    AddNote(w, {0.32, 0.2, 110, 40, 1.0, 0.001, 0.07}, Sine);
    AddNoise(w, 0.32, 0.12, 0.6, 0.03, 900, 0xFA11u);
    Normalise(w, 0.45);
    Fade(w, 0.002, 0.04);
    return w;
}

Wave BossHit() {
    // A heavy impact: a deep boom, a crash of noise and a metallic ring.
    Wave w(kEffectRate, 0.7);
    AddNote(w, {0, 0.5, 95, 38, 1.0, 0.001, 0.18}, Sine);
    AddNoise(w, 0, 0.5, 0.8, 0.09, 2200, 0xB055u);
    AddNote(w, {0, 0.6, 311, 0, 0.18, 0.002, 0.25},
            [](double p) { return std::sin(p) * std::sin(2.76 * p); });
    Normalise(w, 0.8);
    Fade(w, 0.001, 0.08);
    return w;
}

Wave Marker(int number) {
    // A bell ping a scale step higher for every marker the boss passes (C6 major scale).
    static const double steps[kMarkers] = {0, 2, 4, 5, 7, 9, 11, 12};
    const double f = Semitones(1046.5, steps[std::clamp(number, 1, kMarkers) - 1]);
    Wave w(kEffectRate, 0.26);
    AddNote(w, {0, 0.24, f, 0, 1.0, 0.001, 0.1},
            [](double p) { return std::sin(p + 0.9 * std::sin(3.5 * p)); });  // a little FM: bell
    AddNote(w, {0, 0.24, f, 0, 0.6, 0.001, 0.07}, Sine);
    Normalise(w, 0.5);
    Fade(w, 0.0005, 0.04);
    return w;
}

Wave Win() {
    // A fanfare: C E G rising, then the C major chord held with a shimmer.
    Wave w(kMusicRate, 1.5);
    const double run[] = {0, 4, 7};
    for (int i = 0; i < 3; ++i)
        AddNote(w, {0.11 * i, 0.14, Semitones(523.25, run[i]), 0, 0.8, 0.004, 0.2}, Buzz);
    for (double st : {0.0, 4.0, 7.0, 12.0})
        AddNote(w, {0.34, 1.05, Semitones(523.25, st), 0, 0.55, 0.01, 0.6, 0.12}, Buzz);
    for (int i = 0; i < 6; ++i)
        AddNote(w, {0.34 + 0.08 * i, 0.12, Semitones(2093.0, run[i % 3]), 0, 0.22, 0.001, 0.06}, Sine);
    Normalise(w, 0.7);
    Fade(w, 0.002, 0.12);
    return w;
}

Wave Fail() {
    // A sad slide down four steps, the last one wobbling.
    Wave w(kMusicRate, 1.3);
    const double steps[] = {0, -1, -2};
    for (int i = 0; i < 3; ++i)
        AddNote(w, {0.26 * i, 0.24, Semitones(392, steps[i]), 0, 0.9, 0.01, 0.5}, Buzz);
    AddNote(w, {0.78, 0.5, Semitones(392, -3), Semitones(392, -4), 0.9, 0.01, 0.6, 0.35}, Buzz);
    Normalise(w, 0.6);
    Fade(w, 0.004, 0.12);
    return w;
}

// ---- music loops --------------------------------------------------------------------------------

/// Chord roots and the chord's notes (semitones from the root) for one loop.
struct Chord {
    double root;  ///< Hz of the bass note
    int third;    ///< 3 minor, 4 major
};

Wave MenuLoop() {
    // Calm: 100 beats a minute, eight beats, C Am F G, a soft pad, a plucked arpeggio, a bass note.
    const double beat = 0.6;
    Wave w(kMusicRate, 8 * beat);
    const Chord chords[] = {{130.81, 4}, {110.0, 3}, {87.31, 4}, {98.0, 4}};
    for (int c = 0; c < 4; ++c) {
        const double t0 = c * 2 * beat;
        const Chord& ch = chords[c];
        AddNote(w, {t0, 2 * beat - 0.05, ch.root, 0, 0.5, 0.02, 0.9}, Triangle, true);
        for (double st : {12.0, 12.0 + ch.third, 19.0})
            AddNote(w, {t0, 2 * beat - 0.02, Semitones(ch.root, st), 0, 0.16, 0.25, 2.0}, Triangle, true);
        const double arp[] = {24, 24.0 + ch.third, 31, 36};
        for (int k = 0; k < 4; ++k)
            AddNote(w, {t0 + k * beat / 2, beat / 2, Semitones(ch.root, arp[k]), 0, 0.22, 0.002, 0.18}, Sine,
                    true);
    }
    Normalise(w, 0.26);
    return w;
}

Wave RunLoop() {
    // Driving: 150 beats a minute, eight beats, Am F C G, kick on the beat, ticks between, a
    // bouncing bass and a short lead hook.
    const double beat = 0.4;
    Wave w(kMusicRate, 8 * beat);
    const Chord chords[] = {{110.0, 3}, {87.31, 4}, {130.81, 4}, {98.0, 4}};
    for (int b = 0; b < 8; ++b) {
        AddKick(w, b * beat, 1.0, true);
        AddTick(w, b * beat + beat / 2, 0.5, 0x7100u + uint32_t(b), true);
    }
    for (int c = 0; c < 4; ++c) {
        const double t0 = c * 2 * beat;
        const Chord& ch = chords[c];
        for (int k = 0; k < 4; ++k) {
            const double st = (k % 2) ? 12 : 0;
            AddNote(
                w,
                {t0 + k * beat / 2, beat / 2 - 0.03, Semitones(ch.root / 2, st + 12), 0, 0.45, 0.003, 0.16},
                SoftSquare, true);
        }
        const double hook[] = {24, 24.0 + ch.third, 31};
        for (int k = 0; k < 3; ++k)
            AddNote(w, {t0 + k * beat / 3 * 2, beat / 3, Semitones(ch.root, hook[k]), 0, 0.16, 0.002, 0.1},
                    Buzz, true);
    }
    Normalise(w, 0.26);
    return w;
}

// ---- files --------------------------------------------------------------------------------------

/// The largest step between neighbouring samples inside the wave, and across its end to its start.
void Steps(const platform::AudioClip& clip, float& inside, float& join) {
    const std::vector<float>& d = clip.data();
    inside = 0;
    for (std::size_t i = 1; i < d.size(); ++i) inside = std::max(inside, std::abs(d[i] - d[i - 1]));
    join = d.empty() ? 0 : std::abs(d.front() - d.back());
}

}  // namespace

std::string Wav16(const std::vector<double>& samples, uint32_t rate) {
    const auto put16 = [](std::string& out, uint32_t v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    const auto put32 = [&](std::string& out, uint32_t v) {
        put16(out, v & 0xffff);
        put16(out, v >> 16);
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out;
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (double v : samples) {
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put16(out, uint32_t(uint16_t(int16_t(q))));
    }
    return out;
}

std::vector<GeneratedFile> GenerateSounds() {
    struct Made {
        std::string name;
        Wave wave;
        bool loop;
    };
    std::vector<Made> made;
    made.push_back({"SFX_GatePlus", GatePlus(), false});
    made.push_back({"SFX_GateMinus", GateMinus(), false});
    made.push_back({"SFX_Hit", Hit(), false});
    made.push_back({"SFX_EnemyFall", EnemyFall(), false});
    made.push_back({"SFX_BossHit", BossHit(), false});
    for (int m = 1; m <= kMarkers; ++m) made.push_back({"SFX_Marker" + std::to_string(m), Marker(m), false});
    made.push_back({"SFX_Win", Win(), false});
    made.push_back({"SFX_Fail", Fail(), false});
    made.push_back({"BGM_Menu", MenuLoop(), true});
    made.push_back({"BGM_Run", RunLoop(), true});

    std::vector<GeneratedFile> files;
    for (const Made& m : made) {
        std::string bytes = Wav16(m.wave.s, uint32_t(m.wave.rate));
        auto check = platform::AudioClip::FromWav(bytes, m.name);
        if (check->samples() != int(m.wave.s.size()) || check->channels() != 1)
            throw std::runtime_error("bad clip " + m.name);
        if (m.loop) {
            // A seamless loop: the step from the last sample back to the first is no larger than
            // the steps the music makes anyway.
            float inside = 0, join = 0;
            Steps(*check, inside, join);
            if (join > inside) throw std::runtime_error("the loop " + m.name + " jumps at its end");
        }
        files.push_back({"Audio/" + m.name + ".wav", std::move(bytes)});
    }
    return files;
}
