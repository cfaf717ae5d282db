#pragma once
// JSON reader and writer for typed records. A record lists its members once with FISTWAVE_JSON;
// reading is by member name: members missing from the text keep their defaults, unknown members
// are ignored, and a member whose JSON type does not fit is an error that names the member.
//
// nlohmann's own *_WITH_DEFAULT macros are not used because they quietly turn true into 1 and 2.7
// into 2 for an integer member, and their errors do not say which member was wrong.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

using Json = nlohmann::json;

/// A text that is not JSON, a value that does not fit the record, or a value that JSON cannot hold.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_detail {

/// Raised while walking a value; each enclosing member adds its name on the way out.
class Mismatch : public JsonError {
public:
    explicit Mismatch(std::string reason) : JsonError(reason), _reason(std::move(reason)) {}
    /// Adds an outer path segment: a member name or an index such as "[2]".
    void Prefix(std::string_view segment);
    /// "member 'a.b[2]': reason", or just the reason at the top level.
    std::string Message() const;

private:
    std::string _reason;
    std::string _path;
};

[[noreturn]] void Fail(std::string reason);
/// "null", "a boolean", "an integer", "a number", "a string", "an array" or "an object".
std::string KindOf(const Json& j);
/// True when `s` is well-formed UTF-8 (JSON text can only carry Unicode).
bool IsUtf8(std::string_view s);
/// nlohmann's message without its "[json.exception....] " prefix.
std::string StripPrefix(const char* what);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
struct IsBasicJson : std::false_type {};
template <>
struct IsBasicJson<nlohmann::json> : std::true_type {};
template <>
struct IsBasicJson<nlohmann::ordered_json> : std::true_type {};

/// A type declared with FISTWAVE_JSON or FISTWAVE_JSON_INTRUSIVE.
template <class T>
concept Record = requires(const Json& in, T& t, nlohmann::ordered_json& out, const T& c) {
    FistwaveJsonRead(in, t);
    FistwaveJsonWrite(out, c);
};

template <class T>
void ReadValue(const Json& j, T& out);
template <class J, class T>
void WriteValue(J& j, const T& value);

template <class T>
void ReadInteger(const Json& j, T& out) {
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (!std::in_range<T>(v)) Fail("integer out of range: " + j.dump());
        out = static_cast<T>(v);
    } else if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if (!std::in_range<T>(v)) Fail("integer out of range: " + j.dump());
        out = static_cast<T>(v);
    } else if (j.is_number_float()) {
        // 3.0 and 1e2 are integers written another way; 2.5 is not.
        double d = j.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) Fail("expected an integer, got " + j.dump());
        // max + 1 is a power of two, so both bounds are exact doubles.
        if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
            d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0)
            Fail("integer out of range: " + j.dump());
        out = static_cast<T>(d);
    } else {
        Fail("expected an integer, got " + KindOf(j));
    }
}

template <class T>
void ReadMember(const Json& obj, const char* name, T& out) {
    auto it = obj.find(name);
    if (it == obj.end()) return;
    try {
        ReadValue(*it, out);
    } catch (Mismatch& e) {
        e.Prefix(name);
        throw;
    }
}

template <class J, class T>
void WriteMember(J& obj, const char* name, const T& value) {
    try {
        WriteValue(obj[name], value);
    } catch (Mismatch& e) {
        e.Prefix(name);
        throw;
    }
}

/// Throws unless `j` is an object; every record starts here.
inline void ExpectObject(const Json& j) {
    if (!j.is_object()) Fail("expected an object, got " + KindOf(j));
}

template <class T>
void ReadValue(const Json& j, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) Fail("expected a boolean, got " + KindOf(j));
        out = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        ReadInteger(j, raw);
        out = static_cast<T>(raw);
    } else if constexpr (std::is_integral_v<T>) {
        ReadInteger(j, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) Fail("expected a number, got " + KindOf(j));
        double d = j.get<double>();
        if constexpr (sizeof(T) < sizeof(double)) {
            if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
                Fail("number out of range");
        }
        out = static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) Fail("expected a string, got " + KindOf(j));
        out = j.template get<std::string>();
    } else if constexpr (IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
        } else {
            typename T::value_type v{};
            ReadValue(j, v);
            out = std::move(v);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) Fail("expected an array, got " + KindOf(j));
        T result;
        result.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            typename T::value_type v{};
            try {
                ReadValue(j[i], v);
            } catch (Mismatch& e) {
                e.Prefix("[" + std::to_string(i) + "]");
                throw;
            }
            result.push_back(std::move(v));
        }
        out = std::move(result);
    } else if constexpr (IsStringMap<T>::value) {
        ExpectObject(j);
        T result;
        for (auto it = j.begin(); it != j.end(); ++it) {
            typename T::mapped_type v{};
            try {
                ReadValue(it.value(), v);
            } catch (Mismatch& e) {
                e.Prefix("[" + Json(it.key()).dump() + "]");
                throw;
            }
            result.emplace(it.key(), std::move(v));
        }
        out = std::move(result);
    } else if constexpr (IsBasicJson<T>::value) {
        out = T(j);
    } else if constexpr (Record<T>) {
        FistwaveJsonRead(j, out);
    } else {
        // Types with their own nlohmann from_json.
        try {
            j.get_to(out);
        } catch (const nlohmann::json::exception& e) {
            Fail(StripPrefix(e.what()));
        }
    }
}

template <class J, class T>
void WriteValue(J& j, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        j = value;
    } else if constexpr (std::is_enum_v<T>) {
        j = static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (std::is_integral_v<T>) {
        j = value;
    } else if constexpr (std::is_floating_point_v<T>) {
        // JSON has no NaN or infinity; nlohmann would write null, which no float member reads back.
        if (!std::isfinite(value)) Fail("not a finite number");
        j = value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!IsUtf8(value)) Fail("string is not valid UTF-8");
        j = value;
    } else if constexpr (IsOptional<T>::value) {
        if (value) {
            WriteValue(j, *value);
        } else {
            j = nullptr;
        }
    } else if constexpr (IsVector<T>::value) {
        j = J::array();
        std::size_t i = 0;
        for (const auto& v : value) {
            J element;
            try {
                WriteValue(element, v);
            } catch (Mismatch& e) {
                e.Prefix("[" + std::to_string(i) + "]");
                throw;
            }
            j.push_back(std::move(element));
            ++i;
        }
    } else if constexpr (IsStringMap<T>::value) {
        j = J::object();
        for (const auto& [k, v] : value) {
            if (!IsUtf8(k)) Fail("key is not valid UTF-8");
            try {
                WriteValue(j[k], v);
            } catch (Mismatch& e) {
                e.Prefix("[" + Json(k).dump() + "]");
                throw;
            }
        }
    } else if constexpr (IsBasicJson<T>::value) {
        j = J(value);
    } else if constexpr (Record<T>) {
        j = J::object();
        FistwaveJsonWrite(j, value);
    } else {
        // Types with their own nlohmann to_json, which is written for nlohmann::json only.
        j = J(nlohmann::json(value));
    }
}

}  // namespace json_detail

/// The value of `value` as a JSON document; members appear in declaration order. Throws JsonError.
template <class T>
nlohmann::ordered_json ToJsonValue(const T& value) {
    nlohmann::ordered_json j;
    try {
        json_detail::WriteValue(j, value);
    } catch (const json_detail::Mismatch& e) {
        throw JsonError(e.Message());
    }
    return j;
}

/// Compact JSON text of `value` (no spaces), members in declaration order. Throws JsonError when
/// the value has no JSON form (a NaN or infinite float, a string that is not UTF-8).
template <class T>
std::string ToJson(const T& value) {
    nlohmann::ordered_json j = ToJsonValue(value);
    try {
        return j.dump();
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(json_detail::StripPrefix(e.what()));
    }
}

/// Reads `j` into a default-constructed T. Throws JsonError naming the member that does not fit.
template <class T>
T FromJsonValue(const Json& j) {
    T value{};
    try {
        json_detail::ReadValue(j, value);
    } catch (const json_detail::Mismatch& e) {
        throw JsonError(e.Message());
    }
    return value;
}

/// Parses `text` into a T. Throws JsonError with the parse position when the text is not JSON,
/// or naming the member when the JSON does not fit T.
template <class T>
T FromJson(std::string_view text) {
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(json_detail::StripPrefix(e.what()));
    }
    return FromJsonValue<T>(j);
}

}  // namespace platform

// clang-format off
#define FISTWAVE_JSON_READ_MEMBER_(m) ::platform::json_detail::ReadMember(fistwave_json_j, #m, fistwave_json_t.m);
#define FISTWAVE_JSON_WRITE_MEMBER_(m) ::platform::json_detail::WriteMember(fistwave_json_j, #m, fistwave_json_t.m);

#define FISTWAVE_JSON_BODY_(prefix, Type, ...)                                                       \
    prefix void FistwaveJsonRead(const ::platform::Json& fistwave_json_j, Type& fistwave_json_t) {   \
        ::platform::json_detail::ExpectObject(fistwave_json_j);                                      \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(FISTWAVE_JSON_READ_MEMBER_, __VA_ARGS__))           \
    }                                                                                                \
    template <class FistwaveJ>                                                                       \
    prefix void FistwaveJsonWrite(FistwaveJ& fistwave_json_j, const Type& fistwave_json_t) {         \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(FISTWAVE_JSON_WRITE_MEMBER_, __VA_ARGS__))          \
    }                                                                                                \
    prefix void to_json(::nlohmann::json& j, const Type& t) {                                        \
        j = ::nlohmann::json(::platform::ToJsonValue(t));                                            \
    }                                                                                                \
    prefix void from_json(const ::nlohmann::json& j, Type& t) { t = ::platform::FromJsonValue<Type>(j); }
// clang-format on

/// Declares the JSON members of `Type` by name; place it after the type, in the type's namespace.
#define FISTWAVE_JSON(Type, ...) FISTWAVE_JSON_BODY_(inline, Type, __VA_ARGS__)

/// Same as FISTWAVE_JSON, placed inside the type (reaches private members too).
#define FISTWAVE_JSON_INTRUSIVE(Type, ...) FISTWAVE_JSON_BODY_(friend, Type, __VA_ARGS__)
