// Outside JSON is read by our own reader and, for anything it does not take, by nlohmann: either
// way the value (down to each number's kind) and every error must be nlohmann's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/JsonLimits.h"
#include "support/TextDamage.h"

namespace {

using nlohmann::json;

/// Equal values of equal kinds all the way down (json's == takes 1u, 1 and 1.0 as equal).
::testing::AssertionResult Same(const json& a, const json& b, const std::string& at = "$") {
    // Kinds are compared before anything else, so the later branches may rely on `b` having the
    // kind of `a`. The library's type_name() says "number" for unsigned, signed and floating
    // alike, so a failure can read "number vs number".
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " vs " << b.type_name();
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": sizes differ";
        // The first difference ends the walk, and its path is built on the way down, for example
        // $.vertices[0][2].
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto r = Same(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member counts differ";
        // Both iterators advance together, which the size check above makes safe for `jt`. The
        // library's default object keeps its keys sorted, so the order in the text plays no part.
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
            if (it.key() != jt.key()) return ::testing::AssertionFailure() << at << ": keys differ";
            if (auto r = Same(it.value(), jt.value(), at + "." + it.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        // Bit for bit: -0.0 and 0.0 are told apart.
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return ::testing::AssertionFailure() << at << ": " << x << " vs " << y;
        return ::testing::AssertionSuccess();
    }
    // Null, booleans, strings and both integer kinds end here; their kinds already match, so ==
    // can no longer equate 1 with 1.0.
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

/// What nlohmann makes of `text`: the value, or the error's message.
struct Outcome {
    // It starts false and is set only after the parse returns, so a throw leaves a refusal with
    // its message.
    bool ok = false;
    json value;
    std::string error;
};

Outcome Nlohmann(const std::string& text) {
    Outcome o;
    try {
        o.value = json::parse(text);
        o.ok = true;
    } catch (const json::exception& e) {
        o.error = e.what();
    }
    return o;
}

// Only the library's own exceptions become an outcome. The nesting limit throws a
// std::runtime_error, which passes through here and fails the test, so compared texts must stay
// within the limit.
Outcome Ours(const std::string& text) {
    Outcome o;
    try {
        o.value = platform::ParseJsonLimited(text);
        o.ok = true;
    } catch (const json::exception& e) {
        o.error = e.what();
    }
    return o;
}

::testing::AssertionResult AsNlohmann(const std::string& text) {
    // The two outcomes are compared in steps: first whether both accept, then the exact error text
    // if both refuse, otherwise the values.
    const Outcome want = Nlohmann(text), got = Ours(text);
    if (want.ok != got.ok)
        return ::testing::AssertionFailure() << (want.ok ? "refused valid JSON: " + got.error
                                                         : "accepted what nlohmann refuses: " + want.error);
    if (!want.ok) {
        if (want.error != got.error)
            return ::testing::AssertionFailure()
                   << "error '" << got.error << "', nlohmann's '" << want.error << "'";
        return ::testing::AssertionSuccess();
    }
    return Same(got.value, want.value);
}

TEST(JsonRead, EveryContentFileReadsAsNlohmannReadsIt) {
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(FISTWAVE_CONTENT_DIR)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        // Binary mode hands the parser the file's bytes unchanged, line endings included.
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_TRUE(AsNlohmann(ss.str())) << e.path();
        ++files;
    }
    // A wrong or nearly empty content directory would make the loop pass without testing much;
    // this minimum catches that.
    EXPECT_GT(files, 30u);
}

TEST(JsonRead, EachKindOfValueAndEachErrorIsNlohmanns) {
    // The integer edges sit in pairs: 18446744073709551615 is 2^64 - 1, the largest unsigned
    // value, and one more has to become a float; -9223372036854775808 is the smallest signed
    // value, and one less does the same. The string with a NUL inside is given its length of 5,
    // since a plain literal would end at the NUL.
    const std::vector<std::string> cases = {
        // numbers: unsigned, signed and floating kinds, the edges of each, exponents, signed zeros
        "0",
        "-0",
        "7",
        "-7",
        "0.5",
        "-0.0",
        "1e5",
        "1E+5",
        "-1e-5",
        "2.5e-3",
        "123456789012345678",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "0.1",
        "3.141592653589793238462643",
        "1e308",
        "1e309",
        "-1e400",
        "1e-320",
        "1e-400",
        "[0.30000000000000004, 1.7976931348623157e308, 5e-324, 4.9406564584124654e-324]",
        // malformed numbers
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "1.5.2",
        "--1",
        "NaN",
        "Infinity",
        // strings: plain, escapes, \u (with and without surrogates), UTF-8, control characters
        R"("")",
        R"("plain")",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u00e9\u4e2d")",
        R"("\ud83d\ude00")",
        R"("\ud83d")",
        R"("\u12")",
        R"("\x")",
        "\"\xE4\xB8\xAD\xE6\x96\x87\"",
        "\"\xF0\x9F\x98\x80\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xE4\xB8\"",
        "\"\x80\"",
        std::string("\"a\0b\"", 5),
        "\"tab\there\"",
        "\"\x7f\"",
        R"("unterminated)",
        // literals and containers
        "true",
        "false",
        "null",
        "tru",
        "nul",
        "[]",
        "{}",
        "[[]]",
        "[1,]",
        "[,1]",
        "[1 2]",
        "{\"a\":}",
        "{\"a\" 1}",
        "{1: 2}",
        "{\"a\": 1,}",
        R"({"a": 1, "a": 2})",
        R"({"b": [1, {"c": null}], "a": true})",
        // whitespace, trailing text, byte order marks, empty input
        " \t\r\n[ 1 , 2 ]\n ",
        "[1] x",
        "[1]]",
        "",
        "   ",
        "\xEF\xBB\xBF[1]",
        "\xEF\xBB[1]",
        "/* c */ 1",
    };
    for (const std::string& text : cases) EXPECT_TRUE(AsNlohmann(text)) << "text: " << text;
}

TEST(JsonRead, DamagedDocumentsGiveNlohmannsAnswer) {
    const std::string doc =
        R"({"kind": "Mesh", "name": "中文 \"q\"", "vertices": [[0.25, -1, 3e2], [1, 2, 3]],
        "triangles": [0, 1, 2], "flags": [true, false, null], "nested": {"a": {"b": [[], {}]}}, "n": -12})";
    // The undamaged document has to be accepted first; if it were refused, the rounds below would
    // mostly compare one refusal with another.
    ASSERT_TRUE(Ours(doc).ok);
    // The replacement characters are those that carry meaning in JSON: structure, number parts,
    // letters that start literals or escapes, the backslash, and two bytes that are not complete
    // UTF-8 by themselves.
    const std::string alphabet = "{}[]\",:.-+eE0123456789 tfnu\\\x80\xE4";
    std::uint32_t s = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text = doc;
        // Rounds cycle through one, two and three edits: round 0 makes 1, round 2 makes 3, round 3
        // makes 1 again. Editing stops early if the text becomes empty.
        const int edits = 1 + round % 3;
        for (int k = 0; k < edits && !text.empty(); ++k) testsupport::DamageOnce(text, s, alphabet);
        // An assertion rather than an expectation, so the run stops at the first differing text
        // instead of printing thousands.
        ASSERT_TRUE(AsNlohmann(text)) << "text: " << text;
    }
}

TEST(JsonRead, NestingPastTheLimitIsRefusedBeforeAnyValueIsBuilt) {
    // With 300 opening brackets and a limit of 256, the bracket that goes too deep is the 257th,
    // at offset 256 counted from zero, which is the byte the message must give.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    try {
        platform::ParseJsonLimited(deep);
        // Reached only if the call returned, which would mean that the limit was not applied.
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "JSON nests deeper than 256 levels at byte 256");
    }
    // At the limit it is read; a lower limit refuses the same text.
    const std::string ok = std::string(256, '[') + std::string(256, ']');
    EXPECT_TRUE(platform::ParseJsonLimited(ok).is_array());
    // The limit is inclusive: [[1]] nests two levels, so it is refused at 1 and read at 2.
    EXPECT_THROW(platform::ParseJsonLimited("[[1]]", 1), std::runtime_error);
    EXPECT_TRUE(platform::ParseJsonLimited("[[1]]", 2).is_array());
}

}  // namespace
