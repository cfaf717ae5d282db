#pragma once
// The engine's math types in one include: left-handed world (+x right, +y up, +z forward), angles in
// degrees, Euler angles applied z, then x, then y about the world axes.
#include "platform/Color.h"
#include "platform/Mathf.h"
#include "platform/Matrix4x4.h"
#include "platform/Quaternion.h"
#include "platform/Rect.h"
#include "platform/Vector.h"
