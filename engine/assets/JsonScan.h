#pragma once
// Tokens of JSON text read in place, shared by the readers that take well-formed outside JSON
// without nlohmann's parser (assets/JsonLimits.cpp, render/MeshFile.cpp). Each reads one token
// strictly as JSON defines it; on anything else it returns false and consumes nothing, and the
// caller hands the whole text to nlohmann, whose answer (value or error) is the one that counts.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::jsonscan {

/// A position in the text and its end.
struct Cursor {
    const char* p;
    const char* end;

    bool AtEnd() const { return p == end; }
    /// True (and consumed) when the next character is `c`.
    bool Take(char c) {
        if (p == end || *p != c) return false;
        ++p;
        return true;
    }
};

inline void SkipSpace(Cursor& c) {
    while (c.p != c.end && (*c.p == ' ' || *c.p == '\n' || *c.p == '\r' || *c.p == '\t')) ++c.p;
}

/// A number token as nlohmann keeps it: an unsigned integer when it has neither sign, fraction
/// nor exponent, a signed one with only a minus sign, a double otherwise.
struct Number {
    enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
};

/// The double of the number text [begin, end); false when it is out of range (too large, or too
/// small to hold), which is left to nlohmann.
inline bool ReadDouble(const char* begin, const char* end, double& out) {
#if defined(__cpp_lib_to_chars)
    // Correctly rounded, as the C library's strtod that nlohmann uses.
    return std::from_chars(begin, end, out).ec == std::errc() && std::isfinite(out);
#else
    // No floating-point from_chars in this standard library (the web build's): the C library's
    // strtod, as nlohmann itself calls it there, on a terminated copy.
    char text[64];
    const std::size_t n = std::size_t(end - begin);
    if (n >= sizeof text) return false;
    std::memcpy(text, begin, n);
    text[n] = '\0';
    char* stop = nullptr;
    errno = 0;
    out = std::strtod(text, &stop);
    return stop == text + n && errno == 0 && std::isfinite(out);
#endif
}

/// Reads a number token; false when there is none or it is out of range for its kind.
inline bool ReadNumber(Cursor& c, Number& out) {
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    const char* start = c.p;
    const char* p = c.p;
    const char* end = c.end;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    if (p == end || !digit(*p)) return false;
    if (*p == '0') {
        ++p;
    } else {
        while (p != end && digit(*p)) ++p;
    }
    bool integer = true;
    if (p != end && *p == '.') {
        integer = false;
        ++p;
        if (p == end || !digit(*p)) return false;
        while (p != end && digit(*p)) ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        integer = false;
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !digit(*p)) return false;
        while (p != end && digit(*p)) ++p;
    }
    if (integer && negative) {
        out.kind = Number::Kind::Signed;
        if (std::from_chars(start, p, out.i).ec != std::errc()) return false;
    } else if (integer) {
        out.kind = Number::Kind::Unsigned;
        if (std::from_chars(start, p, out.u).ec != std::errc()) return false;
    } else {
        out.kind = Number::Kind::Float;
        if (!ReadDouble(start, p, out.d)) return false;
    }
    c.p = p;
    return true;
}

}  // namespace platform::jsonscan
