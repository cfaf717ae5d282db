/*
 * Turns compiler type information into readable names, first demangling and then swapping each
 * "::" for a dot.
 */
#include "base/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, so std::free must release it, not delete.
    std::unique_ptr<char, void (*)(void*)> p(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                             std::free);
    return status == 0 && p ? std::string(p.get()) : std::string(type.name());
}

std::string DottedTypeName(const std::type_info& type) {
    std::string s = DemangledTypeName(type);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a colon pair is replaced: "A::B" becomes "A.B".
        if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace platform
