#pragma once
// The JSON form of declared value fields, for the loaders and for each library's FieldTypes.cpp.
// Include it only there: it brings the whole JSON library.
#include <nlohmann/json.hpp>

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
    in.json.get_to(*static_cast<T*>(dst));
}

/// Writes the value field at `src` into `out`.
inline void WriteField(const ValueOps& ops, nlohmann::json& out, const void* src) {
    FieldJsonOut o{out};
    ops.toJson(o, src);
}

/// Reads `in` into the value field at `dst`; throws when the JSON does not fit.
inline void ReadField(const ValueOps& ops, const nlohmann::json& in, void* dst) {
    ops.fromJson(FieldJsonIn{in}, dst);
}

}  // namespace platform

/// Instantiates the JSON form of the value field type given (a type, commas allowed).
#define FISTWAVE_FIELD_JSON(...) template struct ::platform::FieldJson<__VA_ARGS__>
