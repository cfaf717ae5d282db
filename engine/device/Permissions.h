#pragma once
// Local stand-in for the engine's Android runtime-permission request. A request is recorded and
// traced as "permission"; no answer is produced, as callers never wait for one.
#include <string>
#include <vector>

namespace platform::services {

class Permissions {
public:
    /// Asks for the permission `name` (e.g. "android.permission.INTERNET") and returns at once.
    static void Request(const std::string& name);
    /// Every name requested since the last static reset, in request order.
    static const std::vector<std::string>& Requested();
};

}  // namespace platform::services
