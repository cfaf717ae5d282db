// Configuration table cells: any bytes as one CSV row, split at commas, every cell read as each
// kind of field (and past the row's end).
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "storage/CSVBaseConfig.h"

namespace {

struct Row {
    int id = 0;
};

/// Opens the cell conversions that tables use in their Init.
class Cells : public CSVBaseConfig<Cells, Row> {
public:
    using CSVBaseConfig::ToBool;
    using CSVBaseConfig::ToColor;
    using CSVBaseConfig::ToFloat;
    using CSVBaseConfig::ToInt;
    using CSVBaseConfig::ToString;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Log::SetStderr(false);
    const std::string_view text = fuzzsupport::Text(data, size);
    std::vector<std::string> row;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == ',') {
            row.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    for (int i = -1; i <= static_cast<int>(row.size()); ++i) {
        (void)Cells::ToBool(row, i);
        (void)Cells::ToString(row, i);
        (void)Cells::ToColor(row, i);
        (void)Cells::ToInt(row, i);
        const float f = Cells::ToFloat(row, i);
        fuzzsupport::Require(f == f, "a float cell is never NaN");
    }
    (void)TextParse::Bool(text);
    (void)TextParse::Int(text);
    if (auto f = TextParse::Float(text)) fuzzsupport::Require(*f == *f, "a parsed float is a number");
    (void)TextParse::HtmlColor(text);
    return 0;
}
