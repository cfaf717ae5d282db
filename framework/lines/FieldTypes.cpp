// The JSON form of the value types that this library's components declare as fields.
#include <nlohmann/json.hpp>

#include "assets/FieldJson.h"
#include "lines/DrawLineComponent.h"

FISTWAVE_FIELD_JSON(LineType);
