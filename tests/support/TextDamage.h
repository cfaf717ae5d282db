#pragma once
// Seeded damage to a text for parser tests: each step replaces, removes or inserts one character
// from an alphabet at a place drawn from the seed, so a failing case can be run again.
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

/// One edit of `text` (which must not be empty) drawn from `seed`, which it advances.
inline void DamageOnce(std::string& text, std::uint32_t& seed, std::string_view alphabet) {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t at = (seed >> 8) % text.size();
    const char c = alphabet[(seed >> 16) % alphabet.size()];
    switch ((seed >> 4) % 3) {
        case 0:
            text[at] = c;
            break;
        case 1:
            text.erase(at, 1);
            break;
        default:
            text.insert(at, 1, c);
    }
}

}  // namespace testsupport
