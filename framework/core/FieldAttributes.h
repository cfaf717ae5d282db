#pragma once
// Declarative metadata for the property inspector: field labels with an optional display
// condition, enumeration labels and value order, a min/max pair, and empty class markers.
//
// C++ has no attributes on fields, so these are plain data types that a component holds as static
// metadata next to the field they describe, e.g.
//     static inline const InspectorShow InitOpenUI_Show{"初始打开UI"};
// The running game does not read them; the one piece of logic is InspectorShowBind::Eq.
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

/// Kind of display condition.
enum class ContrastEnum : std::int32_t { Not = 0, Equal = 1, Null = 2 };

/// An enumeration value as its index and its bit value, for the Not test against a bit mask.
class EnumProp {
public:
    int index = 0;
    int value = 0;

    friend bool operator==(const EnumProp&, const EnumProp&) = default;
};

/// A min/max pair.
struct RangeSlider {
    float Min = 0.0f;
    float Max = 0.0f;

    friend bool operator==(const RangeSlider&, const RangeSlider&) = default;
};

/// Display condition: compare the field named `Attr` with `value` in the way `Contrast` says.
///
/// A null object is an empty std::any. Equality is the value's own equality, which (as for boxed
/// values) requires the same type: the int 3 equals the int 3 but not the long 3 or the double 3.0.
/// Floating values follow the boxed rule too: NaN equals NaN, 0.0 equals -0.0. The one widening is
/// text: std::string, std::string_view and const char* compare by content with each other (a null
/// const char* equals nothing). Built in: bool, the character and integer types, float, double,
/// long double, the text types, EnumProp, RangeSlider and ContrastEnum; AddEquality<T>() adds
/// another type. Values of any other type equal nothing (two empty objects are still equal).
class InspectorShowBind {
public:
    std::string Attr;
    ContrastEnum Contrast = ContrastEnum::Null;
    std::any value;

    /// The condition (attr, Null, null): show when the field is null or an empty text.
    explicit InspectorShowBind(std::string attr);
    /// The condition from the three parts.
    InspectorShowBind(std::string attr, ContrastEnum Contrast, std::any value);

    /// Does the current value `obj` of the field named `Attr` meet the condition?
    /// Null: true for an empty `obj` or an empty std::string (exactly that type), else false.
    /// Equal: `obj` equals `value` (see the class comment); an empty `obj` equals only an empty `value`.
    /// Not: false for an empty `obj`; for an EnumProp, true when its bit value has a bit outside the
    /// 32-bit mask in `value` (false when `value` holds no integer, as there is no mask to test);
    /// for anything else, true when `obj` does not equal `value`. An unknown Contrast gives false.
    bool Eq(const std::any& obj) const;

    /// Teaches the equality table type T, compared with its operator==.
    template <class T>
    static void AddEquality() {
        AddEqualityFn(typeid(T), [](const std::any& a, const std::any& b) {
            return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
        });
    }

    /// True when `a` and `b` are equal under the rules above.
    static bool ValuesEqual(const std::any& a, const std::any& b);

private:
    using EqualFn = bool (*)(const std::any&, const std::any&);
    static void AddEqualityFn(std::type_index type, EqualFn fn);
};

/// A field's label and optional display condition.
class InspectorShow {
public:
    std::string label;
    std::optional<InspectorShowBind> bind;

    /// `label`, no condition.
    explicit InspectorShow(std::string label);
    /// `label` and the condition (attr, Null, null).
    InspectorShow(std::string label, std::string attr);
    /// `label` and the condition (attr, Contrast, value).
    InspectorShow(std::string label, std::string attr, ContrastEnum Contrast, std::any value);
    /// `label` and the given condition.
    InspectorShow(std::string label, InspectorShowBind bind);
};

/// An enumeration field's label and the order in which its values are listed.
class EnumLabelAttribute {
public:
    std::string label;
    std::vector<int> order;

    /// `label`, empty `order`.
    explicit EnumLabelAttribute(std::string label);
    /// `label` and `order`.
    EnumLabelAttribute(std::string label, std::vector<int> order);
};

/// Class marker. A class carries it by declaring `static constexpr AAutoQuote AutoQuoteMark{};`.
struct AAutoQuote {};

/// True when T carries the AAutoQuote marker (a static member AutoQuoteMark of that type).
template <class T>
concept HasAAutoQuote = requires {
    requires std::is_same_v<std::remove_cvref_t<decltype(T::AutoQuoteMark)>, AAutoQuote>;
};

/// Interface marker with no members.
class IAutoQuote {
public:
    virtual ~IAutoQuote() = default;
};
