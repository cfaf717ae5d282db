#pragma once
// Builders of the streamed sprite batches: glyph runs, 3D labels, particles and the UI canvases.
// They only append vertices; the renderer draws the batch.
#include <string_view>

#include "desktop/FontAtlas.h"
#include "desktop/GlResources.h"
#include "math/Math.h"

namespace platform {
class Camera;
}

namespace frontend {

/// What a builder needs to name textures.
struct DrawTextures {
    const FontAtlas* font = nullptr;
    GLuint fontTexture = 0;
    GLuint white = 0;     ///< 1 x 1 white, for plain colours
    GLuint particle = 0;  ///< soft round dot
    TextureCache* cache = nullptr;
};

/// Appends one line of text at `size` units per em-height with its pen starting at (x, baseline)
/// in a space that `toTarget` maps to the batch's space; returns the advance in those units.
float AppendTextLine(SpriteBatch& batch, const DrawTextures& tex, std::string_view line, float size, float x,
                     float baseline, platform::Color32 color, const platform::Matrix4x4& toTarget);

/// Line height in world units of a 3D label of `fontSize` (0: the default size) and `characterSize`.
float LabelLineHeight(int fontSize, float characterSize);

/// The enabled 3D labels the camera's culling mask lets through.
void AppendTextMeshes(SpriteBatch& batch, const DrawTextures& tex, const platform::Camera& camera);
/// The live particles of enabled systems as quads facing the camera.
void AppendParticles(SpriteBatch& batch, const DrawTextures& tex, const platform::Camera& camera);
/// Every graphic of the last UI layout pass, in draw order, in screen pixels.
void AppendCanvases(SpriteBatch& batch, const DrawTextures& tex);
/// This frame's immediate-mode labels on a screen `screenHeight` pixels high.
void AppendGuiLabels(SpriteBatch& batch, const DrawTextures& tex, int screenHeight);

}  // namespace frontend
