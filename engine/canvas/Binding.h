#pragma once
// Persistent calls: a control's event wired in a data file to a named entry point of an object.
//
// Entry points. A component offers entry points by deriving from IBindable and listing them once:
//
//     class UI_Base : public platform::Behaviour, public platform::IBindable {
//         void Bindings(platform::BindingVisitor& v) override {
//             v("CloseUI", this, &UI_Base::CloseUI);          // void CloseUI()
//             v("SetMuted", this, &UI_Base::SetMuted);        // void SetMuted(bool)
//         }
//     };
//
// A derived class calls its base's Bindings first; when two entries share a name the first listed
// wins. Entry points take nothing, or one bool, int, float or string. Besides those, every scene
// object offers "SetActive" (bool) and every behaviour "SetEnabled" (bool), unless the target
// itself lists an entry of that name.
//
// Data. A control stores its calls as three parallel lists of fields, <event>Targets,
// <event>Methods and optional <event>Args; for a button:
//
//     { "type": "Button", "fields": {
//         "onClickTargets": [ { "ref": "", "component": "UI_Fail" }, { "ref": "Panel" } ],
//         "onClickMethods": [ "CloseUI", "SetActive" ],
//         "onClickArgs":    [ null, false ] } }
//
// A target is a reference like any other field (a scene object, or a component with "component"),
// so cloning a template remaps it to the clone's own object. An argument of null (or a missing
// one) passes the event's own value to an entry point that takes one (a toggle's new state) and
// nothing to one that takes none. A call whose target is missing or destroyed, whose method is
// unknown, or whose argument does not fit is logged as an error and skipped; the other calls run.
// Persistent calls run before the listeners added in code, in list order.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scene/Fields.h"
#include "scene/Object.h"

namespace platform {

/// A callable entry point: no argument, or one bool, int, float or string.
using EntryPoint = std::variant<std::function<void()>, std::function<void(bool)>, std::function<void(int)>,
                                std::function<void(float)>, std::function<void(const std::string&)>>;

/// Receives the entry points of one object (see IBindable).
class BindingVisitor {
public:
    virtual ~BindingVisitor() = default;
    /// True when the visitor wants the entry called `name` (saves building the others).
    virtual bool Wants(std::string_view name) = 0;
    /// An entry point that Wants accepted.
    virtual void Take(std::string_view name, EntryPoint fn) = 0;

    template <class C, class S>
    requires std::is_base_of_v<C, S>
    /// An entry point that is a member function of `self` taking nothing, a bool, an int, a float or a
    /// string.
    void operator()(std::string_view name, S* self, void (C::*m)()) {
        if (Wants(name)) Take(name, std::function<void()>([self, m] { (self->*m)(); }));
    }
    template <class C, class S, class A>
    requires std::is_base_of_v<C, S> &&
        (std::is_same_v<A, bool> || std::is_same_v<A, int> || std::is_same_v<A, float>)void
        operator()(std::string_view name, S* self, void (C::*m)(A)) {
        if (Wants(name)) Take(name, std::function<void(A)>([self, m](A a) { (self->*m)(a); }));
    }
    template <class C, class S>
    requires std::is_base_of_v<C, S>
    void operator()(std::string_view name, S* self, void (C::*m)(const std::string&)) {
        if (Wants(name))
            Take(name,
                 std::function<void(const std::string&)>([self, m](const std::string& a) { (self->*m)(a); }));
    }
    /// An entry point given as any callable of one of the EntryPoint forms.
    void Add(std::string_view name, EntryPoint fn) {
        if (Wants(name)) Take(name, std::move(fn));
    }
};

/// An object whose entry points data files may call.
class IBindable {
public:
    virtual ~IBindable() = default;
    /// Lists the entry points (call the base class's Bindings first).
    virtual void Bindings(BindingVisitor& v) = 0;
};

/// The entry point `name` of `target` (its own, or a built-in one), or nullopt.
std::optional<EntryPoint> FindEntryPoint(Object& target, std::string_view name);
/// Names of every entry point of `target`, built-in ones included (for tools and error messages).
std::vector<std::string> EntryPointNames(Object& target);

/// One persistent call's argument, kept as compact JSON text ("null": none) so that the controls'
/// headers need no JSON library. Its JSON form is the value itself.
struct CallArg {
    std::string json = "null";
    bool operator==(const CallArg&) const = default;
};
void to_json(nlohmann::json& j, const CallArg& a);
/// Throws when the stored text is not JSON (it only ever holds what from_json or Add wrote).
void from_json(const nlohmann::json& j, CallArg& a);

/// The persistent calls of one event.
class PersistentCalls {
public:
    std::vector<Ref<Object>> targets;
    std::vector<std::string> methods;
    /// One JSON value per call (null: none); may be shorter than `targets`.
    std::vector<CallArg> args;

    /// Declares the three lists as fields `<prefix>Targets`, `<prefix>Methods`, `<prefix>Args`.
    void Fields(FieldVisitor& v, const std::string& prefix);
    /// Appends a call with no argument of its own.
    void Add(Ref<Object> target, std::string method);
    /// Appends a call with `arg` (null for none).
    void Add(Ref<Object> target, std::string method, const nlohmann::json& arg);
    /// Number of calls; Clear removes them all.
    std::size_t size() const { return targets.size(); }
    void Clear() { targets.clear(), methods.clear(), args.clear(); }

    /// Runs every call with no event value. `owner` names the control in error messages.
    void Invoke(const Object& owner, const char* eventName) const;
    /// Runs every call; `value` goes to entry points taking a bool that have no argument of their own.
    void Invoke(const Object& owner, const char* eventName, bool value) const;

private:
    void Run(const Object& owner, const char* eventName, const std::optional<bool>& value) const;
};

}  // namespace platform
