#pragma once
// Registration of the animation and render classes with the engine.

namespace platform {

/// Registers the component classes Animator, Camera, MeshRenderer, SkinnedMeshRenderer and
/// TextMesh (so data files can name them) and the loaders of the ".json" data files of kind
/// "AnimationClip", "AnimatorController", "Material" and "Mesh" with the built-in resources.
/// Call once at start-up, before content is loaded; later calls do nothing more.
void RegisterRenderComponents();

}  // namespace platform
