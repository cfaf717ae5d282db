// The JSON form of every value type that the engine's own components declare as a field, and of
// the plain types every library shares (numbers, text and lists of them).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "animation/AnimationCurve.h"
#include "assets/FieldJson.h"
#include "canvas/Binding.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/GridLayoutGroup.h"
#include "canvas/Image.h"
#include "canvas/Selectable.h"
#include "render/Camera.h"
#include "render/Gui.h"
#include "render/TextAnchor.h"
#include "render/TextMesh.h"

// Each line is an explicit instantiation, which emits FieldJson's Write and Read for one type
// here, so code that only declares fields needs no JSON library. A type may be instantiated once
// in the whole program.
FISTWAVE_FIELD_JSON(bool);
FISTWAVE_FIELD_JSON(int);
FISTWAVE_FIELD_JSON(unsigned int);
FISTWAVE_FIELD_JSON(int64_t);
FISTWAVE_FIELD_JSON(float);
FISTWAVE_FIELD_JSON(double);
FISTWAVE_FIELD_JSON(std::string);
// A list is a type of its own: the line for int does not cover std::vector<int>.
FISTWAVE_FIELD_JSON(std::vector<int>);
FISTWAVE_FIELD_JSON(std::vector<float>);
FISTWAVE_FIELD_JSON(std::vector<std::string>);

// Write assigns the value to a JSON object, so each type needs a to_json visible here, which is
// why its header is included above.
FISTWAVE_FIELD_JSON(platform::Vector2);
FISTWAVE_FIELD_JSON(platform::Vector3);
FISTWAVE_FIELD_JSON(platform::Vector4);
FISTWAVE_FIELD_JSON(platform::Quaternion);
FISTWAVE_FIELD_JSON(platform::Color);
FISTWAVE_FIELD_JSON(platform::Rect);
FISTWAVE_FIELD_JSON(std::vector<platform::Vector3>);

FISTWAVE_FIELD_JSON(platform::AnimationCurve);
// Types that are enumerations take Read's other branch and go through their own from_json instead
// of json_detail::ReadValue.
FISTWAVE_FIELD_JSON(platform::CameraClearFlags);
FISTWAVE_FIELD_JSON(platform::DepthTextureMode);
FISTWAVE_FIELD_JSON(platform::GUIStyle);
FISTWAVE_FIELD_JSON(platform::TextAlignment);
FISTWAVE_FIELD_JSON(platform::TextAnchor);

FISTWAVE_FIELD_JSON(platform::RenderMode);
FISTWAVE_FIELD_JSON(platform::CanvasScaleMode);
FISTWAVE_FIELD_JSON(platform::ScreenMatchMode);
FISTWAVE_FIELD_JSON(platform::GridCorner);
FISTWAVE_FIELD_JSON(platform::GridAxis);
FISTWAVE_FIELD_JSON(platform::GridConstraint);
FISTWAVE_FIELD_JSON(platform::RectOffset);
FISTWAVE_FIELD_JSON(platform::ImageType);
FISTWAVE_FIELD_JSON(platform::FillMethod);
FISTWAVE_FIELD_JSON(platform::SelectionTransition);
FISTWAVE_FIELD_JSON(platform::ColorBlock);
FISTWAVE_FIELD_JSON(std::vector<platform::CallArg>);
