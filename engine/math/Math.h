#pragma once
// The engine's math types in one include: left-handed world (+x right, +y up, +z forward), angles in
// degrees, Euler angles applied z, then x, then y about the world axes.
#include "math/Color.h"
#include "math/Mathf.h"
#include "math/Matrix4x4.h"
#include "math/Quaternion.h"
#include "math/Rect.h"
#include "math/Vector.h"
