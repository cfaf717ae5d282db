/*
 * Renders a frame by running the active cameras in depth order through the current backend and
 * passing their pictures through their image effects, using a pool of temporary images. Until
 * another backend is installed, a headless one serves, which keeps pixels in plain vectors.
 * RenderImage, Graphics and SystemInfo look up RenderBackend::Current() at the time of each call,
 * so installing a backend redirects them at once. The backend and the pool live in function-local
 * statics, and a reset empties the pool and removes the frame hook.
 */
#include "render/RenderBackend.h"

#include <algorithm>
#include <stdexcept>

#include "base/StaticReset.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "scene/Engine.h"

namespace platform {
namespace {

// An empty pixel vector stands for an image nothing was written to. ReadPixels turns it into a
// full-size result, and Copy passes the emptiness on.
class HeadlessRenderBackend final : public RenderBackend {
public:
    std::string name() const override { return "Headless"; }
    bool SupportsImageEffects() const override { return false; }
    bool SupportsShader(const Shader& shader) const override { return !shader.isImagePass(); }

    std::vector<Color32> ReadPixels(const RenderImage& image) override {
        const auto& px = image.backendData().pixels;
        if (!px.empty()) return px;
        // Callers get width * height entries even for an unwritten image, so they can index it
        // like any other.
        return std::vector<Color32>(std::size_t(image.width()) * std::size_t(image.height()));
    }
    void WritePixels(RenderImage& image, const std::vector<Color32>& pixels) override {
        // The count is not checked here; RenderImage::WritePixels has done so before calling.
        image.backendData().pixels = pixels;
    }
    void RenderCamera(const Camera& camera, RenderImage* target) override {
        // No geometry is drawn; an image target is cleared as the camera asks, so that what the
        // effects pass on can be seen. The screen itself is not kept.
        if (!target) return;
        const CameraClearFlags f = camera.clearFlags();
        // With other clear flags the target keeps what it held, which for a pooled image is the
        // content of its last use.
        if (f != CameraClearFlags::Skybox && f != CameraClearFlags::SolidColor) return;
        target->backendData().pixels.assign(std::size_t(target->width()) * std::size_t(target->height()),
                                            Color32(camera.backgroundColor()));
    }
    void Copy(const RenderImage& source, RenderImage* destination) override {
        // A null destination is the screen, which this backend does not store.
        if (!destination || destination == &source) return;
        const auto& src = source.backendData().pixels;
        auto& dst = destination->backendData().pixels;
        if (src.empty()) {
            dst.clear();
            return;
        }
        // Differing sizes are scaled by taking the nearest source pixel at or before the position.
        // From width 4 to width 2, x = 1 reads column 1 * 4 / 2 = 2, so columns 0 and 2 survive.
        // The product is formed in long long to avoid int overflow, and since x < dw the result
        // stays below sw.
        const int sw = source.width(), sh = source.height(), dw = destination->width(),
                  dh = destination->height();
        if (sw == dw && sh == dh) {
            dst = src;
            return;
        }
        dst.resize(std::size_t(dw) * std::size_t(dh));
        for (int y = 0; y < dh; ++y) {
            const int sy = int((long long)(y)*sh / dh);
            for (int x = 0; x < dw; ++x) {
                const int sx = int((long long)(x)*sw / dw);
                dst[std::size_t(y) * std::size_t(dw) + std::size_t(x)] =
                    src[std::size_t(sy) * std::size_t(sw) + std::size_t(sx)];
            }
        }
    }
    // False tells Graphics::Blit that nothing was drawn, and it then copies the source instead.
    bool DrawPass(const RenderImage&, RenderImage*, const Material&, int) override { return false; }
};

// The headless backend is a plain member, so Current has something to return even when nothing is
// installed.
struct BackendHolder {
    HeadlessRenderBackend headless;
    std::unique_ptr<RenderBackend> installed;
};

BackendHolder& Holder() {
    static BackendHolder h;
    return h;
}

// Owns the temporary images: `used` holds those handed out, `free` the spares, longest unused
// first. A hook of 0 means the render stage is not registered.
struct Pool {
    std::vector<std::unique_ptr<RenderImage>> free;
    std::vector<std::unique_ptr<RenderImage>> used;
    int hook = 0;
};

/// Spare images kept for reuse; more are freed.
constexpr std::size_t kMaxSpareImages = 8;

Pool& Images() {
    static Pool p;
    static ResetHook reset([] {
        // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
        if (p.hook != 0) Engine::RemoveHook(p.hook);
        // Back to 0 so that EnsureRenderStage registers again after a reset. The images handed out
        // are destroyed as well, so pointers from GetTemporary must not be kept across a reset.
        p.hook = 0;
        p.free.clear();
        p.used.clear();
    });
    return p;
}

void CheckSize(int width, int height, int depthBits) {
    if (width < 1 || height < 1 || width > RenderImage::kMaxSize || height > RenderImage::kMaxSize)
        throw std::invalid_argument("RenderImage: size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is outside 1.." +
                                    std::to_string(RenderImage::kMaxSize));
    if (depthBits != 0 && depthBits != 16 && depthBits != 24 && depthBits != 32)
        throw std::invalid_argument("RenderImage: depth must be 0, 16, 24 or 32 bits, not " +
                                    std::to_string(depthBits));
}

}  // namespace

// ---- RenderImage ---------------------------------------------------------------------------------

RenderImage::RenderImage(int width, int height, int depthBits, RenderImageFormat format)
    : _width(width), _height(height), _depthBits(depthBits), _format(format) {
    // Checked before the backend is told of the image, so CreateImage never sees a bad size. The
    // fields are already set by then for it to read.
    CheckSize(width, height, depthBits);
    RenderBackend::Current().CreateImage(*this);
}

RenderImage::~RenderImage() {
    // The release goes to the backend current now, not to one remembered from creation. A handle
    // of 0 means there is nothing to release.
    if (_backend.handle != 0) RenderBackend::Current().ReleaseImage(*this);
}

std::vector<Color32> RenderImage::ReadPixels() const { return RenderBackend::Current().ReadPixels(*this); }

void RenderImage::WritePixels(const std::vector<Color32>& pixels) {
    if (pixels.size() != std::size_t(_width) * std::size_t(_height))
        throw std::invalid_argument("RenderImage: " + std::to_string(pixels.size()) + " pixels for a " +
                                    std::to_string(_width) + " x " + std::to_string(_height) + " image");
    RenderBackend::Current().WritePixels(*this, pixels);
}

// Only an exact match of size, depth and format is reused, and its old pixels are not cleared. The
// pool keeps ownership; the pointer is to be given back with ReleaseTemporary.
RenderImage* RenderImage::GetTemporary(int width, int height, int depthBits, RenderImageFormat format) {
    CheckSize(width, height, depthBits);
    Pool& p = Images();
    auto it = std::find_if(p.free.begin(), p.free.end(), [&](const std::unique_ptr<RenderImage>& i) {
        return i->_width == width && i->_height == height && i->_depthBits == depthBits &&
               i->_format == format;
    });
    if (it != p.free.end()) {
        p.used.push_back(std::move(*it));
        p.free.erase(it);
    } else {
        p.used.push_back(std::make_unique<RenderImage>(width, height, depthBits, format));
    }
    return p.used.back().get();
}

void RenderImage::ReleaseTemporary(RenderImage* image) {
    Pool& p = Images();
    auto it = std::find_if(p.used.begin(), p.used.end(),
                           [&](const std::unique_ptr<RenderImage>& i) { return i.get() == image; });
    // Null, an image not from the pool, or one already given back is ignored.
    if (it == p.used.end()) return;
    p.free.push_back(std::move(*it));
    p.used.erase(it);
    // Releasing a ninth spare frees the one at the front, which has waited longest.
    if (p.free.size() > kMaxSpareImages) p.free.erase(p.free.begin());
}

// ---- backend -------------------------------------------------------------------------------------

RenderBackend& RenderBackend::Current() {
    BackendHolder& h = Holder();
    return h.installed ? *h.installed : static_cast<RenderBackend&>(h.headless);
}

void RenderBackend::SetCurrent(std::unique_ptr<RenderBackend> backend) {
    // The spares go first, while the old backend is still current, because their destructors
    // release through Current(). A null backend brings the headless one back.
    Images().free.clear();
    Holder().installed = std::move(backend);
}

void RenderBackend::EnsureRenderStage() {
    Pool& p = Images();
    // Repeated calls register the hook only once.
    if (p.hook == 0)
        p.hook = Engine::AddHook(
            FrameStage::Render, [] { RenderFrame(); }, HookOrder::Cameras);
}

void RenderBackend::RenderFrame() {
    // This reference is used until EndFrame, so the backend must not be replaced while a frame is
    // being rendered.
    RenderBackend& backend = Current();
    backend.BeginFrame();
    std::vector<Camera*> cameras = Camera::allCameras();
    // Lower depths render first; the stable sort keeps cameras of equal depth in the order of the
    // list.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth() < b->depth(); });
    // Effects run arbitrary code that may destroy a later camera, so the loop goes through Refs
    // rather than the raw pointers.
    std::vector<Ref<Camera>> refs(cameras.begin(), cameras.end());
    for (const Ref<Camera>& ref : refs) {
        Camera* cam = ref.TryGet();
        if (!cam || !cam->isActiveAndEnabled())
            continue;  // an earlier camera's effect may have turned it off
        std::vector<ImageEffect*> effects = cam->ImageEffects();
        if (effects.empty()) {
            backend.RenderCamera(*cam, nullptr);
            continue;
        }
        std::vector<Ref<Behaviour>> owners;
        // An effect may be destroyed by one before it; effects[i] is used only after its owner's
        // Ref has been found alive.
        for (ImageEffect* e : effects) owners.emplace_back(dynamic_cast<Behaviour*>(e));
        // GetTemporary throws for sizes outside 1..kMaxSize, so a camera 0 pixels wide renders at
        // 1 instead.
        const int w = std::clamp(cam->pixelWidth(), 1, RenderImage::kMaxSize);
        const int h = std::clamp(cam->pixelHeight(), 1, RenderImage::kMaxSize);
        RenderImage* src = RenderImage::GetTemporary(w, h, 24);
        backend.RenderCamera(*cam, src);
        // Each effect reads src and writes dst, then dst becomes the next src. Releasing the old
        // src at once means the chain holds at most two images, however many effects there are. A
        // skipped effect leaves src as it is.
        for (std::size_t i = 0; i < effects.size(); ++i) {
            Behaviour* owner = owners[i].TryGet();
            if (!owner || !owner->isActiveAndEnabled()) continue;
            RenderImage* dst = RenderImage::GetTemporary(w, h);
            ImageEffect* effect = effects[i];
            // When Guard returns false, the unprocessed picture is copied over dst, so the
            // following effects still get a complete image.
            if (!Engine::Guard("OnRenderImage", owner, [&] { effect->OnRenderImage(*src, *dst); }))
                backend.Copy(*src, dst);
            RenderImage::ReleaseTemporary(src);
            src = dst;
        }
        // Shows the last picture on the screen; if every effect was skipped, that is the camera's
        // own image.
        backend.Copy(*src, nullptr);
        RenderImage::ReleaseTemporary(src);
    }
    backend.EndFrame();
}

// ---- Graphics, SystemInfo ------------------------------------------------------------------------

void Graphics::Blit(const RenderImage& source, RenderImage* destination) {
    RenderBackend::Current().Copy(source, destination);
}

void Graphics::Blit(const RenderImage& source, RenderImage* destination, const Material& material, int pass) {
    RenderBackend& b = RenderBackend::Current();
    const Shader* s = material.shader();
    // The tests run left to right, so the shader is checked for null before it is dereferenced,
    // and DrawPass is tried only when both support checks pass. Otherwise the destination receives
    // the source without the material's effect.
    if (b.SupportsImageEffects() && s && b.SupportsShader(*s) &&
        b.DrawPass(source, destination, material, pass))
        return;
    b.Copy(source, destination);
}

bool SystemInfo::supportsImageEffects() { return RenderBackend::Current().SupportsImageEffects(); }

std::string SystemInfo::graphicsDeviceName() { return RenderBackend::Current().name(); }

}  // namespace platform
