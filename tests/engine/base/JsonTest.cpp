/*
 * Checks the conversion between C++ records and JSON text in both directions, including the
 * wording of its errors. The records declared first are bound to JSON by listing their members in
 * a macro, and the tests pass them through ToJson and FromJson. Failures are expected as
 * JsonError, which two helpers turn into message strings, so a test can look for the member path
 * and the reason inside them.
 */
#include "base/Json.h"

#include "math/MathJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jsontest {

// The smallest record, used both nested inside Settings and alone where a test needs only one
// integer member.
struct Level {
    int id = 0;
    bool operator==(const Level&) const = default;
};
FISTWAVE_JSON(Level, id)

struct SkinBuy {
    int Id = 0;
    std::string SkinPath;
    bool operator==(const SkinBuy&) const = default;
};
FISTWAVE_JSON(SkinBuy, Id, SkinPath)

enum class Mode { Off = 0, On = 1, Auto = 7 };

// Holds one member for each kind of value the tests cover. Several defaults are deliberately not
// zero or empty, so a member that kept its default can be told apart from one that was reset. The
// defaulted comparison covers the whole record, nested ones included.
struct Settings {
    int count = 5;
    std::int64_t big = 0;
    std::uint8_t small = 1;
    float speed = 1.5f;
    double ratio = 0.25;
    bool on = true;
    std::string name = "default";
    std::optional<std::string> note;
    std::vector<SkinBuy> skins;
    std::vector<int> numbers = {1, 2};
    std::map<std::string, int> table;
    Level level;
    Mode mode = Mode::Off;
    bool operator==(const Settings&) const = default;
};
// A new member has to be added to this list as well, or it takes no part in the conversion and a
// round trip loses its value.
FISTWAVE_JSON(Settings, count, big, small, speed, ratio, on, name, note, skins, numbers, table, level, mode)

// Declaration order differs from alphabetical order on purpose.
struct Ordered {
    int zeta = 1;
    int alpha = 2;
    int mid = 3;
};
FISTWAVE_JSON(Ordered, zeta, alpha, mid)

// Members whose JSON form comes from their own nlohmann conversions.
struct Placed {
    platform::Vector3 position;
    platform::Color tint{1.0f, 1.0f, 1.0f, 1.0f};
};
FISTWAVE_JSON(Placed, position, tint)

class Hidden {
public:
    Hidden() = default;
    explicit Hidden(int v) : _secret(v) {}
    int Secret() const { return _secret; }

private:
    // Has a getter but no setter, so reading JSON can fill it only through the macro placed inside
    // the class.
    int _secret = 0;
    FISTWAVE_JSON_INTRUSIVE(Hidden, _secret)
};

}  // namespace jsontest

using namespace jsontest;
using platform::FromJson;
using platform::Json;
using platform::JsonError;
using platform::ToJson;

namespace {

// The JsonError message of reading `text` as T, or "" when it read fine.
template <class T>
std::string ReadError(const std::string& text) {
    // Only JsonError is caught; an exception of another type escapes and fails the calling test.
    // The result is discarded because just the message matters.
    try {
        (void)FromJson<T>(text);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "";
}

// The writing counterpart of ReadError, with the same convention that an empty result means
// success.
template <class T>
std::string WriteError(const T& value) {
    try {
        (void)ToJson(value);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Json, RoundTripsEveryMemberKind) {
    // Each member gets a value other than its default, so one skipped by the conversion shows up
    // in the comparison. Several sit at the edge of their type: 255 is the largest 8-bit value,
    // and 1e-300 would become zero if it passed through a float.
    Settings s;
    s.count = -42;
    s.big = std::numeric_limits<std::int64_t>::min();
    s.small = 255;
    s.speed = 0.1f;
    s.ratio = 1e-300;
    s.on = false;
    s.name = "皮肤 \"quoted\" \\ \n\t end";
    s.note = "a note";
    s.skins = {{0, "Skin_Blue"}, {1, "Skin_Red"}};
    // The default is {1, 2}, so the empty array in the text must replace the existing elements,
    // not append to them or leave them alone.
    s.numbers = {};
    s.table = {{"a", 1}, {"中文", 2}};
    s.level.id = 3;
    s.mode = Mode::Auto;

    Settings back = FromJson<Settings>(ToJson(s));
    EXPECT_EQ(back, s);

    s.note.reset();
    EXPECT_EQ(FromJson<Settings>(ToJson(s)), s);
}

TEST(Json, WritesCompactTextInDeclarationOrder) {
    EXPECT_EQ(ToJson(Level{3}), R"({"id":3})");
    EXPECT_EQ(ToJson(std::vector<SkinBuy>{{0, "Skin_Blue"}}), R"([{"Id":0,"SkinPath":"Skin_Blue"}])");
    EXPECT_EQ(ToJson(Ordered{}), R"({"zeta":1,"alpha":2,"mid":3})");
    Settings s;
    // An empty optional is written as an explicit null and not left out.
    EXPECT_NE(ToJson(s).find(R"("note":null)"), std::string::npos);
}

TEST(Json, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
    Settings s = FromJson<Settings>(R"({"count": 9, "unknown": [1, {"x": null}], "level": {}})");
    Settings expected;
    expected.count = 9;
    EXPECT_EQ(s, expected);

    // A nested record only replaces the members it names.
    Settings t = FromJson<Settings>(R"({"skins": [{"Id": 4}], "level": {"id": 2, "other": true}})");
    // Stops the test here if the size is wrong, since the next line indexes the first element.
    ASSERT_EQ(t.skins.size(), 1u);
    EXPECT_EQ(t.skins[0], (SkinBuy{4, ""}));
    EXPECT_EQ(t.level.id, 2);
    EXPECT_EQ(t.name, "default");
}

TEST(Json, IntegersWrittenAsWholeFloatsAreIntegers) {
    EXPECT_EQ(FromJson<Level>(R"({"id": 3.0})").id, 3);
    EXPECT_EQ(FromJson<Level>(R"({"id": -2e3})").id, -2000);
}

TEST(Json, ValueOfTheWrongTypeIsAnErrorNamingTheMember) {
    struct Case {
        const char* text;
        const char* expected;  // substring of the message
    };
    // The range cases sit just past a limit where possible: 2147483648 is one above the largest
    // 32-bit int and 256 one above the largest 8-bit value. 1e39 fits a double but not a float.
    // Paths join nested names with a dot, array positions as [1] and map keys as ["a"]; when the
    // document itself has the wrong type, there is no member to name.
    const Case cases[] = {
        {R"({"count": "5"})", "member 'count': expected an integer, got a string"},
        {R"({"count": true})", "member 'count': expected an integer, got a boolean"},
        {R"({"count": 2.5})", "member 'count': expected an integer, got 2.5"},
        {R"({"count": null})", "member 'count': expected an integer, got null"},
        {R"({"count": 2147483648})", "member 'count': integer out of range"},
        {R"({"small": 256})", "member 'small': integer out of range"},
        {R"({"small": -1})", "member 'small': integer out of range"},
        {R"({"big": 1e19})", "member 'big': integer out of range"},
        {R"({"speed": 1e39})", "member 'speed': number out of range"},
        {R"({"speed": "1"})", "member 'speed': expected a number, got a string"},
        {R"({"on": 1})", "member 'on': expected a boolean, got an integer"},
        {R"({"name": 5})", "member 'name': expected a string, got an integer"},
        {R"({"note": 5})", "member 'note': expected a string, got an integer"},
        {R"({"skins": {}})", "member 'skins': expected an array, got an object"},
        {R"({"skins": [{"Id": 1}, {"Id": "2"}]})", "member 'skins[1].Id': expected an integer, got a string"},
        {R"({"skins": [3]})", "member 'skins[0]': expected an object, got an integer"},
        {R"({"numbers": [1, 2.5]})", "member 'numbers[1]': expected an integer, got 2.5"},
        {R"({"table": {"a": "x"}})", "member 'table[\"a\"]': expected an integer, got a string"},
        {R"({"level": {"id": []}})", "member 'level.id': expected an integer, got an array"},
        {R"({"mode": "On"})", "member 'mode': expected an integer, got a string"},
        {R"([1, 2])", "expected an object, got an array"},
        {R"("text")", "expected an object, got a string"},
        {R"(null)", "expected an object, got null"},
    };
    for (const Case& c : cases) {
        std::string message = ReadError<Settings>(c.text);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " gave: " << message;
    }
    // With an array at the top level the path starts with the index, without a name or dot before
    // it.
    EXPECT_NE(
        ReadError<std::vector<SkinBuy>>(R"([{"Id": 1}, {"SkinPath": 2}])").find("member '[1].SkinPath'"),
        std::string::npos);
}

TEST(Json, TextThatIsNotJsonGivesTheParsePosition) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"id": 1)", "parse error at line 1, column 9"},
        {"{\n  \"id\": x}", "parse error at line 2, column 9"},
        {"", "parse error at line 1, column 1"},
        {R"({"id": 1} trailing)", "parse error at line 1, column 13"},  // where "tra" stops being "true"
        {R"({'id': 1})", "parse error at line 1, column 2"},
    };
    for (const Case& c : cases) {
        std::string message = ReadError<Level>(c.text);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " gave: " << message;
        // The parser library's own message prefix must not leak into the text.
        EXPECT_EQ(message.find("[json.exception"), std::string::npos) << message;
    }
}

TEST(Json, OptionalStringDistinguishesNullFromEmpty) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({})", std::nullopt},
        {R"({"note": null})", std::nullopt},
        {R"({"note": ""})", std::string()},
        {R"({"note": "x"})", std::string("x")},
    };
    for (const Case& c : cases) EXPECT_EQ(FromJson<Settings>(c.text).note, c.expected) << c.text;

    Settings s;
    // An empty string has to be written as "" and not as null, or reading it back would give an
    // empty optional.
    s.note = "";
    EXPECT_EQ(FromJson<Settings>(ToJson(s)).note, std::optional<std::string>(""));
}

TEST(Json, ValuesWithoutAJsonFormAreWriteErrors) {
    Settings s;
    // JSON has no notation for NaN or infinity, so writing them must fail.
    s.speed = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(WriteError(s).find("member 'speed': not a finite number"), std::string::npos) << WriteError(s);

    Settings t;
    t.ratio = std::numeric_limits<double>::infinity();
    EXPECT_NE(WriteError(t).find("member 'ratio'"), std::string::npos);

    Settings u;
    // The byte C3 opens a two-byte sequence, but 28 is not a continuation byte. The bad string is
    // in the second element, so the path must carry index 1.
    u.skins = {{1, "ok"}, {2, std::string("bad \xC3\x28 byte")}};
    EXPECT_NE(WriteError(u).find("member 'skins[1].SkinPath': string is not valid UTF-8"), std::string::npos)
        << WriteError(u);

    // In order: a continuation byte with no lead, an overlong form of the slash, an encoded
    // surrogate, a code point above U+10FFFF, and a three-byte sequence cut off after two bytes.
    const char* notUtf8[] = {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8"};
    for (const char* text : notUtf8) EXPECT_NE(WriteError(std::string(text)), "") << "bytes of " << text;
    // Valid three-byte and four-byte sequences must still pass, so the check cannot simply refuse
    // everything outside ASCII.
    EXPECT_EQ(WriteError(std::string("中文 \xF0\x9F\x98\x80")), "");
}

TEST(Json, MembersWithTheirOwnConversionsUseThem) {
    // These floats are all exact in binary, which keeps the expected text short and predictable.
    Placed p{{1.0f, 2.5f, -3.0f}, {0.0f, 0.5f, 1.0f, 1.0f}};
    EXPECT_EQ(ToJson(p), R"({"position":[1.0,2.5,-3.0],"tint":[0.0,0.5,1.0,1.0]})");
    Placed back = FromJson<Placed>(ToJson(p));
    EXPECT_EQ(back.position, p.position);
    EXPECT_EQ(back.tint, p.tint);
    // Two numbers are too few for the position, so the failure arises in that type's own
    // conversion. It must still surface as a JsonError that names the member.
    std::string message = ReadError<Placed>(R"({"position": [1, 2]})");
    EXPECT_NE(message.find("member 'position'"), std::string::npos) << message;
    EXPECT_EQ(message.find("[json.exception"), std::string::npos) << message;
}

TEST(Json, IntrusiveDeclarationReachesPrivateMembers) {
    EXPECT_EQ(ToJson(Hidden(7)), R"({"_secret":7})");
    EXPECT_EQ(FromJson<Hidden>(R"({"_secret": 9})").Secret(), 9);
}

TEST(Json, RecordsWorkWithPlainNlohmannConversions) {
    // Goes through the library's implicit conversion and get instead of ToJson and FromJson, so
    // the macro's bindings have to work there too.
    Json j = SkinBuy{2, "Skin_Green"};
    EXPECT_EQ(j, Json::parse(R"({"Id":2,"SkinPath":"Skin_Green"})"));
    EXPECT_EQ(j.get<SkinBuy>(), (SkinBuy{2, "Skin_Green"}));
    // A wrong member type raises JsonError on this route as well, so callers can catch the same
    // type either way.
    EXPECT_THROW((void)Json::parse(R"({"Id":"2"})").get<SkinBuy>(), JsonError);

    // A member of the document type itself is kept as it is.
    EXPECT_EQ(FromJson<Json>(R"({"b": [1, null]})"), Json::parse(R"({"b":[1,null]})"));
}
