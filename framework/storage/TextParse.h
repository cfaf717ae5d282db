#pragma once
// Strict text-to-value parses shared by the stored booleans and the configuration table cells.
// Each returns nothing for text that does not parse, so the caller picks its own fallback.
#include <optional>
#include <string_view>

#include "math/Color.h"

class TextParse {
public:
    /// "true" or "false" in any letter case; ASCII white space around it and trailing NULs allowed.
    static std::optional<bool> Bool(std::string_view text);
    /// Decimal integer with optional sign and surrounding ASCII white space; nothing when it does
    /// not fit 32 bits or has anything else in it ("1.5", "0x10", "1 2").
    static std::optional<int> Int(std::string_view text);
    /// Decimal number with optional sign, "," digit-group separators in groups of three ("1,000.5"),
    /// fraction, exponent and surrounding ASCII white space; nothing for text that is not such a
    /// number or whose value is past the float range ("1e39"); NaN and infinity are not numbers.
    static std::optional<float> Float(std::string_view text);
    /// HTML hex colour "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (either letter case; single digits
    /// doubled; alpha 1 when absent); each byte divided by 255.
    static std::optional<platform::Color> HtmlColor(std::string_view text);
};
