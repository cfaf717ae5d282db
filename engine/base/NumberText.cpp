#include "base/NumberText.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

/// The decimal digits of a positive finite value and its exponent: value = d1.d2d3... * 10^exponent.
struct Digits {
    std::string digits;
    int exponent = 0;
};

double ReadBack(const std::string& text, double) { return std::strtod(text.c_str(), nullptr); }
float ReadBack(const std::string& text, float) { return std::strtof(text.c_str(), nullptr); }

std::string Candidate(std::uint64_t mantissa, int exponent) {
    return std::to_string(mantissa) + "e" + std::to_string(exponent);
}

/// The shortest digits that read back as `v`. printf's correctly rounded `p` digits are the
/// closest `p`-digit decimal; when they miss, a neighbour can still hit, because the rounding
/// interval is narrower below a power of two than above it.
template <class F>
Digits ShortestDigits(F v) {
    constexpr int kMaxDigits = std::numeric_limits<F>::max_digits10;
    char buf[64];
    for (int p = 1; p <= kMaxDigits; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(v));
        std::string text(buf);
        const std::size_t e = text.find('e');
        std::string digits = text.substr(0, e);
        if (digits.size() > 1) digits.erase(1, 1);  // the point
        const int exponent = std::atoi(text.c_str() + e + 1);
        const std::uint64_t m = std::stoull(digits);
        const int scale = exponent - (p - 1);  // value = m * 10^scale
        if (ReadBack(Candidate(m, scale), F{}) == v) return {digits, exponent};
        std::uint64_t low = 1;
        for (int i = 1; i < p; ++i) low *= 10;
        const std::uint64_t high = low * 10;
        for (std::uint64_t n : {m - 1, m + 1}) {
            if (n < low || n >= high) continue;  // fewer or more digits: tried at another length
            if (ReadBack(Candidate(n, scale), F{}) == v) return {std::to_string(n), exponent};
        }
    }
    // Unreachable: max_digits10 digits always read back.
    std::snprintf(buf, sizeof buf, "%.*e", kMaxDigits - 1, static_cast<double>(v));
    std::string text(buf);
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(1, 1);
    return {digits, std::atoi(text.c_str() + e + 1)};
}

std::string Scientific(const Digits& d) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += d.exponent < 0 ? "e-" : "e+";
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

template <class F>
std::string Fixed(F v, const Digits& d) {
    // From 2^(mantissa bits) on every value is an integer with no fraction bit, and the fixed
    // layout writes it exactly rather than padding the shortest digits with zeros.
    constexpr F kWhole = static_cast<F>(std::uint64_t{1} << std::numeric_limits<F>::digits);
    if (v >= kWhole) return FixedText(static_cast<double>(v), 0);
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent >= n - 1) return d.digits + std::string(static_cast<std::size_t>(d.exponent - n + 1), '0');
    if (d.exponent >= 0) {
        const auto whole = static_cast<std::size_t>(d.exponent + 1);
        return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
    }
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
}

template <class F>
std::string Text(F value, FloatForm form) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    if (value == 0) return sign + (form == FloatForm::Scientific ? "0e+00" : "0");
    const F magnitude = std::fabs(value);
    const Digits d = ShortestDigits(magnitude);
    if (form == FloatForm::Scientific) return sign + Scientific(d);
    if (form == FloatForm::Fixed) return sign + Fixed(magnitude, d);
    std::string fixed = Fixed(magnitude, d);
    std::string sci = Scientific(d);
    return sign + (sci.size() < fixed.size() ? sci : fixed);
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The length of the number at the start of `text` (0 for none), and whether it has a nonzero
/// digit, so that a result of zero can be told apart from an underflow.
std::size_t NumberLength(std::string_view text, bool& special, bool& nonzero) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::string_view rest = text.substr(i);
    special = true;
    if (StartsWithNoCase(rest, "infinity")) return i + 8;
    if (StartsWithNoCase(rest, "inf")) return i + 3;
    if (StartsWithNoCase(rest, "nan")) {
        std::size_t j = i + 3;
        if (j < text.size() && text[j] == '(') {
            std::size_t k = j + 1;
            while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_'))
                ++k;
            if (k < text.size() && text[k] == ')') return k + 1;
        }
        return j;
    }
    special = false;
    nonzero = false;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        nonzero |= text[i] != '0';
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            nonzero |= text[i] != '0';
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

template <class F>
NumberRead Read(std::string_view text, F& value) {
    bool special = false, nonzero = false;
    const std::size_t length = NumberLength(text, special, nonzero);
    if (length == 0) return {};
    F result = ReadBack(std::string(text.substr(0, length)), F{});
    // Not every C library keeps the sign of "-nan".
    if (special && text.front() == '-') result = std::copysign(result, F(-1));
    if (!special && (std::isinf(result) || (result == 0 && nonzero)))
        return {length, std::errc::result_out_of_range};
    value = result;
    return {length, std::errc()};
}

}  // namespace

std::string FloatText(double value, FloatForm form) { return Text(value, form); }
std::string FloatText(float value, FloatForm form) { return Text(value, form); }

std::string FixedText(double value, int decimals) {
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
    return out;
}

NumberRead ReadFloat(std::string_view text, double& value) { return Read(text, value); }
NumberRead ReadFloat(std::string_view text, float& value) { return Read(text, value); }

}  // namespace platform
