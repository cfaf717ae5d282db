/*
 * Turns text into a boolean, integer, float or colour, accepting a value only when the whole text
 * fits its form. The boolean and number parses first strip the padding they tolerate, while the
 * colour parse strips nothing. Float rewrites its input into a separator-free form before
 * converting, and Int checks the characters itself before calling the library. No state is kept
 * between calls, and failure is reported as an empty optional.
 */
#include "storage/TextParse.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "base/NumberText.h"

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. The
// test does not depend on the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Only `s` is folded, so `lower` must already be in lower case.
bool EqualsNoCase(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<bool> TextParse::Bool(std::string_view text) {
    // Trailing NULs are tolerated as by the platform's own boolean parse.
    while (!text.empty() && (IsSpace(text.back()) || text.back() == '\0')) text.remove_suffix(1);
    // The loop above removes NULs and white space in any mix from the end; this removes the
    // leading white space. A NUL at the front stays and makes the comparison fail.
    text = Trim(text);
    if (EqualsNoCase(text, "true")) return true;
    if (EqualsNoCase(text, "false")) return false;
    return std::nullopt;
}

// NULs that end the text are ignored, after the number's trailing white space, as by the platform's
// number parse; anywhere else a NUL is not part of a number.
static std::string_view TrimNumber(std::string_view text) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    // The order matters: "12 " followed by a NUL becomes "12", but with a space after the NUL the
    // NUL survives and the parse fails.
    return Trim(text);
}

std::optional<int> TextParse::Int(std::string_view text) {
    text = TrimNumber(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches blank text as well as a lone sign.
    if (text.empty()) return std::nullopt;
    // Also rejects a second sign: in "+-5" the plus is already gone, and from_chars would accept
    // the remaining "-5".
    for (char c : text)
        if (!IsDigit(c)) return std::nullopt;
    // Parsed with its sign so that the most negative value fits.
    std::string digits = negative ? "-" : "";
    // A plus sign is not put back, because from_chars does not accept one.
    digits.append(text);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "2147483648" consists of digits only but exceeds a 32-bit int, so from_chars reports an
    // error and nothing is returned.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<float> TextParse::Float(std::string_view text) {
    text = TrimNumber(text);
    std::string canon;  // the number without separators, in the form ReadFloat reads
    std::size_t i = 0;
    auto more = [&] { return i < text.size(); };
    if (more() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') canon += '-';
        ++i;
    }
    // Integer part: digits, with "," group separators anywhere after the first digit, as the
    // platform's number parse takes them (group sizes are not checked: "1,2" is 12).
    std::size_t intDigits = 0;
    while (more() && (IsDigit(text[i]) || text[i] == ',')) {
        if (text[i] == ',') {
            // A separator needs a digit before it, so ",5" fails. One after the decimal point is
            // not consumed by the loops below and fails at the leftover check.
            if (intDigits == 0) return std::nullopt;
        } else {
            canon += text[i];
            ++intDigits;
        }
        ++i;
    }
    std::size_t fracDigits = 0;
    if (more() && text[i] == '.') {
        canon += '.';
        ++i;
        while (more() && IsDigit(text[i])) {
            canon += text[i++];
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (more() && (text[i] == 'e' || text[i] == 'E')) {
        canon += 'e';
        ++i;
        if (more() && (text[i] == '+' || text[i] == '-')) canon += text[i++];
        std::size_t expDigits = 0;
        while (more() && IsDigit(text[i])) {
            canon += text[i++];
            ++expDigits;
        }
        // An exponent mark must be followed by digits, so "1e" and "1e+" are refused.
        if (expDigits == 0) return std::nullopt;
    }
    if (more()) return std::nullopt;
    float value = 0.0f;
    // By now "-1,234.5E+2" has become "-1234.5e+2". The length check below makes sure that the
    // reader used all of it.
    const auto read = platform::ReadFloat(canon, value);
    if (read.ec != std::errc() || read.length != canon.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<platform::Color> TextParse::HtmlColor(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    text.remove_prefix(1);
    const std::size_t n = text.size();
    // Three or four digits are the short form, six or eight the long one; the longer of each pair
    // carries alpha.
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    int digits[8] = {};
    for (std::size_t k = 0; k < n; ++k) {
        digits[k] = HexValue(text[k]);
        if (digits[k] < 0) return std::nullopt;
    }
    // Alpha starts at 255 and is overwritten only when the text has a fourth channel.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    const bool shortForm = n <= 4;
    const std::size_t channels = shortForm ? n : n / 2;
    for (std::size_t c = 0; c < channels; ++c) {
        // Multiplying by 17 repeats the digit: "A" gives 10 * 17 = 170, the same as "AA" (10 * 16
        // + 10). In the long form "80" gives 8 * 16 + 0 = 128.
        int v = shortForm ? digits[c] * 17 : digits[2 * c] * 16 + digits[2 * c + 1];
        bytes[c] = static_cast<std::uint8_t>(v);
    }
    return platform::Color(platform::Color32(bytes[0], bytes[1], bytes[2], bytes[3]));
}
