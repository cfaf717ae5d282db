/*
 * Converts the UI enumerations to and from JSON through two templates that treat a value as an
 * index into its table of names. A macro then defines the to_json and from_json pair of each
 * enumeration on top of them. Writing falls back to the plain number when there is no name, while
 * reading throws std::invalid_argument for what it cannot match.
 */
#include "canvas/EnumJson.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/GridLayoutGroup.h"
#include "canvas/Image.h"
#include "canvas/Selectable.h"
#include "render/TextAnchor.h"

namespace platform {
namespace {

// A negative value wraps to a huge unsigned index, so the one test against N covers both ends: -1
// fails it and is written as the number -1.
template <class E, std::size_t N>
void EnumToJson(nlohmann::json& j, E e, const std::array<const char*, N>& names) {
    auto i = static_cast<std::size_t>(e);
    if (i < N)
        j = names[i];
    else
        j = static_cast<int>(e);
}

// The target is assigned just before a successful return, so a refused value leaves it as it was.
// Fractional numbers such as 1.0 are not integers to the library and end at the last throw.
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
        // The match is exact, including case.
        for (std::size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                e = static_cast<E>(i);
                return;
            }
        throw std::invalid_argument(std::string("unknown ") + what + " '" + s + "'");
    }
    throw std::invalid_argument(std::string("a ") + what + " is a name or an index");
}

}  // namespace

// Pastes the enumeration's name onto Names and What, so the header macro must have been expanded
// for the same name first.
#define PLATFORM_UI_ENUM_JSON_DEFINE(E)                                  \
    void to_json(nlohmann::json& j, E e) { EnumToJson(j, e, E##Names); } \
    void from_json(const nlohmann::json& j, E& e) { EnumFromJson(j, e, E##Names, E##What); }

PLATFORM_UI_ENUM_JSON_DEFINE(TextAnchor)
PLATFORM_UI_ENUM_JSON_DEFINE(CanvasScaleMode)
PLATFORM_UI_ENUM_JSON_DEFINE(ScreenMatchMode)
PLATFORM_UI_ENUM_JSON_DEFINE(GridCorner)
PLATFORM_UI_ENUM_JSON_DEFINE(GridAxis)
PLATFORM_UI_ENUM_JSON_DEFINE(GridConstraint)
PLATFORM_UI_ENUM_JSON_DEFINE(ImageType)
PLATFORM_UI_ENUM_JSON_DEFINE(FillMethod)
PLATFORM_UI_ENUM_JSON_DEFINE(RenderMode)
PLATFORM_UI_ENUM_JSON_DEFINE(SelectionTransition)

}  // namespace platform
