#pragma once
// Number formatting for labels, line and tab helpers for building text, and one-line logging of
// whole maps.
//
// Number texts use the invariant (English) culture whatever the machine's locale: "," groups
// thousands and "." separates decimals, so labels read the same on every device.
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Log.h"
#include "base/NumberText.h"

/// Number and map formats for labels and debug text.
class StringExtents {
public:
    /// "{0:N2}": thousands grouped with ",", exactly two decimals, e.g. 1234.5 -> "1,234.50".
    /// The value is first written in the shortest decimal form that reads back as the same float
    /// (so 2.675f counts as 2.675, not 2.67499995...), then rounded half away from zero:
    /// 0.125f -> "0.13", -1234.567f -> "-1,234.57". A result that rounds to zero carries no minus
    /// sign ("0.00"). NaN gives "NaN", infinities "Infinity" and "-Infinity".
    static std::string ToN2(float val);
    /// "{0:N2}" of an integer: 1234 -> "1,234.00", -7 -> "-7.00".
    static std::string ToN2(int val);

    /// "D2": at least two digits, zero-padded after the minus sign (7 -> "07", -7 -> "-07", 123 -> "123").
    static std::string ToD2(int val);
    /// "D4": at least four digits, zero-padded after the minus sign (7 -> "0007", -7 -> "-0007").
    static std::string ToD4(int val);
    /// The float rounded half away from zero to a whole number, then as ToD2 (7.5f -> "08",
    /// -0.4f -> "00"); whole numbers beyond the int range keep all their digits. NaN gives "NaN",
    /// infinities "Infinity" and "-Infinity".
    static std::string ToD2(float val);
    /// As ToD2(float) with at least four digits (7.5f -> "0008").
    static std::string ToD4(float val);

    /// For each pair in insertion order: "( " + key + " : " + value + " )\r\n", all concatenated;
    /// empty input gives "". Use this form where the order the pairs were added matters.
    static std::string ToDicStr(const std::vector<std::pair<std::string, std::string>>& dic);
    /// The same text for a std::map, whose enumeration order is ascending key order.
    static std::string ToDicStr(const std::map<std::string, std::string>& dic);

    /// The platform's plain text of a number, as message bodies, debug keys and HTTP fields show
    /// it: the shortest digits that read back as `val`, in fixed notation while the decimal
    /// exponent is from -5 up to the larger of 14 and the digit count - 1 ("100000", "0.0001",
    /// "123.5"), else as d.dddE+XX with at least two exponent digits ("1E+15", "1E-05"). NaN gives
    /// "NaN", infinities "Infinity" and "-Infinity".
    static std::string ToPlain(double val);
    /// The same for a float, whose fixed range ends at the larger of 6 and the digit count - 1
    /// ("1000000", "1E+07").
    static std::string ToPlain(float val);
};

/// Line and tab helpers on a text builder (a std::string being appended to); each returns `bui`.
class StringBuilderExtens {
public:
    /// Appends `value`, then "\r\n".
    static std::string& AppendN(std::string& bui, std::string_view value);
    /// Appends `t` tab characters (none when `t` <= 0), `value`, then "\r\n".
    static std::string& AppendTN(std::string& bui, std::string_view value, int t);
    /// Appends `t` tab characters (none when `t` <= 0), then `value`.
    static std::string& AppendT(std::string& bui, std::string_view value, int t);
};

/// One-line logging of whole maps and level-name formatting.
///
/// A map is written as a compact JSON object in its enumeration order (a std::map in key order, a
/// vector of pairs in insertion order). Keys become JSON texts: strings as they are, integers in
/// decimal, bools as "True"/"False", floating values in their shortest form, enumerations as their
/// underlying integer. Values go through nlohmann::json; float values are written in their
/// shortest float form (0.1f -> 0.1). Text that is not valid UTF-8 is written with U+FFFD in place
/// of the bad bytes instead of failing the log call.
class DebugExtents {
public:
    /// Information line: title + " -> " + the map as JSON text.
    template <class T, class C>
    static void ToDebug(const std::map<T, C>& dic, std::string_view title) {
        platform::Log::Info(Line(dic, title));
    }
    /// Information line for pairs kept in insertion order.
    template <class T, class C>
    static void ToDebug(const std::vector<std::pair<T, C>>& dic, std::string_view title) {
        platform::Log::Info(Line(dic, title));
    }
    /// The same line as ToDebug at warning level.
    template <class T, class C>
    static void ToDebug_Waring(const std::map<T, C>& dic, std::string_view title) {
        platform::Log::Warning(Line(dic, title));
    }
    /// The same line as ToDebug at warning level, pairs in insertion order.
    template <class T, class C>
    static void ToDebug_Waring(const std::vector<std::pair<T, C>>& dic, std::string_view title) {
        platform::Log::Warning(Line(dic, title));
    }
    /// The same line as ToDebug at error level.
    template <class T, class C>
    static void ToDebug_Error(const std::map<T, C>& dic, std::string_view title) {
        platform::Log::Error(Line(dic, title));
    }
    /// The same line as ToDebug at error level, pairs in insertion order.
    template <class T, class C>
    static void ToDebug_Error(const std::vector<std::pair<T, C>>& dic, std::string_view title) {
        platform::Log::Error(Line(dic, title));
    }

    /// "{0:d4}": at least four digits, zero-padded (12 -> "0012").
    static std::string ToLevelName(int str);
    /// "{0:d4}" of a text leaves it unchanged.
    static std::string ToLevelName(const std::string& str);

    /// The text the ToDebug family logs: title + " -> " + compact JSON of the pairs in order.
    template <class Pairs>
    static std::string Line(const Pairs& dic, std::string_view title) {
        nlohmann::ordered_json obj = nlohmann::ordered_json::object();
        for (const auto& [k, v] : dic) obj[KeyText(k)] = ValueJson(v);
        std::string line(title);
        line += " -> ";
        line += obj.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        return line;
    }

private:
    static std::string ShortestFloat(float v);

    template <class K>
    static std::string KeyText(const K& key) {
        if constexpr (std::is_convertible_v<const K&, std::string_view>) {
            return std::string(std::string_view(key));
        } else if constexpr (std::is_same_v<K, bool>) {
            return key ? "True" : "False";
        } else if constexpr (std::is_enum_v<K>) {
            return std::to_string(static_cast<std::underlying_type_t<K>>(key));
        } else if constexpr (std::is_integral_v<K>) {
            return std::to_string(key);
        } else if constexpr (std::is_same_v<K, float>) {
            return StringExtents::ToPlain(key);
        } else if constexpr (std::is_floating_point_v<K>) {
            return StringExtents::ToPlain(static_cast<double>(key));
        } else {
            static_assert(std::is_same_v<K, void>,
                          "DebugExtents: a map key needs a text form (string, number, bool or enum)");
            return {};
        }
    }

    template <class V>
    static nlohmann::ordered_json ValueJson(const V& value) {
        if constexpr (std::is_same_v<V, float>) {
            // nlohmann widens floats to double, which would print 0.1f as 0.10000000149011612.
            const std::string text = ShortestFloat(value);
            double d = 0.0;
            if (platform::ReadFloat(text, d).ec == std::errc()) return d;
            return nlohmann::ordered_json(value);  // NaN and infinities become null
        } else {
            return nlohmann::ordered_json(value);
        }
    }
};
