#pragma once
/// Registers the camera image effects (MotionBlurWithDepthTexCtrl, RadialBlur, MotionBlurEffects) and
/// the camera shake for data files.
void RegisterEffectsComponents();
