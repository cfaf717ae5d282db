#pragma once
// The JSON form of declared value fields, for the loaders and for each library's FieldTypes.cpp.
// Include it only there: it brings the whole JSON library.
#include <nlohmann/json.hpp>

#include <type_traits>

#include "base/Json.h"
#include "math/MathJson.h"
#include "scene/Fields.h"

namespace platform {

struct FieldJsonOut {
    nlohmann::json& json;
};
struct FieldJsonIn {
    const nlohmann::json& json;
};

template <class T>
void FieldJson<T>::Write(FieldJsonOut& out, const void* src) {
    out.json = *static_cast<const T*>(src);
}

template <class T>
void FieldJson<T>::Read(const FieldJsonIn& in, void* dst) {
    if constexpr (std::is_enum_v<T>) {
        // Enumerations read their names (or an index in range) through their own from_json.
        in.json.get_to(*static_cast<T*>(dst));
    } else {
        // The stored records' rules: 2.9, true and 4294967306 are not an int, 1e39 is not a float.
        try {
            json_detail::ReadValue(in.json, *static_cast<T*>(dst));
        } catch (const json_detail::Mismatch& e) {
            throw JsonError(e.Message());
        }
    }
}

/// Writes the value field at `src` into `out`.
inline void WriteField(const ValueOps& ops, nlohmann::json& out, const void* src) {
    FieldJsonOut o{out};
    ops.toJson(o, src);
}

/// Reads `in` into the value field at `dst`; throws when the JSON does not fit (a wrong kind, a
/// number out of the field's range or not whole for an integer field).
inline void ReadField(const ValueOps& ops, const nlohmann::json& in, void* dst) {
    ops.fromJson(FieldJsonIn{in}, dst);
}

}  // namespace platform

/// Instantiates the JSON form of the value field type given (a type, commas allowed).
#define FISTWAVE_FIELD_JSON(...) template struct ::platform::FieldJson<__VA_ARGS__>
