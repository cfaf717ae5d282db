/*
 * Resolves method names stored in data to callable entry points and runs them for a control's
 * event. Lookup walks the target's own listing with a visitor, then falls back to the built-in
 * entries. A run resolves the target, finds the entry, matches the JSON argument to its parameter
 * type and only then calls it. A failure in one of these checks is logged against the owning
 * control, and the loop moves on to the next call.
 */
#include "canvas/Binding.h"

#include <nlohmann/json.hpp>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

// Keeps the first entry with the wanted name, since Wants refuses everything once one is found.
// The name is held as a view, so its text must outlive the visitor.
struct FindOne final : BindingVisitor {
    std::string_view want;
    std::optional<EntryPoint> found;
    explicit FindOne(std::string_view n) : want(n) {}
    bool Wants(std::string_view name) override { return !found && name == want; }
    void Take(std::string_view, EntryPoint fn) override { found = std::move(fn); }
};

struct ListAll final : BindingVisitor {
    std::vector<std::string> names;
    bool Wants(std::string_view) override { return true; }
    void Take(std::string_view name, EntryPoint) override { names.emplace_back(name); }
};

std::string Describe(const Object& o) {
    if (auto* c = dynamic_cast<const Component*>(&o)) return c->Type().name + " on '" + c->name() + "'";
    return "'" + o.name() + "'";
}

}  // namespace

std::optional<EntryPoint> FindEntryPoint(Object& target, std::string_view name) {
    if (auto* b = dynamic_cast<IBindable*>(&target)) {
        FindOne f(name);
        b->Bindings(f);
        if (f.found) return f.found;
    }
    // Reached only when the target lists no such entry itself, which is how a class replaces a
    // built-in. The callable holds a Ref, not the raw pointer.
    if (auto* go = dynamic_cast<SceneObject*>(&target); go && name == "SetActive") {
        Ref<SceneObject> r(go);
        return EntryPoint(std::function<void(bool)>([r](bool on) { r->SetActive(on); }));
    }
    if (auto* be = dynamic_cast<Behaviour*>(&target); be && name == "SetEnabled") {
        Ref<Behaviour> r(be);
        return EntryPoint(std::function<void(bool)>([r](bool on) { r->SetEnabled(on); }));
    }
    return std::nullopt;
}

// Names are not deduplicated: a scene object that lists its own "SetActive" yields that name
// twice.
std::vector<std::string> EntryPointNames(Object& target) {
    ListAll all;
    if (auto* b = dynamic_cast<IBindable*>(&target)) b->Bindings(all);
    if (dynamic_cast<SceneObject*>(&target)) all.names.emplace_back("SetActive");
    if (dynamic_cast<Behaviour*>(&target)) all.names.emplace_back("SetEnabled");
    return all.names;
}

void PersistentCalls::Fields(FieldVisitor& v, const std::string& prefix) {
    const std::string t = prefix + "Targets", m = prefix + "Methods", a = prefix + "Args";
    v(t.c_str(), targets);
    v(m.c_str(), methods);
    v(a.c_str(), args);
}

void to_json(nlohmann::json& j, const CallArg& a) { j = nlohmann::json::parse(a.json); }

void from_json(const nlohmann::json& j, CallArg& a) { a.json = j.dump(); }

void PersistentCalls::Add(Ref<Object> target, std::string method) {
    // A default-constructed JSON value is null, stored as the text "null", which Run treats as no
    // argument.
    Add(target, std::move(method), nlohmann::json());
}

void PersistentCalls::Add(Ref<Object> target, std::string method, const nlohmann::json& arg) {
    // Keep the three lists aligned even when data gave shorter method or argument lists.
    methods.resize(targets.size());
    // Resizing also cuts surplus entries. With 2 targets, 1 method and 3 arguments, methods gain
    // an empty string, the third argument is dropped, and the new call lands at index 2 in each
    // list.
    args.resize(targets.size());
    targets.push_back(target);
    methods.push_back(std::move(method));
    args.push_back(CallArg{arg.dump()});
}

void PersistentCalls::Invoke(const Object& owner, const char* eventName) const { Run(owner, eventName, {}); }

void PersistentCalls::Invoke(const Object& owner, const char* eventName, bool value) const {
    Run(owner, eventName, value);
}

// An empty `value` means the event carries none, which differs from an event whose value is false.
void PersistentCalls::Run(const Object& owner, const char* eventName,
                          const std::optional<bool>& value) const {
    if (targets.empty()) return;
    // Copies: a call may change the control's own lists.
    const auto ts = targets;
    const auto ms = methods;
    const auto as = args;
    for (std::size_t i = 0; i < ts.size(); ++i) {
        auto problem = [&](const std::string& what) {
            Log::Error(Describe(owner) + ": " + eventName + " call " + std::to_string(i) + ": " + what);
        };
        // Resolved just before its own call rather than up front, so the effects of earlier calls
        // in the list on this target are taken into account.
        Object* target = ts[i].TryObject();
        if (!target) {
            problem("the target is missing");
            continue;
        }
        const std::string method = i < ms.size() ? ms[i] : std::string();
        if (method.empty()) {
            problem("no method name");
            continue;
        }
        std::optional<EntryPoint> ep = FindEntryPoint(*target, method);
        if (!ep) {
            problem("'" + method + "' is not an entry point of " + Describe(*target));
            continue;
        }
        // An argument list shorter than the targets reads as null here. Text that is not JSON
        // makes parse throw.
        const nlohmann::json arg = i < as.size() ? nlohmann::json::parse(as[i].json) : nlohmann::json();
        std::function<void()> call;
        std::string bad;
        // The visit only prepares `call` with its argument bound by value, or fills `bad` when the
        // types do not fit. Nothing on the target runs until the check below has passed.
        std::visit(
            [&](auto& fn) {
                using F = std::decay_t<decltype(fn)>;
                if constexpr (std::is_same_v<F, std::function<void()>>) {
                    if (arg.is_null())
                        call = fn;
                    else
                        bad = "'" + method + "' takes no argument";
                } else if constexpr (std::is_same_v<F, std::function<void(bool)>>) {
                    // An argument from data beats the event's value: with false stored and a
                    // toggle reporting true, the entry gets false. With null stored it gets true,
                    // and with no event value either it is an error.
                    if (arg.is_boolean())
                        call = [fn, b = arg.get<bool>()] { fn(b); };
                    else if (arg.is_null() && value)
                        call = [fn, b = *value] { fn(b); };
                    else
                        bad = "'" + method + "' needs a true or false argument";
                } else if constexpr (std::is_same_v<F, std::function<void(int)>>) {
                    // The JSON type must be an integer: 3 is accepted, while 3.0 is refused. The
                    // float form below takes both.
                    if (arg.is_number_integer())
                        call = [fn, n = arg.get<int>()] { fn(n); };
                    else
                        bad = "'" + method + "' needs a whole number argument";
                } else if constexpr (std::is_same_v<F, std::function<void(float)>>) {
                    if (arg.is_number())
                        call = [fn, f = arg.get<float>()] { fn(f); };
                    else
                        bad = "'" + method + "' needs a number argument";
                } else {
                    // The one form left in the variant is the string one.
                    if (arg.is_string())
                        call = [fn, s = arg.get<std::string>()] { fn(s); };
                    else
                        bad = "'" + method + "' needs a text argument";
                }
            },
            *ep);
        if (!call) {
            problem(bad);
            continue;
        }
        Engine::Guard("persistent call", target, call);
    }
}

}  // namespace platform
