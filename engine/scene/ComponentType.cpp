/*
 * Maps class names to component records; the records are stored as pointers, so they must outlive
 * the registry's use of them.
 */
#include "scene/ComponentType.h"

#include <map>

namespace platform {
namespace {
struct Registry {
    std::map<std::string, const ComponentType*> byName;
    std::vector<const ComponentType*> all;
};
Registry& Reg() {
    static Registry r;
    return r;
}
}  // namespace

const ComponentType* ComponentTypes::Find(const std::string& name) {
    auto& m = Reg().byName;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

void ComponentTypes::Alias(const std::string& alias, const ComponentType& type) {
    // Assignment replaces an existing entry, unlike the emplace calls in Add, where the first
    // class to claim a name keeps it.
    Reg().byName[alias] = &type;
}

const std::vector<const ComponentType*>& ComponentTypes::All() { return Reg().all; }

void ComponentTypes::Add(const ComponentType* type) {
    auto& r = Reg();
    r.all.push_back(type);
    r.byName.emplace(type->name, type);
    // Data files may also use the bare class name without its namespace.
    auto dot = type->name.rfind('.');
    // "Replay.ReplayManager" is also found as "ReplayManager", unless that short name is already
    // taken.
    if (dot != std::string::npos) r.byName.emplace(type->name.substr(dot + 1), type);
}

}  // namespace platform
