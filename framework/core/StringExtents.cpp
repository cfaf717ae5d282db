#include "core/StringExtents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/NumberText.h"

namespace {

/// Inserts "," between groups of three digits of a run of decimal digits.
std::string GroupThousands(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

/// Text for NaN and the infinities, shared by every float format here.
std::string NonFiniteText(float val) {
    if (std::isnan(val)) return "NaN";
    return val < 0 ? "-Infinity" : "Infinity";
}

/// Sign and zero padding of "D<n>"; `magnitude` is the digits without sign.
std::string PadDigits(bool negative, std::string magnitude, std::size_t width) {
    if (magnitude.size() < width) magnitude.insert(0, width - magnitude.size(), '0');
    if (negative) magnitude.insert(0, 1, '-');
    return magnitude;
}

std::string PadInt(int val, std::size_t width) {
    // Widened first so that the magnitude of INT_MIN is representable.
    const std::int64_t wide = val;
    const std::uint64_t magnitude =
        wide < 0 ? static_cast<std::uint64_t>(-wide) : static_cast<std::uint64_t>(wide);
    return PadDigits(wide < 0, std::to_string(magnitude), width);
}

std::string PadFloat(float val, std::size_t width) {
    if (!std::isfinite(val)) return NonFiniteText(val);
    // std::round rounds half away from zero; the rounded value is whole, so fixed notation with no
    // decimals writes it exactly, even beyond the range of any integer type.
    const float rounded = std::round(val);
    if (rounded == 0.0f) return PadDigits(false, "0", width);
    return PadDigits(rounded < 0, platform::FixedText(std::fabs(rounded), 0), width);
}

template <class Pairs>
std::string DicStr(const Pairs& dic) {
    std::string out;
    for (const auto& [key, value] : dic) {
        out += "( ";
        out += key;
        out += " : ";
        out += value;
        out += " )\r\n";
    }
    return out;
}

std::string& AppendTabs(std::string& bui, int t) {
    if (t > 0) bui.append(static_cast<std::size_t>(t), '\t');
    return bui;
}

}  // namespace

std::string StringExtents::ToN2(float val) {
    if (!std::isfinite(val)) return NonFiniteText(val);
    const std::string fixed = platform::FloatText(std::fabs(val), platform::FloatForm::Fixed);
    const std::string_view text(fixed);
    const std::size_t dot = text.find('.');
    std::string intPart(text.substr(0, dot));
    std::string frac = dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));

    const bool roundUp = frac.size() > 2 && frac[2] >= '5';
    frac.resize(2, '0');
    if (roundUp) {
        // Carry through the two decimals and into the whole part; on the magnitude, rounding up is
        // rounding away from zero.
        std::string digits = intPart + frac;
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) digits.insert(0, 1, '1');
        }
        intPart = digits.substr(0, digits.size() - 2);
        frac = digits.substr(digits.size() - 2);
    }
    const bool zero = intPart.find_first_not_of('0') == std::string::npos && frac == "00";
    std::string out = (val < 0 && !zero) ? "-" : "";
    out += GroupThousands(intPart);
    out += '.';
    out += frac;
    return out;
}

std::string StringExtents::ToN2(int val) {
    const std::int64_t wide = val;
    const std::uint64_t magnitude =
        wide < 0 ? static_cast<std::uint64_t>(-wide) : static_cast<std::uint64_t>(wide);
    std::string out = wide < 0 ? "-" : "";
    out += GroupThousands(std::to_string(magnitude));
    out += ".00";
    return out;
}

std::string StringExtents::ToD2(int val) { return PadInt(val, 2); }
std::string StringExtents::ToD4(int val) { return PadInt(val, 4); }
std::string StringExtents::ToD2(float val) { return PadFloat(val, 2); }
std::string StringExtents::ToD4(float val) { return PadFloat(val, 4); }

std::string StringExtents::ToDicStr(const std::vector<std::pair<std::string, std::string>>& dic) {
    return DicStr(dic);
}

std::string StringExtents::ToDicStr(const std::map<std::string, std::string>& dic) { return DicStr(dic); }

std::string& StringBuilderExtens::AppendN(std::string& bui, std::string_view value) {
    bui += value;
    bui += "\r\n";
    return bui;
}

std::string& StringBuilderExtens::AppendTN(std::string& bui, std::string_view value, int t) {
    AppendTabs(bui, t);
    return AppendN(bui, value);
}

std::string& StringBuilderExtens::AppendT(std::string& bui, std::string_view value, int t) {
    AppendTabs(bui, t);
    bui += value;
    return bui;
}

std::string DebugExtents::ToLevelName(int str) { return StringExtents::ToD4(str); }

std::string DebugExtents::ToLevelName(const std::string& str) { return str; }

namespace {

/// Fixed notation up to a decimal exponent of max(precision, digits) - 1 and down to -5, else
/// scientific with "E" and a signed exponent of at least two digits.
template <class F>
std::string PlainText(F val, int precision) {
    if (std::isnan(val)) return "NaN";
    if (std::isinf(val)) return val > 0 ? "Infinity" : "-Infinity";
    std::string sci = platform::FloatText(val, platform::FloatForm::Scientific);
    const std::size_t e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    int digits = 0;
    for (std::size_t i = 0; i < e; ++i) digits += sci[i] >= '0' && sci[i] <= '9';
    const int scale = exponent + 1;
    if (scale <= std::max(precision, digits) && scale >= -3)
        return platform::FloatText(val, platform::FloatForm::Fixed);
    sci[e] = 'E';
    return sci;
}

}  // namespace

std::string StringExtents::ToPlain(double val) { return PlainText(val, 15); }

std::string StringExtents::ToPlain(float val) { return PlainText(val, 7); }

std::string DebugExtents::ShortestFloat(float v) { return platform::FloatText(v); }
