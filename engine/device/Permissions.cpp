/*
 * Keeps requested permission names in one in-memory list, repeats included, and mirrors each
 * request to the trace only while one is open; the list fills either way.
 */
#include "device/Permissions.h"

#include "base/StaticReset.h"
#include "base/Trace.h"

namespace platform::services {
namespace {
std::vector<std::string>& Names() {
    static std::vector<std::string> v;
    static ResetHook hook([] { v.clear(); });
    return v;
}
}  // namespace

void Permissions::Request(const std::string& name) {
    Names().push_back(name);
    if (Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["name"] = name;
        Trace::Write("permission", f);
    }
}

const std::vector<std::string>& Permissions::Requested() { return Names(); }

}  // namespace platform::services
