#pragma once
// The JSON form of declared value fields, for the loaders and for each library's FieldTypes.cpp.
// Include it only there: it brings the whole JSON library.
#include <nlohmann/json.hpp>

#include "math/MathJson.h"
#include "scene/Fields.h"

namespace platform {

template <class T>
void FieldJson<T>::Write(nlohmann::json& out, const void* src) {
    out = *static_cast<const T*>(src);
}

template <class T>
void FieldJson<T>::Read(const nlohmann::json& in, void* dst) {
    in.get_to(*static_cast<T*>(dst));
}

}  // namespace platform

/// Instantiates the JSON form of the value field type given (a type, commas allowed).
#define FISTWAVE_FIELD_JSON(...) template struct ::platform::FieldJson<__VA_ARGS__>
