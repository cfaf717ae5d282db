#pragma once
// JSON text from outside the program (content files, bundle entries, reply bodies) is parsed with
// a nesting limit: the parser itself copes with any depth, but copying, printing or walking such a
// value recurses once per level, so a file of a few megabytes of brackets would overflow the stack.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace platform {

/// Deepest nesting of arrays and objects accepted in outside JSON; the game's own files nest
/// about a dozen levels.
inline constexpr std::size_t kMaxJsonDepth = 256;

/// Parses `text`. Throws std::runtime_error when it nests deeper than `maxDepth` ("JSON nests
/// deeper than 256 levels at byte 4100") and nlohmann::json::parse_error when it is not JSON.
nlohmann::json ParseJsonLimited(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace platform
