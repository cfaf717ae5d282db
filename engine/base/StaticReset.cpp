/*
 * Holds the resets in a list built on first use; ResetAll walks a copy, so a reset may register
 * another.
 */
#include "base/StaticReset.h"

#include <vector>

namespace platform {
namespace {
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> v;
    return v;
}
}  // namespace

void StaticReset::Register(std::function<void()> fn) { Resets().push_back(std::move(fn)); }

void StaticReset::ResetAll() {
    auto copy = Resets();
    for (auto& fn : copy) fn();
}

}  // namespace platform
