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
    /// Decimal integer with optional sign, surrounding ASCII white space and trailing NULs; nothing
    /// when it does not fit 32 bits or has anything else in it ("1.5", "0x10", "1 2", "1,000").
    static std::optional<int> Int(std::string_view text);
    /// Decimal number with optional sign, "," digit-group separators anywhere after the integer
    /// part's first digit ("1,000.5", also "1,2" = 12), fraction, exponent, surrounding ASCII white
    /// space and trailing NULs; nothing for text that is not such a number or whose value is past
    /// the float range ("1e39"); NaN and infinity are not numbers.
    static std::optional<float> Float(std::string_view text);
    /// HTML hex colour "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (either letter case; single digits
    /// doubled; alpha 1 when absent); each byte divided by 255.
    static std::optional<platform::Color> HtmlColor(std::string_view text);
};
