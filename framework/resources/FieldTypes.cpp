// The JSON form of the value types that this library's components declare as fields.
#include <nlohmann/json.hpp>

#include <vector>

#include "assets/FieldJson.h"
#include "resources/ObjectPool.h"

FISTWAVE_FIELD_JSON(std::vector<ObjInfo>);
