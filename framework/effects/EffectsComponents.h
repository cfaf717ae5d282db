#pragma once
/// Registers the camera image effects (MotionBlurWithDepthTexCtrl, RadialBlur, MotionBlurEffects)
/// for data files.
void RegisterEffectsComponents();
