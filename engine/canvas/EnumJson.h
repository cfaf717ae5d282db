#pragma once
// JSON for the UI layer's enumerations: data files name a value ("ScreenSpaceOverlay") or give its
// index; anything else is refused with a message, so a typo in a template is reported rather than
// silently read as the first value.
#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <string>

namespace platform::ui_detail {

template <class E, std::size_t N>
void EnumToJson(nlohmann::json& j, E e, const std::array<const char*, N>& names) {
    auto i = static_cast<std::size_t>(e);
    if (i < N)
        j = names[i];
    else
        j = static_cast<int>(e);
}

template <class E, std::size_t N>
void EnumFromJson(const nlohmann::json& j, E& e, const std::array<const char*, N>& names, const char* what) {
    if (j.is_number_integer()) {
        auto v = j.get<long long>();
        if (v < 0 || v >= static_cast<long long>(N))
            throw std::invalid_argument(std::string("no ") + what + " with index " + std::to_string(v));
        e = static_cast<E>(v);
        return;
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                e = static_cast<E>(i);
                return;
            }
        throw std::invalid_argument(std::string("unknown ") + what + " '" + s + "'");
    }
    throw std::invalid_argument(std::string("a ") + what + " is a name or an index");
}

}  // namespace platform::ui_detail

/// Declares to_json/from_json for enumeration E whose values are 0..N-1 named by the list.
#define PLATFORM_UI_ENUM_JSON(E, what, ...)                                                              \
    inline const auto& E##Names() {                                                                      \
        static const auto names = std::to_array<const char*>({__VA_ARGS__});                             \
        return names;                                                                                    \
    }                                                                                                    \
    inline void to_json(nlohmann::json& j, E e) { ::platform::ui_detail::EnumToJson(j, e, E##Names()); } \
    inline void from_json(const nlohmann::json& j, E& e) {                                               \
        ::platform::ui_detail::EnumFromJson(j, e, E##Names(), what);                                     \
    }
