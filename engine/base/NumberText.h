#pragma once
// Number text without floating-point <charconv>: the web toolchain's standard library has no
// floating-point to_chars/from_chars, so every float-to-text and text-to-float conversion goes
// through these, and they write and read exactly what the native library does.
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

/// Layouts of `FloatText`, the same as std::chars_format's general, fixed and scientific.
enum class FloatForm { Shortest, Fixed, Scientific };

/// The shortest text that reads back as exactly `value` (the closest such when several are as
/// short). `Shortest` picks the shorter of the fixed and scientific layouts, fixed on a tie;
/// fixed writes the exact integer for values too large to have a fraction bit; scientific writes
/// at least two exponent digits ("1e+15"). Non-finite values are "inf", "-inf", "nan", "-nan".
std::string FloatText(double value, FloatForm form = FloatForm::Shortest);
/// The same for a float: the shortest text that reads back as this float.
std::string FloatText(float value, FloatForm form = FloatForm::Shortest);
/// `value` in fixed notation with exactly `decimals` digits after the point (none and no point
/// for 0), correctly rounded from the exact binary value.
std::string FixedText(double value, int decimals);

/// What `ReadFloat` consumed: `length` characters from the start, `ec` empty on success,
/// invalid_argument when no number starts the text, result_out_of_range when it overflows or
/// underflows to zero (the value is then left unchanged).
struct NumberRead {
    std::size_t length = 0;
    std::errc ec = std::errc::invalid_argument;
};
/// Reads the longest number at the start of `text` as std::from_chars does in its general form:
/// an optional '-', digits with an optional point and exponent, or "inf", "infinity", "nan",
/// "nan(chars)" in any case. No leading '+' or blanks. Correctly rounded.
NumberRead ReadFloat(std::string_view text, double& value);
/// The same, rounded directly to float (never through double).
NumberRead ReadFloat(std::string_view text, float& value);

}  // namespace platform
