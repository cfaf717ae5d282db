#include "desktop/GlImagePasses.h"

#include <stdexcept>
#include <variant>

#include "desktop/GlResources.h"
#include "render/Material.h"

namespace frontend {
namespace {

// One triangle over the whole viewport, made from the vertex index: no buffers needed.
const char* const kPassVertexShader = R"(
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Camera motion: the pixel's world point is rebuilt from its depth with the inverse of this
// frame's view-projection, projected with the previous frame's, and the image is sampled along
// the screen-space difference, scaled by _BlurSize.
const char* const kMotionBlurWithDepth = R"(
in vec2 vUV;
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthTexture;
uniform float _BlurSize;
uniform mat4 _PreViewMatrix;
uniform mat4 _CurViewInserseMatrix;
layout(location = 0) out vec4 oColor;
void main() {
    float d = texture(_CameraDepthTexture, vUV).r;
    vec4 H = vec4(vUV * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    vec4 D = _CurViewInserseMatrix * H;
    vec4 world = D / D.w;
    vec4 prev = _PreViewMatrix * world;
    prev /= prev.w;
    vec2 velocity = (H.xy - prev.xy) * 0.5;
    vec2 uv = vUV;
    vec4 c = texture(_MainTex, uv);
    for (int i = 1; i < 3; ++i) {
        uv += velocity * _BlurSize;
        c += texture(_MainTex, uv);
    }
    oColor = c / 3.0;
}
)";

// Towards the centre: ten samples from the pixel along the way to _BlurCenter, covering
// _BlurFactor of that distance (0: the pixel itself, 1: all the way).
const char* const kRadialBlur = R"(
in vec2 vUV;
uniform sampler2D _MainTex;
uniform float _BlurFactor;
uniform vec4 _BlurCenter;
layout(location = 0) out vec4 oColor;
void main() {
    vec2 step = (_BlurCenter.xy - vUV) * (_BlurFactor / 9.0);
    vec4 c = vec4(0.0);
    for (int i = 0; i < 10; ++i) c += texture(_MainTex, vUV + step * float(i));
    oColor = c / 10.0;
}
)";

// Iterated blur along each pixel's direction from the offset point (_Value2, _Value3):
// _IterationNumber samples (1..64) pulled towards that point by up to _Value of the distance.
const char* const kIteratedMotionBlur = R"(
in vec2 vUV;
uniform sampler2D _MainTex;
uniform float _IterationNumber;
uniform float _Value;
uniform float _Value2;
uniform float _Value3;
layout(location = 0) out vec4 oColor;
void main() {
    vec2 centre = vec2(_Value2, _Value3);
    vec2 dir = vUV - centre;
    int n = clamp(int(_IterationNumber), 1, 64);
    vec4 c = vec4(0.0);
    for (int i = 0; i < 64; ++i) {
        if (i >= n) break;
        float s = 1.0 - _Value * float(i) / float(n);
        c += texture(_MainTex, centre + dir * s);
    }
    oColor = c / float(n);
}
)";

}  // namespace

GlImagePasses::GlImagePasses(bool gles) {
    const std::pair<const char*, const char*> passes[] = {
        {"Hidden/MotionBlurWithDepth", kMotionBlurWithDepth},
        {"Hidden/RadialBlur", kRadialBlur},
        {"Hidden/IteratedMotionBlur", kIteratedMotionBlur},
    };
    try {
        for (const auto& [name, body] : passes) {
            Program p;
            p.id = BuildProgram(kPassVertexShader, body, gles, name).id;
            gl::UseProgram(p.id);
            gl::Uniform1i(gl::GetUniformLocation(p.id, "_MainTex"), 0);
            gl::Uniform1i(gl::GetUniformLocation(p.id, "_CameraDepthTexture"), 1);
            _programs.emplace(name, std::move(p));
        }
    } catch (...) {
        for (auto& [name, p] : _programs) gl::DeleteProgram(p.id);
        throw;
    }
    gl::UseProgram(0);
    gl::GenVertexArrays(1, &_vao);
}

GlImagePasses::~GlImagePasses() {
    for (auto& [name, p] : _programs) gl::DeleteProgram(p.id);
    if (_vao) gl::DeleteVertexArrays(1, &_vao);
}

GLint GlImagePasses::Uniform(Program& p, const std::string& name) {
    auto it = p.uniforms.find(name);
    if (it == p.uniforms.end())
        it = p.uniforms.emplace(name, gl::GetUniformLocation(p.id, name.c_str())).first;
    return it->second;
}

bool GlImagePasses::Draw(const platform::Material& material, GLuint source, GLuint depth) {
    const platform::Shader* shader = material.shader();
    if (!shader) return false;
    auto found = _programs.find(shader->name());
    if (found == _programs.end()) return false;
    Program& p = found->second;
    gl::UseProgram(p.id);
    for (const auto& [name, value] : material.properties()) {
        const GLint at = Uniform(p, name);
        if (at < 0) continue;
        if (const float* f = std::get_if<float>(&value))
            gl::Uniform1f(at, *f);
        else if (const auto* v = std::get_if<platform::Vector4>(&value))
            gl::Uniform4f(at, v->x, v->y, v->z, v->w);
        else if (const auto* c = std::get_if<platform::Color>(&value))
            gl::Uniform4f(at, c->r, c->g, c->b, c->a);
        else if (const auto* m = std::get_if<platform::Matrix4x4>(&value))
            gl::UniformMatrix4fv(at, 1, GL_FALSE, m->data());
    }
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, depth);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, source);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_SCISSOR_TEST);
    gl::BindVertexArray(_vao);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::BindVertexArray(0);
    return true;
}

}  // namespace frontend
