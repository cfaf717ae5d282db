/*
 * Registers the three camera image effects and the camera shake with the platform, one call for
 * each component type.
 */
#include "effects/EffectsComponents.h"

#include "effects/CameraShake.h"
#include "effects/MotionBlurEffects.h"
#include "effects/MotionBlurWithDepthTexCtrl.h"
#include "effects/RadialBlur.h"
#include "scene/SceneObject.h"

void RegisterEffectsComponents() {
    platform::RegisterComponent<MotionBlurWithDepthTexCtrl>();
    platform::RegisterComponent<RadialBlur>();
    platform::RegisterComponent<MotionBlurEffects>();
    platform::RegisterComponent<CameraShake>();
}
