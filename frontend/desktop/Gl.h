/*
 * Keeps the set of GL functions in a single macro list, which is expanded once here to declare the
 * pointers and again elsewhere to define and to load them. To use another GL function, add one
 * entry with its return type, its name without the prefix and its parameter list; declaration,
 * definition and lookup all follow from that entry. The parentheses around the parameter list
 * belong to the entry: they keep its commas from splitting the macro argument. The pointers are
 * shared by the whole program and start out null, so Load must succeed before a call goes through
 * them.
 */
#pragma once
// The OpenGL entry points the renderer uses, loaded at run time from the context's driver.
//
// Only functions present in both OpenGL 3.3 core and OpenGL ES 3.0 are listed, so the renderer runs
// on either context. The pointers live in namespace frontend::gl and are named as in GL without the
// "gl" prefix (gl::DrawElementsInstanced).
#include <GL/glcorearb.h>

#include <string>

// X(return type, name, parameter list)
#define FRONTEND_GL_FUNCTIONS(X)                                                                            \
    X(void, ActiveTexture, (GLenum texture))                                                                \
    X(void, AttachShader, (GLuint program, GLuint shader))                                                  \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name))                         \
    X(void, BindBuffer, (GLenum target, GLuint buffer))                                                     \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                           \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer))                                         \
    X(void, BindTexture, (GLenum target, GLuint texture))                                                   \
    X(void, BindVertexArray, (GLuint array))                                                                \
    X(void, BlendFuncSeparate,                                                                              \
      (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha))                     \
    X(void, BlitFramebuffer,                                                                                \
      (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,           \
       GLint dstY1, GLbitfield mask, GLenum filter))                                                        \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                   \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))             \
    X(GLenum, CheckFramebufferStatus, (GLenum target))                                                      \
    X(void, Clear, (GLbitfield mask))                                                                       \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                          \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha))                   \
    X(void, CompileShader, (GLuint shader))                                                                 \
    X(GLuint, CreateProgram, (void))                                                                        \
    X(GLuint, CreateShader, (GLenum type))                                                                  \
    X(void, CullFace, (GLenum mode))                                                                        \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                              \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))                                    \
    X(void, DeleteProgram, (GLuint program))                                                                \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers))                                  \
    X(void, DeleteShader, (GLuint shader))                                                                  \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                            \
    X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                                          \
    X(void, DepthFunc, (GLenum func))                                                                       \
    X(void, DepthMask, (GLboolean flag))                                                                    \
    X(void, Disable, (GLenum cap))                                                                          \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                          \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))                   \
    X(void, DrawElementsInstanced,                                                                          \
      (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instancecount))                \
    X(void, Enable, (GLenum cap))                                                                           \
    X(void, EnableVertexAttribArray, (GLuint index))                                                        \
    X(void, Finish, (void))                                                                                 \
    X(void, FramebufferRenderbuffer,                                                                        \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer))                   \
    X(void, FramebufferTexture2D,                                                                           \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))                    \
    X(void, FrontFace, (GLenum mode))                                                                       \
    X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                                      \
    X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers))                                            \
    X(void, GenRenderbuffers, (GLsizei n, GLuint * renderbuffers))                                          \
    X(void, GenTextures, (GLsizei n, GLuint * textures))                                                    \
    X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                                  \
    X(GLenum, GetError, (void))                                                                             \
    X(void, GetIntegerv, (GLenum pname, GLint * data))                                                      \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog))       \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                                   \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog))         \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                                     \
    X(const GLubyte*, GetString, (GLenum name))                                                             \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                                      \
    X(void, LinkProgram, (GLuint program))                                                                  \
    X(void, PixelStorei, (GLenum pname, GLint param))                                                       \
    X(void, ReadPixels,                                                                                     \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels))          \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height))     \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                                     \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)) \
    X(void, TexImage2D,                                                                                     \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,       \
       GLenum format, GLenum type, const void* pixels))                                                     \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                                      \
    X(void, TexSubImage2D,                                                                                  \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,             \
       GLenum format, GLenum type, const void* pixels))                                                     \
    X(void, Uniform1f, (GLint location, GLfloat v0))                                                        \
    X(void, Uniform1i, (GLint location, GLint v0))                                                          \
    X(void, Uniform2f, (GLint location, GLfloat v0, GLfloat v1))                                            \
    X(void, Uniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))                                \
    X(void, Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))                    \
    X(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))   \
    X(void, UseProgram, (GLuint program))                                                                   \
    X(void, VertexAttribDivisor, (GLuint index, GLuint divisor))                                            \
    X(void, VertexAttribPointer,                                                                            \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer))   \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

namespace frontend::gl {

// Turns an entry into the declaration of a function pointer: X(void, Clear, (GLbitfield mask))
// becomes extern void(APIENTRYP Clear) (GLbitfield mask). APIENTRYP carries the platform's calling
// convention together with the star, so a call made through the pointer matches the driver's
// function. The extern matters because this header is included by several sources: without it each
// of them would define the pointer itself and the link would fail with duplicate symbols.
#define FRONTEND_GL_DECLARE(ret, name, params) extern ret(APIENTRYP name) params;
// Expanded inside the namespace so that short names such as Clear, Enable or Finish do not clash
// with other global names. The entries carry no semicolons of their own; the macro passed in
// supplies them, which lets the same list produce declarations here and statements inside a
// function body. The helper macro is undefined right after use so that it does not leak into the
// files that include this header.
FRONTEND_GL_FUNCTIONS(FRONTEND_GL_DECLARE)
#undef FRONTEND_GL_DECLARE

/// Resolves every entry point through `getProc` (SDL_GL_GetProcAddress); false with the first
/// missing name in `missing`. Needs a current context.
bool Load(void* (*getProc)(const char*), std::string& missing);

}  // namespace frontend::gl
