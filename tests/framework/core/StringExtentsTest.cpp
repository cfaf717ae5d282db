/*
 * Pins the exact text produced by the number formatting, pair listing, string appending and map
 * logging helpers. Most tests walk a table of inputs and expected strings in one loop and attach
 * the input or a case name to a failure. The logging tests place a LogCapture before the call and
 * then look for the finished line and its level. Expected strings are compared character by
 * character, so separators, line ends, sign handling and key order are part of the contract.
 */
#include "core/StringExtents.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"

namespace {

using platform::LogCapture;
using platform::LogLevel;

// One input with its expected text at a minimum of two digits and of four digits.
struct IntCase {
    int in;
    const char* d2;
    const char* d4;
};

// The width counts digits and leaves out the sign: -7 becomes "-07" and "-0007". Longer numbers
// are written in full, as 123 is at width two. INT_MIN is listed because its magnitude does not
// fit in an int, so simply negating it would overflow.
TEST(StringExtentsTest, ZeroPaddedIntegers) {
    const IntCase cases[] = {
        {0, "00", "0000"},
        {1, "01", "0001"},
        {7, "07", "0007"},
        {10, "10", "0010"},
        {12, "12", "0012"},
        {123, "123", "0123"},
        {12345, "12345", "12345"},
        {-7, "-07", "-0007"},
        {-123, "-123", "-0123"},
        {INT_MAX, "2147483647", "2147483647"},
        {INT_MIN, "-2147483648", "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringExtents::ToD2(c.in), c.d2) << c.in;
        EXPECT_EQ(StringExtents::ToD4(c.in), c.d4) << c.in;
    }
}

TEST(StringExtentsTest, FirstLevelTitleReadsLevel01) {
    EXPECT_EQ("LEVEL " + StringExtents::ToD2(1), "LEVEL 01");
}

struct FloatPadCase {
    float in;
    const char* d2;
    const char* d4;
};

// Rounding comes before padding: 2.5 goes to 3 and then "03", where rounding half to even would
// give "02". -0.4 rounds to zero and loses its minus sign. 1e10 lies outside the range of a 32-bit
// int, so the value cannot be routed through one. NaN and the infinities become words without
// padding.
TEST(StringExtentsTest, FloatsRoundHalfAwayFromZeroThenPad) {
    const float inf = std::numeric_limits<float>::infinity();
    const FloatPadCase cases[] = {
        {7.0f, "07", "0007"},          {7.4f, "07", "0007"},          {7.5f, "08", "0008"},
        {2.5f, "03", "0003"},          {-7.5f, "-08", "-0008"},       {-0.4f, "00", "0000"},
        {0.5f, "01", "0001"},          {123.6f, "124", "0124"},       {1e10f, "10000000000", "10000000000"},
        {std::nanf(""), "NaN", "NaN"}, {inf, "Infinity", "Infinity"}, {-inf, "-Infinity", "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringExtents::ToD2(c.in), c.d2) << c.in;
        EXPECT_EQ(StringExtents::ToD4(c.in), c.d4) << c.in;
    }
}

struct N2Case {
    float in;
    const char* out;
};

// Grouping has to follow rounding, since rounding can add a digit: 999.995 turns into 1000.00 and
// only then needs its comma.
TEST(StringExtentsTest, N2OfFloatGroupsAndRoundsToTwoDecimals) {
    const float inf = std::numeric_limits<float>::infinity();
    const N2Case cases[] = {
        {0.0f, "0.00"},
        {1234.5f, "1,234.50"},
        {-1234.567f, "-1,234.57"},
        {12.0f, "12.00"},
        {999.0f, "999.00"},
        {1000.0f, "1,000.00"},
        {123456.0f, "123,456.00"},
        {1000000.0f, "1,000,000.00"},
        {0.125f, "0.13"},  // exact binary midpoint goes away from zero
        {-0.125f, "-0.13"},
        {2.675f, "2.68"},  // read as the decimal 2.675, not its binary neighbour 2.67499995
        {0.005f, "0.01"},
        {0.004f, "0.00"},
        {999.995f, "1,000.00"},  // carry into a new thousands group
        {9.999f, "10.00"},
        {-0.001f, "0.00"},  // rounds to zero: no minus sign
        {-0.0f, "0.00"},
        {999999.9f, "999,999.90"},
        {std::nanf(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(StringExtents::ToN2(c.in), c.out) << c.in;
}

TEST(StringExtentsTest, N2OfTinyAndHugeFloatsStaysWellFormed) {
    // The smallest positive float must come out as plain zero, without an exponent.
    EXPECT_EQ(StringExtents::ToN2(std::numeric_limits<float>::denorm_min()), "0.00");
    // The expected length is 39 digits, 12 commas between 13 groups, and 3 characters for ".00",
    // 54 in total.
    const std::string max = StringExtents::ToN2(std::numeric_limits<float>::max());
    // 39 whole digits in 13 groups.
    EXPECT_EQ(max.size(), 39u + 12u + 3u) << max;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(max.rfind("340,282,", 0), 0u) << max;
    EXPECT_EQ(max.substr(max.size() - 3), ".00") << max;
    EXPECT_EQ(StringExtents::ToN2(-std::numeric_limits<float>::max()), "-" + max);
}

// Integers need their own path to stay exact: converted to float, INT_MAX would round to
// 2147483648 and end in 648 instead of 647. The decimals are therefore a fixed ".00".
TEST(StringExtentsTest, N2OfInteger) {
    const std::pair<int, const char*> cases[] = {
        {0, "0.00"},
        {7, "7.00"},
        {-7, "-7.00"},
        {999, "999.00"},
        {1000, "1,000.00"},
        {-1234, "-1,234.00"},
        {123456, "123,456.00"},
        {1234567, "1,234,567.00"},
        {INT_MAX, "2,147,483,647.00"},
        {INT_MIN, "-2,147,483,648.00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StringExtents::ToN2(in), out) << in;
}

// Each pair becomes "( key : value )" followed by \r\n, the last one included, and an empty
// container gives an empty string. An empty value leaves both spaces around it in place, as in "(
// a :  )".
TEST(StringExtentsTest, DicStrListsPairsInEnumerationOrder) {
    EXPECT_EQ(StringExtents::ToDicStr(std::map<std::string, std::string>{}), "");
    EXPECT_EQ(StringExtents::ToDicStr(std::vector<std::pair<std::string, std::string>>{}), "");
    EXPECT_EQ(StringExtents::ToDicStr(std::map<std::string, std::string>{{"a", "b"}}), "( a : b )\r\n");

    // Deliberately unsorted: the vector must be listed as added, z before a, while the map built
    // from it below lists a before z. The Chinese key sorts last because its UTF-8 bytes compare
    // higher than ASCII letters.
    const std::vector<std::pair<std::string, std::string>> added{{"z", "1"}, {"a", ""}, {"关卡", "第一"}};
    EXPECT_EQ(StringExtents::ToDicStr(added), "( z : 1 )\r\n( a :  )\r\n( 关卡 : 第一 )\r\n");

    const std::map<std::string, std::string> sorted(added.begin(), added.end());
    EXPECT_EQ(StringExtents::ToDicStr(sorted), "( a :  )\r\n( z : 1 )\r\n( 关卡 : 第一 )\r\n");
}

TEST(StringBuilderExtensTest, AppendsTabsTextAndLineEnds) {
    struct Case {
        const char* name;
        // The table's lambdas spell out std::string& as their return type; a deduced one would be
        // a copy, and the address check in the loop would be meaningless.
        std::function<std::string&(std::string&)> op;
        const char* expected;
    };
    // Zero and negative tab counts both mean no tabs. INT_MIN is the extreme case: code that
    // negated the count or counted down from it would go wrong there.
    const Case cases[] = {
        {"AppendN", [](std::string& b) -> std::string& { return StringBuilderExtens::AppendN(b, "x"); },
         "pre:x\r\n"},
        {"AppendTN t=2",
         [](std::string& b) -> std::string& { return StringBuilderExtens::AppendTN(b, "x", 2); },
         "pre:\t\tx\r\n"},
        {"AppendTN t=0",
         [](std::string& b) -> std::string& { return StringBuilderExtens::AppendTN(b, "x", 0); },
         "pre:x\r\n"},
        {"AppendTN t=-3",
         [](std::string& b) -> std::string& { return StringBuilderExtens::AppendTN(b, "x", -3); },
         "pre:x\r\n"},
        {"AppendT t=3",
         [](std::string& b) -> std::string& { return StringBuilderExtens::AppendT(b, "x", 3); },
         "pre:\t\t\tx"},
        {"AppendT t=-1",
         [](std::string& b) -> std::string& { return StringBuilderExtens::AppendT(b, "x", -1); }, "pre:x"},
        {"AppendT INT_MIN",
         [](std::string& b) -> std::string& { return StringBuilderExtens::AppendT(b, "", INT_MIN); }, "pre:"},
    };
    for (const auto& c : cases) {
        // Starts with some text, so a helper that overwrote the buffer instead of appending would
        // be caught.
        std::string bui = "pre:";
        std::string& back = c.op(bui);
        EXPECT_EQ(&back, &bui) << c.name << ": must return the same builder";
        EXPECT_EQ(bui, c.expected) << c.name;
    }
}

// The innermost call runs first: "{" and a line end, then a tab, "a" and a line end, then "}"
// without one. Each step works on bui itself only because the helpers return a reference to it.
TEST(StringBuilderExtensTest, CallsChainOnTheReturnedBuilder) {
    std::string bui;
    StringBuilderExtens::AppendT(
        StringBuilderExtens::AppendTN(StringBuilderExtens::AppendN(bui, "{"), "a", 1), "}", 0);
    EXPECT_EQ(bui, "{\r\n\ta\r\n}");
}

// Pairs a log function with the level it must use. The std::function fixes the argument type to a
// string map, which lets the generic lambdas of the table share one field.
struct DebugLevelCase {
    const char* name;
    LogLevel level;
    std::function<void(const std::map<std::string, std::string>&, const char*)> logMap;
};

TEST(DebugExtentsTest, EachFunctionLogsTheLineAtItsLevel) {
    const DebugLevelCase cases[] = {
        {"ToDebug", LogLevel::Info, [](const auto& d, const char* t) { DebugExtents::ToDebug(d, t); }},
        {"ToDebug_Waring", LogLevel::Warning,
         [](const auto& d, const char* t) { DebugExtents::ToDebug_Waring(d, t); }},
        {"ToDebug_Error", LogLevel::Error,
         [](const auto& d, const char* t) { DebugExtents::ToDebug_Error(d, t); }},
    };
    const LogLevel all[] = {LogLevel::Info, LogLevel::Warning, LogLevel::Error};
    for (const auto& c : cases) {
        // A new capture for each row, so lines logged by earlier rows are not counted.
        LogCapture cap;
        c.logMap({{"a", "b"}, {"c", "d"}}, "配置");
        EXPECT_TRUE(cap.Has(c.level, R"(配置 -> {"a":"b","c":"d"})")) << c.name;
        // Exactly one line at the expected level and none at the other two, which rules out a
        // function that logs twice or at two levels.
        for (LogLevel other : all) EXPECT_EQ(cap.Count(other), other == c.level ? 1u : 0u) << c.name;
    }
}

TEST(DebugExtentsTest, PairsKeepInsertionOrderAndOverloadsMatchLevels) {
    // z comes before a, so a JSON object that sorted its keys would produce a different line and
    // fail.
    const std::vector<std::pair<std::string, int>> added{{"z", 1}, {"a", 2}};
    LogCapture cap;
    DebugExtents::ToDebug(added, "t");
    DebugExtents::ToDebug_Waring(added, "w");
    DebugExtents::ToDebug_Error(added, "e");
    EXPECT_TRUE(cap.Has(LogLevel::Info, R"(t -> {"z":1,"a":2})"));
    EXPECT_TRUE(cap.Has(LogLevel::Warning, R"(w -> {"z":1,"a":2})"));
    EXPECT_TRUE(cap.Has(LogLevel::Error, R"(e -> {"z":1,"a":2})"));
}

// Size alone does not decide between plain and exponent form: 1e15 is written "1E+15", while the
// larger 12345678901234568 stays plain because its digits are all significant. Small values switch
// between 0.0001 and 0.00001. Exponents carry a sign and at least two digits, as in "1E-05".
TEST(StringExtentsTest, ToPlainWritesNumbersInThePlatformsPlainForm) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> doubles[] = {
        {100000, "100000"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {-2.5e-7, "-2.5E-07"},
        {1.0 / 3, "0.3333333333333333"},
        {12345678901234568.0, "12345678901234568"},  // 17 digits stay plain up to 10^16
        {1.2345678901234568e17, "1.2345678901234568E+17"},
        {-3, "-3"},
        {0, "0"},
        {1.5e300, "1.5E+300"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (auto [value, text] : doubles) EXPECT_EQ(StringExtents::ToPlain(value), text) << text;
    // Floats need their own overload: 0.1f widened to double would print as 0.10000000149011612,
    // not "0.1". Their switch to exponent form also comes earlier, with 1e7f already "1E+07" while
    // 16777216 stays plain.
    const std::pair<float, const char*> floats[] = {
        {100000.0f, "100000"}, {1e6f, "1000000"}, {1e7f, "1E+07"},        {16777216.0f, "16777216"},
        {0.1f, "0.1"},         {1e-4f, "0.0001"}, {1e-5f, "1E-05"},       {3.4028235e38f, "3.4028235E+38"},
        {-0.5f, "-0.5"},       {0.0f, "0"},       {std::nanf(""), "NaN"},
    };
    for (auto [value, text] : floats) EXPECT_EQ(StringExtents::ToPlain(value), text) << text;
}

// The value 3 differs from the position 0, so the key "3" in the test shows that the underlying
// value is written.
enum class Kind { A = 3 };

// JSON keys must be text, so other key types are converted first. Keys and values follow different
// rules: a bool key becomes "False" or "True", while a bool value stays a JSON true or false.
TEST(DebugExtentsTest, MapsBecomeJsonObjectsWithTextKeys) {
    EXPECT_EQ(DebugExtents::Line(std::map<std::string, std::string>{}, "empty"), "empty -> {}");
    EXPECT_EQ(DebugExtents::Line(std::map<int, int>{{-1, 2}, {10, 3}}, "i"), R"(i -> {"-1":2,"10":3})");
    EXPECT_EQ(DebugExtents::Line(std::map<bool, bool>{{false, true}, {true, false}}, "b"),
              R"(b -> {"False":true,"True":false})");
    EXPECT_EQ(DebugExtents::Line(std::map<Kind, std::string>{{Kind::A, "x"}}, "k"), R"(k -> {"3":"x"})");
    EXPECT_EQ(DebugExtents::Line(std::map<float, float>{{0.5f, 0.1f}, {2.0f, 1.5f}}, "f"),
              R"(f -> {"0.5":0.1,"2":1.5})");
    // Number keys in the plain form, not the shortest exponent form ("1e+05").
    EXPECT_EQ(DebugExtents::Line(std::map<float, int>{{1e-4f, 1}, {1e5f, 2}, {1e8f, 3}}, "p"),
              R"(p -> {"0.0001":1,"100000":2,"1E+08":3})");
    EXPECT_EQ(DebugExtents::Line(std::map<double, int>{{1e5, 1}, {1e15, 2}}, "d"),
              R"(d -> {"100000":1,"1E+15":2})");
    EXPECT_EQ(DebugExtents::Line(std::map<std::string, std::vector<int>>{{"v", {1, 2}}}, "n"),
              R"(n -> {"v":[1,2]})");
    // Quotes and control characters are escaped; Chinese text is kept as it is.
    EXPECT_EQ(DebugExtents::Line(std::map<std::string, std::string>{{"q\"", "行\n"}}, "s"),
              "s -> {\"q\\\"\":\"行\\n\"}");
}

TEST(DebugExtentsTest, InvalidUtf8IsReplacedInsteadOfThrowing) {
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and "b" is one. The byte 0xFF cannot occur in valid UTF-8.
    const std::map<std::string, std::string> bad{{"k", std::string("a\xff"
                                                                   "b")}};
    LogCapture cap;
    EXPECT_NO_THROW(DebugExtents::ToDebug(bad, "bad"));
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character; the letters around the bad
    // byte survive.
    EXPECT_TRUE(cap.Has(LogLevel::Info,
                        "bad -> {\"k\":\"a\xEF\xBF\xBD"
                        "b\"}"));
}

TEST(DebugExtentsTest, LevelNames) {
    // Integers are padded to four digits as with ToD4, sign not counted, whereas a string is
    // returned as given, even when empty.
    EXPECT_EQ(DebugExtents::ToLevelName(12), "0012");
    EXPECT_EQ(DebugExtents::ToLevelName(1), "0001");
    EXPECT_EQ(DebugExtents::ToLevelName(12345), "12345");
    EXPECT_EQ(DebugExtents::ToLevelName(-5), "-0005");
    EXPECT_EQ(DebugExtents::ToLevelName(std::string("Level_3")), "Level_3");
    EXPECT_EQ(DebugExtents::ToLevelName(std::string("")), "");
}

}  // namespace
