#pragma once
// Process-wide state registers a reset here, so a test can start from a fresh application.
#include <functional>

namespace platform {

class StaticReset {
public:
    /// Registers `fn`, run by ResetAll in registration order. Call once per state holder, e.g.
    /// from a function-local static initialiser.
    static void Register(std::function<void()> fn);
    /// Runs every registered reset.
    static void ResetAll();
};

/// Registers a reset function once when this object is constructed (use as a static local).
struct ResetHook {
    explicit ResetHook(std::function<void()> fn) { StaticReset::Register(std::move(fn)); }
};

}  // namespace platform
