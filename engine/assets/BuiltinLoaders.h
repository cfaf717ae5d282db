#pragma once
// The asset loaders the engine brings along (sound clips, sprite sheets).

namespace platform {

/// Registers every built-in loader with the built-in resources; safe to call more than once.
void RegisterBuiltinLoaders();

}  // namespace platform
