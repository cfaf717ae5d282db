#pragma once
// Registry of component classes: a factory, the lifecycle callbacks the class overrides, its
// execution order and its name, so data files can name a class and the loop can skip callbacks a
// class does not have.
#include <cstdint>
#include <string>
#include <typeindex>
#include <vector>

#include "base/TypeName.h"

namespace platform {

class Component;
class Behaviour;

/// Lifecycle callbacks a class overrides, as bits.
enum CallbackBits : uint32_t {
    kCbAwake = 1u << 0,
    kCbOnEnable = 1u << 1,
    kCbStart = 1u << 2,
    kCbUpdate = 1u << 3,
    kCbLateUpdate = 1u << 4,
    kCbFixedUpdate = 1u << 5,
    kCbOnDisable = 1u << 6,
    kCbOnDestroy = 1u << 7,
    kCbOnApplicationQuit = 1u << 8,
    kCbOnGUI = 1u << 9,
    kCbPhysicsMessages = 1u << 10,  ///< any of the trigger and collision enter and exit messages
};

struct ComponentType {
    std::string name;  ///< dotted class name ("Replay.ReplayManager")
    std::type_index type;
    Component* (*create)();  ///< a new, unattached instance
    uint32_t callbacks = 0;  ///< CallbackBits the class overrides
    int executionOrder = 0;  ///< lower runs first within each callback kind
    bool isBehaviour = false;
    bool allowMultiple = true;
};

class ComponentTypes {
public:
    /// The class registered under `name` (its dotted name or an alias), or nullptr.
    static const ComponentType* Find(const std::string& name);
    /// Adds another name under which data files may refer to a registered class.
    static void Alias(const std::string& alias, const ComponentType& type);
    static const std::vector<const ComponentType*>& All();
    static void Add(const ComponentType* type);
};

namespace detail {
template <class T, class M>
constexpr bool Overrides(M T::*) {
    return true;
}
}  // namespace detail

/// The registration record of T, created on first use.
template <class T>
const ComponentType& TypeOf();

}  // namespace platform
