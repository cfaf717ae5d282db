#pragma once

/// Registers the resource behaviours (ObjectPool, ObjectPoolObj, EffectReclaim) and the particle
/// system they drive, so scene and template data files can name them before any code has added
/// one. Safe to call more than once.
void RegisterResourcesComponents();
