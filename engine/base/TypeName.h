#pragma once
#include <string>
#include <typeinfo>

namespace platform {

/// The readable, namespace-qualified name of a type with "." between namespaces
/// ("Replay.ReplayManager"), as the original engine's reflection names it.
std::string DottedTypeName(const std::type_info& type);

/// The same name with C++ "::" separators.
std::string DemangledTypeName(const std::type_info& type);

}  // namespace platform
