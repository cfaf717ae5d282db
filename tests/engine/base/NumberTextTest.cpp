/*
 * Checks FloatText, FixedText and ReadFloat against std::to_chars and std::from_chars. Table
 * supplies values for the text tests, which also read the text back; CheckReadMatchesStd takes
 * text that may be malformed or out of range and compares error, length and value. The random
 * generators have constant seeds, so a failing value comes up again on the next run.
 */
#include "base/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using platform::FloatForm;
using platform::FloatText;
using platform::ReadFloat;

namespace {

template <class F>
std::string StdText(F v, FloatForm form) {
    // The longest texts are tiny doubles in fixed layout, a little over 320 characters of mostly
    // zeros, so 512 leaves room.
    char buf[512];
    std::to_chars_result r{};
    if (form == FloatForm::Shortest) r = std::to_chars(buf, buf + sizeof buf, v);
    if (form == FloatForm::Fixed) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (form == FloatForm::Scientific)
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

// Bits must be the unsigned integer as wide as F, because memcpy takes sizeof f bytes out of b.
// Copying bytes avoids the undefined behaviour of reading an integer through a float pointer.
template <class Bits, class F>
F FromBits(Bits b) {
    F f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

/// Hand-picked values (powers of two and ten, their neighbours, the ends of each range, the
/// boundaries where the layouts switch) plus random bit patterns over the whole range.
template <class F, class Bits>
std::vector<F> Table(std::size_t random) {
    using L = std::numeric_limits<F>;
    // Written as floats so that the same table serves both types.
    std::vector<F> values = {
        0.0f,  1.0f,   1.5f,        2.0f,        10.0f,    100.0f,    0.1f,       0.2f,  0.3f,    1e-4f,
        1e-5f, 1e-7f,  0.0166667f,  1.0f / 3,    2.0f / 3, 123456.0f, 1234567.0f, 1e15f, 1e16f,   9.5f,
        0.05f, 0.005f, 16777216.0f, 16777218.0f, 1e20f,    3.14159f,  -2.5f,      -0.0f, 99.995f, 0.125f};
    values.insert(values.end(), {L::min(), L::denorm_min(), L::max(), L::epsilon()});
    // The first exponent is that of the smallest subnormal: -125 - 24 = -149 for float, -1021 - 53
    // = -1074 for double. max_exponent itself is left out, since 2^128 is already infinite as a
    // float.
    for (int e = L::min_exponent - L::digits; e < L::max_exponent; ++e) {
        const F p = std::ldexp(F{1}, e);
        values.insert(values.end(), {p, std::nextafter(p, F{0}), std::nextafter(p, L::infinity())});
    }
    // Eight decades below min_exponent10 reach into the subnormals. For float that is -37 - 8 =
    // -45, and 1e-45 still rounds to the smallest subnormal, not to zero.
    for (int e = L::min_exponent10 - 8; e <= L::max_exponent10; ++e) {
        const F p = static_cast<F>(std::pow(10.0L, e));
        values.insert(values.end(), {p, std::nextafter(p, F{0}), std::nextafter(p, L::infinity())});
    }
    std::mt19937_64 rng(20261225);
    for (std::size_t i = 0; i < random; ++i) {
        const F f = FromBits<Bits, F>(static_cast<Bits>(rng()));
        // NaN never equals itself and would fail the read-back comparison even when read
        // correctly. NonFiniteAndZeroTexts covers the non-finite values.
        if (std::isfinite(f)) values.push_back(f);
    }
    // Game-sized numbers: a few decimals, as timings, scores and positions are.
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<F>(static_cast<double>(rng() % 2000000) / 1000 - 1000));
    return values;
}

template <class F, class Bits>
void CheckTextMatchesStd() {
    // The text check and the read-back check share this counter. The first ten mismatches are
    // reported in detail and later ones merely counted, so a broad failure does not flood the log.
    int mismatches = 0;
    for (F v : Table<F, Bits>(10000)) {
        for (FloatForm form : {FloatForm::Shortest, FloatForm::Fixed, FloatForm::Scientific}) {
            const std::string ours = FloatText(v, form);
            const std::string expected = StdText(v, form);
            if (ours != expected && ++mismatches <= 10)
                ADD_FAILURE() << "value " << StdText(v, FloatForm::Scientific) << " form "
                              << static_cast<int>(form) << ": " << ours << " != " << expected;
        }
        // Reading our text back gives the same value, as from_chars reads it.
        const std::string text = FloatText(v);
        F back{}, stdBack{};
        const auto r = ReadFloat(text, back);
        std::from_chars(text.data(), text.data() + text.size(), stdBack);
        // The whole text must be consumed and both readers must land on v. This comparison takes
        // -0 and 0 as equal; CheckReadMatchesStd looks at the sign.
        if ((r.ec != std::errc() || r.length != text.size() || back != v || back != stdBack) &&
            ++mismatches <= 10)
            ADD_FAILURE() << text << " read back as " << FloatText(back);
    }
    EXPECT_EQ(mismatches, 0);
}

template <class F>
void CheckReadMatchesStd(const std::string& text) {
    // Both start at -7, a value none of the texts holds, so if one reader writes its output on
    // failure and the other leaves it alone, the difference shows.
    F ours = F(-7), theirs = F(-7);
    const auto r = ReadFloat(text, ours);
    const auto s = std::from_chars(text.data(), text.data() + text.size(), theirs);
    EXPECT_EQ(r.ec, s.ec) << text;
    // ReadFloat reports a count and from_chars a pointer, so the pointer is turned into an offset.
    // For "12abc" that is 2.
    EXPECT_EQ(r.length, static_cast<std::size_t>(s.ptr - text.data())) << text;
    // signbit tells -0 from 0, which the comparison further down does not, and it also covers the
    // sign of a NaN.
    EXPECT_EQ(std::signbit(ours), std::signbit(theirs)) << text;
    if (std::isnan(theirs))
        EXPECT_TRUE(std::isnan(ours)) << text;
    else
        EXPECT_EQ(ours, theirs) << text;
}

}  // namespace

TEST(NumberText, DoubleTextMatchesStandardLibraryInEveryLayout) {
    CheckTextMatchesStd<double, std::uint64_t>();
}

TEST(NumberText, FloatTextMatchesStandardLibraryInEveryLayout) {
    CheckTextMatchesStd<float, std::uint32_t>();
}

TEST(NumberText, NonFiniteAndZeroTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {inf, -inf, nan, -nan, 0.0, -0.0})
        for (FloatForm form : {FloatForm::Shortest, FloatForm::Fixed, FloatForm::Scientific}) {
            EXPECT_EQ(FloatText(v, form), StdText(v, form));
            EXPECT_EQ(FloatText(static_cast<float>(v), form), StdText(static_cast<float>(v), form));
        }
}

TEST(NumberText, FixedTextIsExactAndCorrectlyRounded) {
    std::mt19937_64 rng(7);
    std::vector<double> values = {0.5,   1.5,      2.5, -0.5, 0.125, 1e22, 3.4028234663852886e38,
                                  1e300, -123.456, 0.0};
    // Multiples of 1/64 are exact in binary and have at most six decimals. With six the text is
    // exact; with fewer some values are true ties, like 0.125 at two decimals, which becomes 0.12.
    for (int i = 0; i < 5000; ++i) values.push_back(static_cast<double>(rng() % 100000000) / 64 - 700000);
    // Whole numbers up to nearly 2^127, which has 39 digits, far more than the 17 that identify a
    // double. The text must give the stored value's own digits.
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::round(
            std::ldexp(1.0 + static_cast<double>(rng() % 1000) / 1000, static_cast<int>(rng() % 127))));
    for (double v : values)
        for (int decimals : {0, 1, 2, 6}) {
            char buf[512];
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
            EXPECT_EQ(platform::FixedText(v, decimals), std::string(buf, r.ptr)) << v << " " << decimals;
        }
}

TEST(NumberText, ReadingMatchesStandardLibraryOnEdgesAndErrors) {
    // Besides malformed text, the list has values right beside a rounding limit. Half the smallest
    // float subnormal is about 7.006e-46, so 8e-46 rounds up to that subnormal and 7e-46 falls to
    // zero; 3e-324 and 2e-324 do the same for double. 9007199254740993 is 2^53 + 1 and 16777217 is
    // 2^24 + 1, ties in double and float that go to the even neighbour below.
    const std::vector<std::string> texts = {"0",
                                            "-0",
                                            "1",
                                            "-1.5",
                                            ".5",
                                            "5.",
                                            "1e10",
                                            "1E-3",
                                            "1e+2",
                                            "1e",
                                            "1e+",
                                            "1e-x",
                                            "+1",
                                            " 1",
                                            "",
                                            "-",
                                            ".",
                                            "-.",
                                            "0x10",
                                            "12abc",
                                            "1.2.3",
                                            "inf",
                                            "-INF",
                                            "Infinity",
                                            "infinit",
                                            "nan",
                                            "-nan",
                                            "NaN(abc_1)",
                                            "nan(",
                                            "nan(a b)",
                                            "1e400",
                                            "-1e400",
                                            "1e-400",
                                            "1e-50",
                                            "1e-45",
                                            "8e-46",
                                            "7e-46",
                                            "1e-46",
                                            "4e-324",
                                            "2e-324",
                                            "3e-324",
                                            "3.4028235e38",
                                            "3.4028236e38",
                                            "3.40282357e38",
                                            "1.7976931348623157e308",
                                            "1.7976931348623159e308",
                                            "0.000000000000000000000000000000000000000000000000001",
                                            "00000000000000000000000000000012.5",
                                            "0.1000000000000000055511151231257827021181583404541015625",
                                            "2.4703282292062327e-324",
                                            "123456789012345678901234567890",
                                            "9007199254740993",
                                            "16777217",
                                            "0.0166667",
                                            "1,5",
                                            "١"};
    for (const std::string& t : texts) {
        // Both types read the same text because their limits differ: 1e-50 is an ordinary double
        // but too small for a float.
        CheckReadMatchesStd<double>(t);
        CheckReadMatchesStd<float>(t);
    }
    // Midpoints between neighbouring floats round to even, and never through double first.
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        // Patterns below 0x7f000000 are the non-negative floats below 2^127, so neither f nor its
        // neighbour is infinite or NaN. The neighbour is taken towards 1e30, which means downwards
        // for values above that.
        const float f = FromBits<std::uint32_t, float>(rng() % 0x7f000000u);
        const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
        char buf[64];
        // A midpoint with more digits than the 26 written here becomes a text just off the tie, so
        // near-ties are read as well as exact ones.
        const auto r = std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::scientific, 25);
        CheckReadMatchesStd<float>(std::string(buf, r.ptr));
        CheckReadMatchesStd<double>(FloatText(mid));
    }
}
