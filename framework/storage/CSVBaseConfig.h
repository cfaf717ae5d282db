#pragma once
// Base of the read-only configuration tables: one lazily created singleton per table class, its
// rows in the order they were added, a lookup by predicate, and the conversions that turn the text
// cells of one CSV row into typed fields. A table fills its rows in its Init override.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "core/Single.h"
#include "math/Color.h"
#include "storage/TextParse.h"

namespace csv_detail {
/// Cell `index` of `str`, or nullptr when there is no such cell. Out of line on purpose: inlined
/// into callers with a literal row, g++ 12 -O2 reports the guarded access as out of bounds.
const std::string* Cell(const std::vector<std::string>& str, int index);
}  // namespace csv_detail

/// T is the table class itself, C its row class.
template <class T, class C>
class CSVBaseConfig : public Single<T> {
public:
    /// The rows themselves (not a copy), in the order they were added.
    std::vector<C>& GetData() { return Data; }
    /// The rows, read-only.
    const std::vector<C>& GetData() const { return Data; }

    /// The first row, in list order, that `func` accepts; nullptr when none does or `func` is empty.
    C* Find(const std::function<bool(const C&)>& func) {
        if (!func) return nullptr;
        for (C& row : Data)
            if (func(row)) return &row;
        return nullptr;
    }
    /// The first row that `func` accepts, read-only.
    const C* Find(const std::function<bool(const C&)>& func) const {
        if (!func) return nullptr;
        for (const C& row : Data)
            if (func(row)) return &row;
        return nullptr;
    }

protected:
    CSVBaseConfig() = default;

    /// Cell `index` as a boolean: "true"/"false" in any case with white space around; false when
    /// the cell is missing or holds anything else (also "1").
    static bool ToBool(const std::vector<std::string>& str, int index) {
        const std::string* cell = Cell(str, index);
        return cell ? TextParse::Bool(*cell).value_or(false) : false;
    }
    /// Cell `index` unchanged; "" when the cell is missing.
    static std::string ToString(const std::vector<std::string>& str, int index) {
        const std::string* cell = Cell(str, index);
        return cell ? *cell : std::string();
    }
    /// Cell `index` as bare HTML hex digits (RGB, RGBA, RRGGBB or RRGGBBAA; "#" is put in front);
    /// white when the cell is missing or does not parse, including a cell that already has a "#".
    static platform::Color ToColor(const std::vector<std::string>& str, int index) {
        const std::string* cell = Cell(str, index);
        const platform::Color white(1.0f, 1.0f, 1.0f, 1.0f);
        return cell ? TextParse::HtmlColor("#" + *cell).value_or(white) : white;
    }
    /// Cell `index` as a decimal 32-bit integer with optional sign; 0 when missing or not one.
    static std::int32_t ToInt(const std::vector<std::string>& str, int index) {
        const std::string* cell = Cell(str, index);
        return cell ? TextParse::Int(*cell).value_or(0) : 0;
    }
    /// Cell `index` as a decimal float (sign, "," groups, fraction, exponent); 0 when missing or
    /// not one.
    static float ToFloat(const std::vector<std::string>& str, int index) {
        const std::string* cell = Cell(str, index);
        return cell ? TextParse::Float(*cell).value_or(0.0f) : 0.0f;
    }

    /// The rows; filled by the table's Init.
    std::vector<C> Data;

private:
    static const std::string* Cell(const std::vector<std::string>& str, int index) {
        return csv_detail::Cell(str, index);
    }
};

/// Settings of the tool that generates table classes from CSV files; the running game never reads it.
struct CSVAssetData {
    std::string LocalPath = "/Script/CSVCfg/";
    std::int32_t EncodingId = 2;
    bool IsBackUp = false;
    std::string _inheritClass = "CSVBaseConfig";
    std::optional<std::string> _inheritClassData;
};
FISTWAVE_JSON(CSVAssetData, LocalPath, EncodingId, IsBackUp, _inheritClass, _inheritClassData)
