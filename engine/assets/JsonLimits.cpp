#include "assets/JsonLimits.h"

#include <stdexcept>
#include <string>

namespace platform {

nlohmann::json ParseJsonLimited(std::string_view text, std::size_t maxDepth) {
    // A scan of the brackets outside strings, before any value is built: linear and allocation-free.
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                throw std::runtime_error("JSON nests deeper than " + std::to_string(maxDepth) +
                                         " levels at byte " + std::to_string(i));
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return nlohmann::json::parse(text.begin(), text.end());
}

}  // namespace platform
