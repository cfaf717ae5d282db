#pragma once
// The render backend interface, render images and full-screen image passes.
//
// The engine keeps render data (cameras, renderers, materials, meshes, text labels); a backend
// draws it. The headless backend, in use unless a front-end installs another, draws no geometry:
// it clears a camera's image to the background colour (skybox and solid-colour cameras), keeps an
// image's pixels in memory once something writes them, keeps nothing of the screen, and answers
// that full-screen passes and image-pass shaders are not supported, so every image effect turns
// into a plain copy.
//
// The render stage (FrameStage::Render, added when the first camera is enabled) draws the
// enabled cameras in increasing depth order. A camera without image effects draws straight to
// the screen. A camera with effects draws into a temporary image of its pixel size; each effect
// gets that image as its source and a fresh temporary as its destination, the destination
// becoming the next effect's source; the last result is copied to the screen. An effect that
// throws is logged and its source passed on unchanged. Depth images requested through
// Camera::depthTextureMode are the backend's to make (the headless one makes none).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/Color.h"
#include "scene/Object.h"

namespace platform {

class Camera;
class Material;
class Shader;

enum class RenderImageFormat { ARGB32, ARGBHalf, Depth };

/// An image a camera draws into and effects read and write (a render texture).
class RenderImage : public Object {
public:
    /// Largest width or height accepted.
    static constexpr int kMaxSize = 16384;

    /// Throws std::invalid_argument unless width and height lie in 1..kMaxSize and depthBits is 0, 16, 24
    /// or 32.
    RenderImage(int width, int height, int depthBits = 0,
                RenderImageFormat format = RenderImageFormat::ARGB32);
    ~RenderImage() override;

    int width() const { return _width; }
    int height() const { return _height; }
    /// Bits of the depth buffer drawn with the image, 0 for none.
    int depth() const { return _depthBits; }
    RenderImageFormat format() const { return _format; }

    /// Every pixel, rows from the bottom up; transparent black where nothing was written.
    std::vector<Color32> ReadPixels() const;
    /// Replaces every pixel (rows from the bottom up); throws std::invalid_argument unless there are width x
    /// height.
    void WritePixels(const std::vector<Color32>& pixels);

    /// A pooled image of that size and kind, reused across frames, until ReleaseTemporary. Its
    /// pixels are whatever its last user left. Throws as the constructor does.
    static RenderImage* GetTemporary(int width, int height, int depthBits = 0,
                                     RenderImageFormat format = RenderImageFormat::ARGB32);
    /// Returns a temporary image to the pool; anything else is ignored.
    static void ReleaseTemporary(RenderImage* image);

    /// Storage that belongs to the backend: a native handle, or pixels kept in memory.
    struct BackendData {
        std::uintptr_t handle = 0;
        std::vector<Color32> pixels;
    };
    BackendData& backendData() { return _backend; }
    const BackendData& backendData() const { return _backend; }

private:
    int _width;
    int _height;
    int _depthBits;
    RenderImageFormat _format;
    BackendData _backend;
};

/// A behaviour on a camera's object that post-processes the camera's image.
class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    /// Writes the processed `source` into `destination` (both of the camera's pixel size); an
    /// effect with nothing to do copies, Graphics::Blit(source, &destination).
    virtual void OnRenderImage(RenderImage& source, RenderImage& destination) = 0;
};

/// What draws. Implemented by the headless backend here and by a front-end's renderer.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    /// Device or renderer name, "Headless" for the headless backend.
    virtual std::string name() const = 0;
    /// Whether full-screen passes through a material can run.
    virtual bool SupportsImageEffects() const = 0;
    /// Whether a material with this shader can be drawn.
    virtual bool SupportsShader(const Shader& shader) const = 0;
    /// An image was made; give it storage.
    virtual void CreateImage(RenderImage&) {}
    /// An image goes; free what CreateImage gave it (called only when its handle is set).
    virtual void ReleaseImage(RenderImage&) {}
    virtual std::vector<Color32> ReadPixels(const RenderImage& image) = 0;
    virtual void WritePixels(RenderImage& image, const std::vector<Color32>& pixels) = 0;
    /// Draws what `camera` sees into `target` (nullptr: the screen).
    virtual void RenderCamera(const Camera& camera, RenderImage* target) = 0;
    /// Copies `source` into `destination` (nullptr: the screen), scaled to fit.
    virtual void Copy(const RenderImage& source, RenderImage* destination) = 0;
    /// One full-screen pass of `material` (its shader's pass `pass`, or every pass in order for -1),
    /// reading `source` and writing `destination` (nullptr: the screen). False when it cannot run.
    virtual bool DrawPass(const RenderImage& source, RenderImage* destination, const Material& material,
                          int pass) = 0;
    /// Brackets the render stage of a frame.
    virtual void BeginFrame() {}
    virtual void EndFrame() {}

    /// The backend in use.
    static RenderBackend& Current();
    /// Installs a backend (nullptr: the headless one again). Install it before images are made:
    /// pooled images are dropped, other images keep the storage of the backend that made them.
    static void SetCurrent(std::unique_ptr<RenderBackend> backend);
    /// The render stage of one frame (see the file comment); the frame calls it.
    static void RenderFrame();
    /// Adds the render stage to the frame unless it is there (cameras do this when enabled).
    static void EnsureRenderStage();
};

/// Full-screen copies and passes between render images.
class Graphics {
public:
    /// Copies `source` into `destination` (nullptr: the screen).
    static void Blit(const RenderImage& source, RenderImage* destination);
    /// Draws `source` into `destination` through `material`'s shader (pass -1: every pass); when
    /// the backend or the shader cannot run it, copies `source` unchanged instead.
    static void Blit(const RenderImage& source, RenderImage* destination, const Material& material,
                     int pass = -1);
};

/// Capabilities of the device the backend runs on.
class SystemInfo {
public:
    /// False on the headless backend.
    static bool supportsImageEffects();
    static std::string graphicsDeviceName();
};

}  // namespace platform
