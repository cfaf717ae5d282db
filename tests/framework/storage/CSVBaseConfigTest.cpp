/*
 * Tests the table base CSVBaseConfig through a small table whose Init turns literal string rows
 * into FruitRow records. The first Ins call creates the table and runs Init; GetData then exposes
 * the rows and Find searches them with a predicate. The conversion tests pass single cells to the
 * static To... functions, which answer a missing or malformed cell with a default (zero, false or
 * white, and empty text for a missing string) instead of failing. The last test covers the
 * defaults and JSON form of CSVAssetData.
 */
#include "storage/CSVBaseConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Json.h"
#include "base/StaticReset.h"

namespace {

// Init fills this aggregate by position, so the member order has to match the column order of the
// literal rows.
struct FruitRow {
    int Id = 0;
    std::string Name;
    bool Ripe = false;
    platform::Color Tint;
    float Weight = 0.0f;
};

// A table filled from literal CSV rows through the cell conversions, as a generated table would be.
class FruitCfg : public CSVBaseConfig<FruitCfg, FruitRow> {
public:
    static inline int initCount = 0;
    // The address Ins() gave while Init was still running, compared later with the finished table.
    static inline const FruitCfg* insDuringInit = nullptr;

    using CSVBaseConfig::ToBool;
    using CSVBaseConfig::ToColor;
    using CSVBaseConfig::ToFloat;
    using CSVBaseConfig::ToInt;
    using CSVBaseConfig::ToString;

protected:
    void Init() override {
        ++initCount;
        // This works only if the instance is already registered when Init starts. Otherwise the
        // nested Ins() call would begin a second creation and initCount would pass 1.
        insDuringInit = &Ins();
        // The Plum row has four cells, so its weight is read at index 4, past the end, and becomes
        // 0. The last row has a grouped number: "1,250.5" reads as 1250.5.
        const std::vector<std::vector<std::string>> rows = {
            {"1", "Apple", "true", "FF0000", "0.2"},
            {"2", "Lime", "FALSE", "00FF00", "0.05"},
            {"3", "Plum", "True", "800080"},
            {"4", "Apple", "true", "FFF", "1,250.5"},
        };
        for (const auto& r : rows)
            Data.push_back({ToInt(r, 0), ToString(r, 1), ToBool(r, 2), ToColor(r, 3), ToFloat(r, 4)});
    }

private:
    // The constructor is private, so Single needs this friendship to create the instance.
    friend class Single<FruitCfg>;
    FruitCfg() = default;
};

// The base on its own adds no rows.
class EmptyCfg : public CSVBaseConfig<EmptyCfg, FruitRow> {
    friend class Single<EmptyCfg>;
    EmptyCfg() = default;
};

class CSVBaseConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the reset, a table made by an earlier test would survive, Init would not run
        // again and initCount would stay at 0. The two statics are ordinary variables of this
        // test, so they are cleared by hand.
        platform::StaticReset::ResetAll();
        FruitCfg::initCount = 0;
        FruitCfg::insDuringInit = nullptr;
    }
};

std::vector<std::string> Row(std::string cell) { return {std::move(cell)}; }

TEST_F(CSVBaseConfigTest, TableIsCreatedOnceAndFilledByItsInit) {
    FruitCfg& a = FruitCfg::Ins();
    FruitCfg& b = FruitCfg::Ins();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(FruitCfg::initCount, 1);
    EXPECT_EQ(FruitCfg::insDuringInit, &a);

    const auto& rows = a.GetData();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Id, 1);
    EXPECT_EQ(rows[1].Name, "Lime");
    EXPECT_FALSE(rows[1].Ripe);
    EXPECT_EQ(rows[2].Weight, 0.0f);  // the missing cell
    EXPECT_EQ(rows[3].Tint, platform::Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(rows[3].Weight, 1250.5f);
    EXPECT_EQ(&a.GetData(), &b.GetData());  // the rows themselves, not a copy

    EXPECT_TRUE(EmptyCfg::Ins().GetData().empty());
}

TEST_F(CSVBaseConfigTest, FindGivesTheFirstMatchingRowOrNull) {
    FruitCfg& cfg = FruitCfg::Ins();
    FruitRow* apple = cfg.Find([](const FruitRow& r) { return r.Name == "Apple"; });
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->Id, 1);
    EXPECT_EQ(cfg.Find([](const FruitRow& r) { return r.Id == 7; }), nullptr);
    // An empty predicate is accepted and matches no row.
    EXPECT_EQ(cfg.Find(nullptr), nullptr);

    // A found row is the table's own row: a change shows in GetData.
    FruitRow* plum = cfg.Find([](const FruitRow& r) { return r.Id == 3; });
    ASSERT_NE(plum, nullptr);
    plum->Ripe = false;
    EXPECT_FALSE(cfg.GetData()[2].Ripe);

    const FruitCfg& constCfg = cfg;
    // Through a const table Find still gives the address of the stored row, not of a copy. Lime at
    // index 1 is the first unripe row, ahead of Plum, which was changed above.
    EXPECT_EQ(constCfg.Find([](const FruitRow& r) { return !r.Ripe; }), &cfg.GetData()[1]);
}

// Outer whitespace, one sign and leading zeros are accepted. Anything else in the cell, or a value
// outside the int range, makes the whole result 0, not a partial or clamped number: 2147483647
// reads as itself, 2147483648 as 0.
TEST_F(CSVBaseConfigTest, ToIntReadsDecimalIntegersOnly) {
    struct Case {
        std::string cell;
        int expected;
    };
    // Cells with NULs are built with an explicit length, because a string made from a plain
    // literal would end at the first NUL. The literals are split after \0 so that a following
    // digit does not join the escape. NULs may follow trailing whitespace, as in "12 \0", but
    // whitespace after a NUL spoils the cell.
    const Case cases[] = {
        {"12", 12},
        {" 7 ", 7},
        {"1.5", 0},
        {"", 0},
        {"-3", -3},
        {"+4", 4},
        {"\t-0\n", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"1 2", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"1,000", 0},                    // no group separators in whole numbers
        {std::string("12\0\0", 4), 12},  // trailing NULs are ignored, as for every kind of cell
        {std::string("12 \0", 4), 12},
        {std::string("1\0"
                     "2",
                     3),
         0},
        {std::string("12\0 ", 4), 0},
        {std::string("\0"
                     "12",
                     3),
         0},
        {"+-1", 0},
        {"-", 0},
        {"abc", 0},
        {"12abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FruitCfg::ToInt(Row(c.cell), 0), c.expected) << '"' << c.cell << '"';
    EXPECT_EQ(FruitCfg::ToInt({"5"}, 1), 0);
    EXPECT_EQ(FruitCfg::ToInt({}, 0), 0);
    // Index 2 is the last cell of three; the two checks above read past the end of a row and get
    // 0.
    EXPECT_EQ(FruitCfg::ToInt({"1", "2", "3"}, 2), 3);
}

// Either side of the decimal point may be empty but not both, so ".5" and "5." are read while "."
// gives 0. Commas are dropped only from the whole part and only after a digit: "1,,2" becomes 12,
// but ",5" and "1.5,0" become 0.
TEST_F(CSVBaseConfigTest, ToFloatReadsDecimalNumbers) {
    struct Case {
        std::string cell;
        float expected;
    };
    // 1e39 is above the largest float, about 3.4e38, and gives 0 instead of infinity. NaN,
    // Infinity and hexadecimal floats are refused too, so a bare strtof, which accepts them, would
    // not satisfy these cases.
    const Case cases[] = {
        {"1.5", 1.5f},
        {" -2.25 ", -2.25f},
        {"+3", 3.0f},
        {"1,000.5", 1000.5f},
        {"12,345,678", 12345678.0f},
        {"1e3", 1000.0f},
        {"2.5E-1", 0.25f},
        {"-1.5e+2", -150.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"0.1", 0.1f},
        {"3.4e38", 3.4e38f},
        {"", 0.0f},
        {"abc", 0.0f},
        // Group separators anywhere after the first digit of the whole part, sizes unchecked.
        {"1,00", 100.0f},
        {"1234,567", 1234567.0f},
        {"1,,2", 12.0f},
        {"1,", 1.0f},
        {"1,.5", 1.5f},
        {",5", 0.0f},
        {"-,5", 0.0f},
        {"1.5,0", 0.0f},
        {"1e1,0", 0.0f},
        {std::string("2.5\0", 4), 2.5f},
        {std::string("2.5\0x", 5), 0.0f},
        {"1.5.2", 0.0f},
        {"1e", 0.0f},
        {"e5", 0.0f},
        {"--1", 0.0f},
        {"NaN", 0.0f},
        {"Infinity", 0.0f},
        {"inf", 0.0f},
        {"1e39", 0.0f},
        {"0x1p3", 0.0f},
        {"1 000", 0.0f},
        {".", 0.0f},
        {"1.5f", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FruitCfg::ToFloat(Row(c.cell), 0), c.expected) << '"' << c.cell << '"';
    EXPECT_EQ(FruitCfg::ToFloat({"5"}, 3), 0.0f);
}

// Letter case and outer spaces do not matter. Everything other than "true" gives false, so a
// caller cannot tell a malformed cell from a real "false".
TEST_F(CSVBaseConfigTest, ToBoolReadsTrueAndFalseOnly) {
    struct Case {
        const char* cell;
        bool expected;
    };
    const Case cases[] = {
        {"True", true}, {"false", false}, {"1", false},   {" TRUE ", true},
        {"tRuE", true}, {"", false},      {"yes", false}, {"truee", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FruitCfg::ToBool(Row(c.cell), 0), c.expected) << '"' << c.cell << '"';
    EXPECT_FALSE(FruitCfg::ToBool({"true"}, 1));
}

TEST_F(CSVBaseConfigTest, ToStringGivesTheCellOrEmpty) {
    // Text keeps its outer spaces, unlike the number and boolean cells.
    EXPECT_EQ(FruitCfg::ToString({"a", " b "}, 1), " b ");
    EXPECT_EQ(FruitCfg::ToString({"a"}, 1), "");
    EXPECT_EQ(FruitCfg::ToString({}, 0), "");
}

// Cells of three, four, six or eight hex digits are read, without trimming and without a leading
// #. In the short forms each digit is doubled: "0f08" stands for 00FF0088, so its alpha is 0x88,
// or 136 of 255. Without alpha digits the colour is opaque.
TEST_F(CSVBaseConfigTest, ToColorReadsBareHexDigits) {
    using platform::Color;
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    struct Case {
        const char* cell;
        Color expected;
    };
    const Case cases[] = {
        {"FF0000", Color(1.0f, 0.0f, 0.0f, 1.0f)},
        {"ff0000", Color(1.0f, 0.0f, 0.0f, 1.0f)},
        {"00FF0080", Color(0.0f, 1.0f, 0.0f, 128.0f / 255.0f)},
        {"336699", Color(51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f)},
        {"f00", Color(1.0f, 0.0f, 0.0f, 1.0f)},
        {"0f08", Color(0.0f, 1.0f, 0.0f, 136.0f / 255.0f)},
        {"#FF0000", white},
        {"", white},
        {"12345", white},
        {"GG0000", white},
        {"FF0000 ", white},
        {"FF00000000", white},
        {"red", white},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FruitCfg::ToColor(Row(c.cell), 0), c.expected) << '"' << c.cell << '"';
    EXPECT_EQ(FruitCfg::ToColor({"000000"}, 1), white);
}

TEST(CSVAssetData, DefaultsAndJsonForm) {
    CSVAssetData d;
    EXPECT_EQ(d.LocalPath, "/Script/CSVCfg/");
    EXPECT_EQ(d.EncodingId, 2);
    EXPECT_FALSE(d.IsBackUp);
    EXPECT_EQ(d._inheritClass, "CSVBaseConfig");
    EXPECT_FALSE(d._inheritClassData.has_value());

    auto j = platform::Json::parse(platform::ToJson(d));
    // An unset optional is written as an explicit null, not left out of the object.
    EXPECT_TRUE(j.at("_inheritClassData").is_null());
    // Members absent from the text keep their defaults: LocalPath is unchanged below, while
    // EncodingId goes from 2 to 65001.
    CSVAssetData back =
        platform::FromJson<CSVAssetData>(R"({"EncodingId": 65001, "_inheritClassData": "x"})");
    EXPECT_EQ(back.EncodingId, 65001);
    EXPECT_EQ(back._inheritClassData, std::optional<std::string>("x"));
    EXPECT_EQ(back.LocalPath, "/Script/CSVCfg/");
}

}  // namespace
