#pragma once
// The full-screen image passes of the effect shaders ("Hidden/MotionBlurWithDepth",
// "Hidden/RadialBlur", "Hidden/IteratedMotionBlur"), built for GL 3.3 core or GLSL ES 3.0.
//
// A pass reads its source image as "_MainTex" (unit 0) and the camera's depth image as
// "_CameraDepthTexture" (unit 1, window depth 0..1, 1 where nothing was drawn); every float,
// vector, colour and matrix property of the material is set on the uniform of the same name.
#include <string>
#include <unordered_map>

#include "desktop/Gl.h"

namespace platform {
class Material;
}

namespace frontend {

class GlImagePasses {
public:
    /// Builds every pass program; throws std::runtime_error with the compiler's log.
    explicit GlImagePasses(bool gles);
    ~GlImagePasses();
    GlImagePasses(const GlImagePasses&) = delete;
    GlImagePasses& operator=(const GlImagePasses&) = delete;

    /// True when there is a pass program for the shader of that name.
    bool Has(const std::string& shaderName) const { return _programs.count(shaderName) != 0; }
    /// Draws the pass of `material`'s shader over the bound framebuffer's viewport, reading
    /// `source` and `depth` (GL textures). False when the shader has no pass program.
    bool Draw(const platform::Material& material, GLuint source, GLuint depth);

private:
    struct Program {
        GLuint id = 0;
        std::unordered_map<std::string, GLint> uniforms;  // by property name, -1 when unused
    };
    GLint Uniform(Program& p, const std::string& name);

    std::unordered_map<std::string, Program> _programs;
    GLuint _vao = 0;
};

}  // namespace frontend
