// Writes a table of number texts made by base/NumberText: every layout of a large set of float and
// double values, and what reading texts back gives. The web test builds it natively and for wasm
// and requires the same bytes; the native unit tests check the native table against <charconv>.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/NumberText.h"

using platform::FloatForm;
using platform::FloatText;

namespace {

/// errc's numbers differ between C libraries (ERANGE is 34 in glibc, 68 in musl): print a name.
const char* Name(std::errc ec) {
    if (ec == std::errc()) return "ok";
    return ec == std::errc::result_out_of_range ? "range" : "invalid";
}

template <class F, class Bits>
Bits ToBits(F f) {
    Bits b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

template <class F, class Bits>
F FromBits(Bits b) {
    F f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

template <class F, class Bits>
void Values(std::mt19937_64& rng, int count) {
    using L = std::numeric_limits<F>;
    std::vector<F> values = {F(0),    F(1),        F(0.1),   F(0.0166667), F(1e15),
                             F(1e16), F(16777216), L::max(), L::min(),     L::denorm_min()};
    for (int e = L::min_exponent - L::digits; e < L::max_exponent; ++e) {
        const F p = std::ldexp(F(1), e);
        values.insert(values.end(), {p, std::nextafter(p, F(0)), std::nextafter(p, L::infinity())});
    }
    for (int i = 0; i < count; ++i) {
        const F f = FromBits<F, Bits>(static_cast<Bits>(rng()));
        if (std::isfinite(f)) values.push_back(f);
    }
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<F>(static_cast<double>(rng() % 2000000) / 1000 - 1000));
    for (F v : values) {
        const std::string text = FloatText(v);
        F back = F(-7);
        const auto r = platform::ReadFloat(text, back);
        std::printf("%" PRIx64 " %s %s %s %zu %s %" PRIx64 "\n",
                    static_cast<std::uint64_t>(ToBits<F, Bits>(v)), text.c_str(),
                    FloatText(v, FloatForm::Fixed).c_str(), FloatText(v, FloatForm::Scientific).c_str(),
                    r.length, Name(r.ec), static_cast<std::uint64_t>(ToBits<F, Bits>(back)));
    }
}

}  // namespace

int main() {
    std::mt19937_64 rng(16);
    Values<double, std::uint64_t>(rng, 20000);
    Values<float, std::uint32_t>(rng, 20000);
    for (int i = 0; i < 2000; ++i) {
        const double v = static_cast<double>(static_cast<std::int64_t>(rng() % 200000000) - 100000000) / 128;
        std::printf("%s %s %s\n", platform::FixedText(v, 0).c_str(), platform::FixedText(v, 2).c_str(),
                    platform::FixedText(v, 7).c_str());
    }
    for (const char* t : {"1e400", "1e-400", "1e-50", "8e-46", "4e-324", "2e-324", "+1", ".5", "5.", "1e",
                          "1e+", "0x10", "inf", "-Infinity", "nan(x)", "-nan", "3.4028236e38", "1,5", ""}) {
        double d = -7;
        float f = -7;
        const auto rd = platform::ReadFloat(t, d);
        const auto rf = platform::ReadFloat(t, f);
        std::printf("'%s' %zu %s %s %zu %s %s\n", t, rd.length, Name(rd.ec), FloatText(d).c_str(), rf.length,
                    Name(rf.ec), FloatText(f).c_str());
    }
}
