#pragma once
// Fields declared once. A component lists its fields through `void Fields(FieldVisitor&)`; the same
// list clones templates (copy every field, remap references inside the clone), loads templates and
// scenes from data files and dumps objects for debugging.
//
// This header stays light on purpose: every component includes it. The JSON form of a value field
// (FieldJson<T>) is only declared here; its definition lives in assets/FieldJson.h, and each
// library instantiates it once for the value types its components declare (FISTWAVE_FIELD_JSON in
// that library's FieldTypes.cpp). A field type missing there is a link error naming
// platform::FieldJson<T>.

#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "scene/Object.h"

namespace platform {

/// A JSON value being written or read (a nlohmann::json, see assets/FieldJson.h); opaque here so
/// that declaring fields needs no JSON library.
struct FieldJsonOut;
struct FieldJsonIn;

/// How a plain value field is copied and converted to and from JSON.
struct ValueOps {
    const std::type_info* type;
    void (*copy)(void* dst, const void* src);
    void (*toJson)(FieldJsonOut& out, const void* src);
    /// Throws nlohmann::json::exception (or std::exception) when the JSON does not fit.
    void (*fromJson)(const FieldJsonIn& in, void* dst);
};

/// The JSON form of a value field of type T (defined in assets/FieldJson.h).
template <class T>
struct FieldJson {
    static void Write(FieldJsonOut& out, const void* src);
    static void Read(const FieldJsonIn& in, void* dst);
};

template <class T>
const ValueOps& ValueOpsFor() {
    static const ValueOps ops{
        &typeid(T),
        [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); },
        &FieldJson<T>::Write,
        &FieldJson<T>::Read,
    };
    return ops;
}

/// What a reference field may point at.
struct RefType {
    const std::type_info* type;
    /// True when `o` is of the field's class.
    bool (*accepts)(const Object* o);
};

template <class T>
const RefType& RefTypeFor() {
    static const RefType t{&typeid(T), [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }};
    return t;
}

/// A list of references seen through its element handles.
struct RefListView {
    void* list;
    const RefType* type;
    std::size_t (*size)(const void* list);
    RefBase& (*at)(void* list, std::size_t i);
    void (*resize)(void* list, std::size_t n);
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsRefVector : std::false_type {};
template <class T>
struct IsRefVector<std::vector<Ref<T>>> : std::true_type {
    using Element = T;
};

/// Visits the declared fields of one object. Subclasses copy, load or dump them.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    template <class T>
    void operator()(const char* name, T& field) {
        if constexpr (IsRef<T>::value) {
            Reference(name, field, RefTypeFor<typename IsRef<T>::Element>());
        } else if constexpr (IsRefVector<T>::value) {
            using E = Ref<typename IsRefVector<T>::Element>;
            RefListView view{
                &field,
                &RefTypeFor<typename IsRefVector<T>::Element>(),
                [](const void* l) { return static_cast<const std::vector<E>*>(l)->size(); },
                [](void* l, std::size_t i) -> RefBase& { return (*static_cast<std::vector<E>*>(l))[i]; },
                [](void* l, std::size_t n) { static_cast<std::vector<E>*>(l)->resize(n); },
            };
            ReferenceList(name, view);
        } else {
            static_assert(std::is_copy_assignable_v<T>, "a declared field must be copy-assignable");
            Value(name, &field, ValueOpsFor<T>());
        }
    }

    /// A plain value field.
    virtual void Value(const char* name, void* field, const ValueOps& ops) = 0;
    /// A handle field.
    virtual void Reference(const char* name, RefBase& ref, const RefType& type) = 0;
    /// A list of handles.
    virtual void ReferenceList(const char* name, RefListView list) = 0;
};

}  // namespace platform
