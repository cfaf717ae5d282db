/*
 * Turns a notification into readable text and hands a receiver's answer back to the sender.
 * ToString joins name, body and type, leaving the body to BodyText, which tries one held type
 * after another and falls back to the type's name.
 */
#include "messaging/Notification.h"

#include <string_view>

#include "base/TypeName.h"
#include "core/StringExtents.h"

namespace {

std::string ObjectText(const platform::Object* o, const char* kind) {
    if (!o) return "null";
    return o->name() + " (" + kind + ")";
}

}  // namespace

void Notification::CallBrackEvent(std::any content) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!_callBrack) return;
    // Through a copy: the reply may assign to this notification, which would destroy the callable
    // while it runs.
    auto reply = _callBrack;
    reply(std::move(content));
}

std::string Notification::BodyText(const std::any& b) {
    // An std::any holding nullptr does have a value, so it needs the second test to read as
    // "null".
    if (!b.has_value() || b.type() == typeid(std::nullptr_t)) return "null";
    // any_cast by pointer gives null unless the held type matches exactly; nothing is converted.
    // So each integer width has its own line: a short 7 misses the int test and becomes "7"
    // further down.
    if (auto* s = std::any_cast<std::string>(&b)) return *s;
    // Building a std::string from a null pointer is undefined, hence the test.
    if (auto* s = std::any_cast<const char*>(&b)) return *s ? std::string(*s) : "null";
    if (auto* s = std::any_cast<char*>(&b)) return *s ? std::string(*s) : "null";
    if (auto* s = std::any_cast<std::string_view>(&b)) return std::string(*s);
    if (auto* v = std::any_cast<bool>(&b)) return *v ? "True" : "False";
    if (auto* v = std::any_cast<char>(&b)) return std::string(1, *v);
    if (auto* v = std::any_cast<int>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<unsigned>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<long>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<unsigned long>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<long long>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<unsigned long long>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<short>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<unsigned short>(&b)) return std::to_string(*v);
    // Unlike plain char, the signed and unsigned kinds print as numbers: 65 gives "65", not "A".
    if (auto* v = std::any_cast<signed char>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<unsigned char>(&b)) return std::to_string(*v);
    if (auto* v = std::any_cast<float>(&b)) return StringExtents::ToPlain(*v);
    if (auto* v = std::any_cast<double>(&b)) return StringExtents::ToPlain(*v);
    if (auto* v = std::any_cast<platform::Ref<platform::SceneObject>>(&b))
        return ObjectText(v->TryGet(), "SceneObject");
    return platform::DottedTypeName(b.type());
}

std::string Notification::ToString() const {
    std::string s = "Notification Name: ";
    s += Name();
    s += '\n';
    s += "Body:";
    s += BodyText(Body());
    s += '\n';
    s += "Type:";
    // An empty type leaves nothing after "Type:", while a missing one prints "null".
    s += _type ? *_type : std::string("null");
    return s;
}
