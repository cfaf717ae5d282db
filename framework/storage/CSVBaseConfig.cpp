/*
 * Bounds-checked cell lookup; the returned pointer refers into the caller's row, not a copy.
 */
#include "storage/CSVBaseConfig.h"

namespace csv_detail {

const std::string* Cell(const std::vector<std::string>& str, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= str.size()) return nullptr;
    return &str[static_cast<std::size_t>(index)];
}

}  // namespace csv_detail
