/*
 * Pins down when an InspectorShowBind condition is met, and what the related attribute types
 * store. A bind holds a condition and a value in a std::any, and Eq compares that value with the
 * object's; most of this is tested through tables of EqCase rows run by RunCases. The type held in
 * the any counts as well as the value, so an int 3 does not equal a long long 3. AddEquality is a
 * static registration that also changes binds built earlier. Whether a class carries the
 * AutoQuoteMark is settled at compile time.
 */
#include "core/FieldAttributes.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The value goes to the constructor and obj to Eq. An empty any, written {}, stands for null on
// either side.
struct EqCase {
    const char* name;
    ContrastEnum contrast;
    std::any value;
    std::any obj;
    bool expected;
};

void RunCases(const std::vector<EqCase>& cases) {
    for (const auto& c : cases) {
        const InspectorShowBind bind("field", c.contrast, c.value);
        // A non-fatal check, so one failing row does not hide the rest; the row's name is printed
        // with it.
        EXPECT_EQ(bind.Eq(c.obj), c.expected) << c.name;
    }
}

TEST(InspectorShowBindTest, NullMeansNullOrEmptyString) {
    // Kept as a pointer so that the any holds a const char*. The Null condition recognises an
    // empty std::string, not an empty C string.
    const char* emptyLiteral = "";
    RunCases({
        {"null object", ContrastEnum::Null, {}, {}, true},
        {"empty string", ContrastEnum::Null, {}, std::string(), true},
        {"non-empty string", ContrastEnum::Null, {}, std::string("a"), false},
        {"integer 0", ContrastEnum::Null, {}, 0, false},
        {"false", ContrastEnum::Null, {}, false, false},
        {"empty C string is not exactly a string", ContrastEnum::Null, {}, emptyLiteral, false},
        {"EnumProp", ContrastEnum::Null, {}, EnumProp{}, false},
        // The compared value plays no part in the Null test.
        {"value ignored", ContrastEnum::Null, std::string("x"), std::string(), true},
    });
    // The one-argument constructor is this condition.
    EXPECT_TRUE(InspectorShowBind("f").Eq(std::string()));
    EXPECT_FALSE(InspectorShowBind("f").Eq(std::string("a")));
}

// Numbers must have the same type to be equal, while std::string, string_view and C strings are
// compared by content across types. NaN equals NaN here, unlike with the == operator. A null C
// string equals not even an empty string, and an empty any equals only another empty any.
TEST(InspectorShowBindTest, EqualUsesTheValuesOwnEquality) {
    const char* a = "a";
    RunCases({
        {"int 3 vs 3", ContrastEnum::Equal, 3, 3, true},
        {"int 3 vs 4", ContrastEnum::Equal, 3, 4, false},
        {"int vs long long of the same number", ContrastEnum::Equal, 3, 3LL, false},
        {"int vs double of the same number", ContrastEnum::Equal, 3, 3.0, false},
        {"bool", ContrastEnum::Equal, true, true, true},
        {"bool vs int", ContrastEnum::Equal, true, 1, false},
        {"int64", ContrastEnum::Equal, std::int64_t{1} << 40, std::int64_t{1} << 40, true},
        {"float", ContrastEnum::Equal, 0.5f, 0.5f, true},
        {"float NaN equals NaN", ContrastEnum::Equal, std::nanf(""), std::nanf(""), true},
        {"double NaN vs 1", ContrastEnum::Equal, std::nan(""), 1.0, false},
        {"zero vs negative zero", ContrastEnum::Equal, 0.0, -0.0, true},
        {"string", ContrastEnum::Equal, std::string("a"), std::string("a"), true},
        {"string differs", ContrastEnum::Equal, std::string("a"), std::string("b"), false},
        {"C string vs string by content", ContrastEnum::Equal, a, std::string("a"), true},
        {"string_view vs C string", ContrastEnum::Equal, std::string_view("ab"), "ab", true},
        {"null C string", ContrastEnum::Equal, std::string(), static_cast<const char*>(nullptr), false},
        {"string vs int", ContrastEnum::Equal, std::string("3"), 3, false},
        {"EnumProp same", ContrastEnum::Equal, EnumProp{1, 2}, EnumProp{1, 2}, true},
        {"EnumProp differs", ContrastEnum::Equal, EnumProp{1, 2}, EnumProp{2, 2}, false},
        {"RangeSlider", ContrastEnum::Equal, RangeSlider{0, 1}, RangeSlider{0, 1}, true},
        {"ContrastEnum", ContrastEnum::Equal, ContrastEnum::Not, ContrastEnum::Not, true},
        {"null vs null", ContrastEnum::Equal, {}, {}, true},
        {"null vs 0", ContrastEnum::Equal, 0, {}, false},
        {"0 vs null value", ContrastEnum::Equal, {}, 0, false},
        {"empty string vs null", ContrastEnum::Equal, {}, std::string(), false},
    });
}

// For an EnumProp the condition asks whether any of its bits, the second number, lies outside the
// mask: 6 & ~2 leaves 4, so it is met; 6 & ~6 leaves 0, so it is not. A mask of 0x7FFFFFFF against
// -1 leaves the sign bit. A mask that is missing or no integer never meets it. Other objects are
// tested for plain inequality, except that a null object gives false whatever the value.
TEST(InspectorShowBindTest, NotTestsBitsOfEnumPropsAndInequalityOfTheRest) {
    RunCases({
        {"bits 1,2 vs mask 2", ContrastEnum::Not, 2, EnumProp{0, 6}, true},
        {"bits 1,2 vs mask 6", ContrastEnum::Not, 6, EnumProp{0, 6}, false},
        {"bits 1,2 vs mask 7", ContrastEnum::Not, 7, EnumProp{0, 6}, false},
        {"no bits", ContrastEnum::Not, 0, EnumProp{3, 0}, false},
        {"index plays no part", ContrastEnum::Not, 0, EnumProp{5, 1}, true},
        {"mask as int64", ContrastEnum::Not, std::int64_t{6}, EnumProp{0, 6}, false},
        {"mask as unsigned all bits", ContrastEnum::Not, 0xFFFFFFFFu, EnumProp{0, -1}, false},
        {"sign bit outside mask", ContrastEnum::Not, 0x7FFFFFFF, EnumProp{0, -1}, true},
        {"mask is no integer", ContrastEnum::Not, std::string("6"), EnumProp{0, 6}, false},
        {"mask missing", ContrastEnum::Not, {}, EnumProp{0, 6}, false},
        {"null object", ContrastEnum::Not, 3, {}, false},
        {"null object, null value", ContrastEnum::Not, {}, {}, false},
        {"int equal", ContrastEnum::Not, 3, 3, false},
        {"int differs", ContrastEnum::Not, 3, 4, true},
        {"int vs null value", ContrastEnum::Not, {}, 3, true},
        {"int vs long long", ContrastEnum::Not, 3LL, 3, true},
        {"string equal", ContrastEnum::Not, std::string("a"), std::string("a"), false},
        {"string differs", ContrastEnum::Not, std::string("a"), std::string("b"), true},
    });
}

TEST(InspectorShowBindTest, UnknownContrastIsNeverMet) {
    const InspectorShowBind bind("f", static_cast<ContrastEnum>(7), 3);
    // The stored value matches, so Equal would be met; an unknown condition gives false
    // regardless.
    EXPECT_FALSE(bind.Eq(3));
    EXPECT_FALSE(bind.Eq({}));
}

struct Point {
    int x = 0;
    int y = 0;
    // Having this operator is not enough: Eq does not use it until the type has been registered.
    bool operator==(const Point&) const = default;
};

TEST(InspectorShowBindTest, UnknownTypesEqualNothingUntilTaught) {
    const InspectorShowBind equal("f", ContrastEnum::Equal, Point{1, 2});
    const InspectorShowBind notEqual("f", ContrastEnum::Not, Point{1, 2});
    EXPECT_FALSE(equal.Eq(Point{1, 2}));
    // An unregistered type equals nothing, not even an identical value, so Not is met for two
    // equal points.
    EXPECT_TRUE(notEqual.Eq(Point{1, 2}));

    // Both binds already exist, so equality must be looked up when Eq runs, not when the bind is
    // built. The registration is not undone afterwards; Point is local to this file, which keeps
    // it from affecting other tests.
    InspectorShowBind::AddEquality<Point>();
    EXPECT_TRUE(equal.Eq(Point{1, 2}));
    EXPECT_FALSE(equal.Eq(Point{1, 3}));
    EXPECT_FALSE(notEqual.Eq(Point{1, 2}));
}

TEST(InspectorShowTest, ConstructorsBuildTheirConditions) {
    const InspectorShow plain("初始打开UI");
    EXPECT_EQ(plain.label, "初始打开UI");
    EXPECT_FALSE(plain.bind.has_value());

    const InspectorShow byName("标签", "attr");
    ASSERT_TRUE(byName.bind.has_value());
    EXPECT_EQ(byName.bind->Attr, "attr");
    EXPECT_EQ(byName.bind->Contrast, ContrastEnum::Null);
    // Without a value the any stays empty, which suits the Null condition because it ignores the
    // value.
    EXPECT_FALSE(byName.bind->value.has_value());

    const InspectorShow full("l", "attr", ContrastEnum::Equal, 3);
    ASSERT_TRUE(full.bind.has_value());
    EXPECT_EQ(full.bind->Contrast, ContrastEnum::Equal);
    EXPECT_TRUE(full.bind->Eq(3));

    const InspectorShow given("l", InspectorShowBind("other", ContrastEnum::Not, 2));
    ASSERT_TRUE(given.bind.has_value());
    EXPECT_EQ(given.bind->Attr, "other");
    // Bits 6 against mask 2 leave 4, so the ready-made bind kept its condition and its value.
    EXPECT_TRUE(given.bind->Eq(EnumProp{0, 6}));
}

TEST(InspectorShowTest, EnumValuesOfTheContrastKinds) {
    // Fixes the numbers, since renumbering would change what an integer cast to this type means.
    EXPECT_EQ(static_cast<std::int32_t>(ContrastEnum::Not), 0);
    EXPECT_EQ(static_cast<std::int32_t>(ContrastEnum::Equal), 1);
    EXPECT_EQ(static_cast<std::int32_t>(ContrastEnum::Null), 2);
}

TEST(EnumLabelAttributeTest, OrderIsEmptyUnlessGiven) {
    EXPECT_TRUE(EnumLabelAttribute("l").order.empty());
    // The order is kept as given, not sorted.
    EXPECT_EQ(EnumLabelAttribute("l", {2, 0, 1}).order, (std::vector<int>{2, 0, 1}));
}

struct MarkedScreen {
    static constexpr AAutoQuote AutoQuoteMark{};
    static inline const InspectorShow InitOpenUI_Show{"初始打开UI"};
};
struct PlainScreen {};
// Has the right member name but the wrong type, so detection must look at the type and not just at
// the name.
struct WrongMark {
    static constexpr int AutoQuoteMark = 0;
};

TEST(AAutoQuoteTest, MarkerIsDetectedOnlyWhenCarried) {
    // A wrong result here stops the build instead of failing a test at run time.
    static_assert(HasAAutoQuote<MarkedScreen>);
    static_assert(!HasAAutoQuote<PlainScreen>);
    static_assert(!HasAAutoQuote<WrongMark>);
    EXPECT_EQ(MarkedScreen::InitOpenUI_Show.label, "初始打开UI");
    EXPECT_FALSE(MarkedScreen::InitOpenUI_Show.bind.has_value());
}

}  // namespace
