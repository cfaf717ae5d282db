#pragma once
// JSON for the UI layer's enumerations: data files name a value ("ScreenSpaceOverlay") or give its
// index; anything else is refused with a message, so a typo in a template is reported rather than
// silently read as the first value.
//
// The header only declares the conversions (and keeps the names beside the enumeration); they are
// defined once, in canvas/EnumJson.cpp, so that the UI headers need no JSON library.
#include <nlohmann/json_fwd.hpp>

#include <array>

/// Names enumeration E's values 0..N-1 and declares its to_json/from_json (defined by
/// PLATFORM_UI_ENUM_JSON_DEFINE(E) in canvas/EnumJson.cpp).
#define PLATFORM_UI_ENUM_JSON(E, what, ...)                                     \
    inline constexpr auto E##Names = std::to_array<const char*>({__VA_ARGS__}); \
    inline constexpr const char* E##What = what;                                \
    void to_json(nlohmann::json& j, E e);                                       \
    void from_json(const nlohmann::json& j, E& e);
