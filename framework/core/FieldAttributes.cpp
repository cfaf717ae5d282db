/*
 * Decides whether a field's boxed value meets a display condition, and builds the label and
 * condition objects. Eq chooses the test by Contrast and hands plain comparisons to ValuesEqual,
 * which treats text by content and looks up other types in one shared table of comparison
 * functions. That table starts with the built-in types and grows through AddEqualityFn, so a
 * further type must be added before values of it are compared. The Not test on an EnumProp
 * bypasses the table and works on bits.
 */
#include "core/FieldAttributes.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace {

using EqualFn = bool (*)(const std::any&, const std::any&);

// Both operands must hold exactly T, or the reference any_cast throws std::bad_any_cast.
// ValuesEqual ensures this by comparing the types before it calls a table entry.
template <class T>
bool SameTypeEqual(const std::any& a, const std::any& b) {
    return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
}

/// Boxed floating equality: NaN equals NaN, unlike ==.
template <class T>
bool FloatEqual(const std::any& a, const std::any& b) {
    const T x = std::any_cast<T>(a);
    const T y = std::any_cast<T>(b);
    return x == y || (std::isnan(x) && std::isnan(y));
}

// The table is built on the first call, so a static initialiser in another source file can add a
// type without depending on initialisation order.
std::unordered_map<std::type_index, EqualFn>& EqualityTable() {
    static std::unordered_map<std::type_index, EqualFn> table = [] {
        std::unordered_map<std::type_index, EqualFn> t;
        t[typeid(bool)] = &SameTypeEqual<bool>;
        t[typeid(char)] = &SameTypeEqual<char>;
        t[typeid(signed char)] = &SameTypeEqual<signed char>;
        t[typeid(unsigned char)] = &SameTypeEqual<unsigned char>;
        t[typeid(char8_t)] = &SameTypeEqual<char8_t>;
        t[typeid(char16_t)] = &SameTypeEqual<char16_t>;
        t[typeid(char32_t)] = &SameTypeEqual<char32_t>;
        t[typeid(wchar_t)] = &SameTypeEqual<wchar_t>;
        t[typeid(short)] = &SameTypeEqual<short>;
        t[typeid(unsigned short)] = &SameTypeEqual<unsigned short>;
        t[typeid(int)] = &SameTypeEqual<int>;
        t[typeid(unsigned)] = &SameTypeEqual<unsigned>;
        t[typeid(long)] = &SameTypeEqual<long>;
        t[typeid(unsigned long)] = &SameTypeEqual<unsigned long>;
        t[typeid(long long)] = &SameTypeEqual<long long>;
        t[typeid(unsigned long long)] = &SameTypeEqual<unsigned long long>;
        t[typeid(float)] = &FloatEqual<float>;
        t[typeid(double)] = &FloatEqual<double>;
        t[typeid(long double)] = &FloatEqual<long double>;
        t[typeid(EnumProp)] = &SameTypeEqual<EnumProp>;
        t[typeid(RangeSlider)] = &SameTypeEqual<RangeSlider>;
        t[typeid(ContrastEnum)] = &SameTypeEqual<ContrastEnum>;
        return t;
    }();
    return table;
}

/// The text held by `a` when it holds one of the text types; a null const char* holds none.
std::optional<std::string_view> TextOf(const std::any& a) {
    if (const auto* s = std::any_cast<std::string>(&a)) return std::string_view(*s);
    if (const auto* v = std::any_cast<std::string_view>(&a)) return *v;
    if (const auto* p = std::any_cast<const char*>(&a)) {
        if (*p != nullptr) return std::string_view(*p);
    }
    // std::any matches the exact stored type, so char* needs its own test besides const char*.
    if (const auto* p = std::any_cast<char*>(&a)) {
        if (*p != nullptr) return std::string_view(*p);
    }
    return std::nullopt;
}

// Looks at the type alone, so a null const char* still counts as text here although TextOf yields
// nothing for it.
bool IsTextType(const std::any& a) {
    const std::type_info& t = a.type();
    return t == typeid(std::string) || t == typeid(std::string_view) || t == typeid(const char*) ||
           t == typeid(char*);
}

/// The low 32 bits of an integer held by `a`, or nothing when `a` holds no integer.
std::optional<std::uint32_t> MaskOf(const std::any& a) {
    // The conversion to unsigned wraps modulo 2^32: the int -1 becomes a mask with all 32 bits
    // set, and a wider integer loses its high bits.
    if (const auto* v = std::any_cast<int>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<unsigned>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<long>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<unsigned long>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<long long>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<unsigned long long>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<short>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<unsigned short>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<signed char>(&a)) return static_cast<std::uint32_t>(*v);
    if (const auto* v = std::any_cast<unsigned char>(&a)) return static_cast<std::uint32_t>(*v);
    return std::nullopt;
}

}  // namespace

InspectorShowBind::InspectorShowBind(std::string attr) : Attr(std::move(attr)) {}

InspectorShowBind::InspectorShowBind(std::string attr, ContrastEnum Contrast, std::any value)
    : Attr(std::move(attr)), Contrast(Contrast), value(std::move(value)) {}

// Assignment replaces an existing entry, so adding a built-in type again overrides its comparison,
// including the NaN rule of the floating types.
void InspectorShowBind::AddEqualityFn(std::type_index type, EqualFn fn) { EqualityTable()[type] = fn; }

bool InspectorShowBind::ValuesEqual(const std::any& a, const std::any& b) {
    // Settles the empty cases first; past this line both sides hold a value.
    if (!a.has_value() || !b.has_value()) return !a.has_value() && !b.has_value();
    // Must come before the type check, which would reject a std::string against a const char* with
    // the same content. Text against a non-text value ends here as unequal, because one of the two
    // views is missing.
    if (IsTextType(a) || IsTextType(b)) {
        const auto x = TextOf(a);
        const auto y = TextOf(b);
        return x && y && *x == *y;
    }
    if (a.type() != b.type()) return false;
    const auto& table = EqualityTable();
    const auto it = table.find(std::type_index(a.type()));
    // A type without an entry is unequal even to itself, so Equal fails for it and Not succeeds.
    return it != table.end() && it->second(a, b);
}

bool InspectorShowBind::Eq(const std::any& obj) const {
    switch (Contrast) {
        case ContrastEnum::Null:
            if (!obj.has_value()) return true;
            if (const auto* s = std::any_cast<std::string>(&obj)) return s->empty();
            return false;
        case ContrastEnum::Equal:
            return ValuesEqual(obj, value);
        case ContrastEnum::Not:
            // Not is therefore no exact opposite of Equal: an empty obj compared with the int 3
            // fails both.
            if (!obj.has_value()) return false;
            if (const auto* e = std::any_cast<EnumProp>(&obj)) {
                const auto mask = MaskOf(value);
                if (!mask) return false;
                // With mask 3, a bit value of 4 leaves 4 & ~3 = 4 and gives true, while 2 leaves 0
                // and gives false. A bit value of 0 gives false for every mask.
                return (static_cast<std::uint32_t>(e->value) & ~*mask) != 0;
            }
            return !ValuesEqual(obj, value);
    }
    return false;
}

InspectorShow::InspectorShow(std::string label) : label(std::move(label)) {}

InspectorShow::InspectorShow(std::string label, std::string attr)
    : label(std::move(label)), bind(InspectorShowBind(std::move(attr))) {}

InspectorShow::InspectorShow(std::string label, std::string attr, ContrastEnum Contrast, std::any value)
    : label(std::move(label)), bind(InspectorShowBind(std::move(attr), Contrast, std::move(value))) {}

InspectorShow::InspectorShow(std::string label, InspectorShowBind bind)
    : label(std::move(label)), bind(std::move(bind)) {}

EnumLabelAttribute::EnumLabelAttribute(std::string label) : label(std::move(label)) {}

EnumLabelAttribute::EnumLabelAttribute(std::string label, std::vector<int> order)
    : label(std::move(label)), order(std::move(order)) {}
