/*
 * Converts points between world, viewport and screen space for a camera, and tracks enabled
 * cameras so that the main one can be found. Enabling appends a Ref to one shared list and
 * disabling removes it, so list order is enable order. Screen conversions go through viewport
 * space: one pair of methods applies the pixel rectangle, the other the view and projection.
 * Matrices, aspect and pixel rectangle are worked out anew on each call, so a changed transform,
 * setting or screen size counts at once. The JSON functions at the end store the enums as names.
 */
#include "render/Camera.h"

#include <algorithm>
#include <cmath>

#include "base/StaticReset.h"
#include "math/MathJson.h"
#include "render/RenderBackend.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace platform {
namespace {

std::vector<Ref<Camera>>& Enabled() {
    static std::vector<Ref<Camera>> list;
    static ResetHook reset([] { list.clear(); });
    return list;
}

// A point on the camera's own plane has no perspective image; dividing by this keeps it finite.
constexpr float kMinW = 1e-7f;

}  // namespace

// When several cameras carry the tag, the one enabled earliest wins; disabling and re-enabling it
// moves it to the back of the list.
Camera* Camera::main() {
    for (const Ref<Camera>& r : Enabled())
        if (Camera* c = r.TryGet(); c && c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (const Ref<Camera>& r : Enabled())
        if (Camera* c = r.TryGet(); c && c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

void Camera::OnEnable() {
    auto& list = Enabled();
    Ref<Camera> self(this);
    // A camera already listed keeps its place, so a repeated call adds no duplicate.
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
    RenderBackend::EnsureRenderStage();
}

void Camera::OnDisable() {
    Ref<Camera> self(this);
    // Entries that no longer refer to a camera are swept out along with this one.
    std::erase_if(Enabled(), [&](const Ref<Camera>& c) { return !c || c.SameAs(self); });
}

// The upper limit keeps the half angle below 90 degrees, where the tangent used in
// ViewportToWorldPoint grows without bound; the lower one keeps the view from having no height.
void Camera::SetFieldOfView(float degrees) { _fieldOfView = std::clamp(degrees, 0.00001f, 179.0f); }

Rect Camera::pixelRect() const {
    const float w = float(Screen::width()), h = float(Screen::height());
    return {_rect.x * w, _rect.y * h, _rect.width * w, _rect.height * h};
}

int Camera::pixelWidth() const { return Mathf::RoundToInt(pixelRect().width); }
int Camera::pixelHeight() const { return Mathf::RoundToInt(pixelRect().height); }

// A viewport of half the width of a 1920x1080 screen gives 960 / 1080, about 0.89. An empty
// viewport gives 1 instead of a division by zero.
float Camera::aspect() const {
    if (_aspect > 0) return _aspect;
    const Rect r = pixelRect();
    return r.height > 0 && r.width > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::WorldToCamera(transform().position(), transform().rotation());
}

Matrix4x4 Camera::projectionMatrix() const {
    const float a = aspect();
    if (_orthographic) {
        const float s = _orthographicSize;
        return Matrix4x4::Ortho(-s * a, s * a, -s, s, _near, _far);
    }
    return Matrix4x4::Perspective(_fieldOfView, a, _near, _far);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1.0f);
    float w = clip.w;
    // The sign of w is kept, so a point just off the camera plane stays on its side of the image.
    if (std::fabs(w) < kMinW) w = w < 0 ? -kMinW : kMinW;
    // Dividing by w gives -1 to 1 across the view, which is remapped to 0 to 1. View space looks
    // down -z, so negating z makes depth positive in front.
    return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    const float d = viewport.z;
    // Perspective half height grows with depth: 60 degrees at depth 10 gives 10 * tan(30°), about
    // 5.77. Orthographic half height is the same at every depth.
    const float halfH =
        _orthographic ? _orthographicSize : d * std::tan(_fieldOfView * 0.5f * Mathf::Deg2Rad);
    const float halfW = halfH * aspect();
    // In the camera's own (left-handed) axes: x right, y up, z forward.
    const Vector3 local{(viewport.x * 2.0f - 1.0f) * halfW, (viewport.y * 2.0f - 1.0f) * halfH, d};
    return transform().position() + transform().rotation() * local;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
    const Rect r = pixelRect();
    return {r.width > 0 ? (screen.x - r.x) / r.width : 0.0f,
            r.height > 0 ? (screen.y - r.y) / r.height : 0.0f, screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
    const Rect r = pixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
    const Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, _near});
    if (_orthographic) return Ray(origin, transform().forward());
    // Perspective rays spread out from the camera position, so the direction runs from there to
    // the near plane point; orthographic rays are all parallel to forward.
    return Ray(origin, origin - transform().position());
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

std::vector<ImageEffect*> Camera::ImageEffects() const {
    std::vector<ImageEffect*> out;
    for (const auto& c : gameObject().Components()) {
        if (c->IsDestroyed()) continue;
        auto* b = dynamic_cast<Behaviour*>(c);
        // A component must be both a Behaviour, which supplies the enabled state, and an
        // ImageEffect.
        auto* e = dynamic_cast<ImageEffect*>(c);
        if (b && e && b->isActiveAndEnabled()) out.push_back(e);
    }
    return out;
}

void Camera::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("orthographic", _orthographic);
    v("fieldOfView", _fieldOfView);
    v("orthographicSize", _orthographicSize);
    v("nearClipPlane", _near);
    v("farClipPlane", _far);
    // The raw setting is visited, not the computed ratio, so 0 still means following the viewport.
    v("aspect", _aspect);
    v("rect", _rect);
    v("depth", _depth);
    v("clearFlags", _clearFlags);
    v("backgroundColor", _backgroundColor);
    v("cullingMask", _cullingMask);
    v("depthTextureMode", _depthTextureMode);
}

// ---- JSON ----------------------------------------------------------------------------------------

namespace {

// Order matters: a clear name's index is its enum value minus 1, and a depth name's index is its
// bit number.
constexpr const char* kClearNames[] = {"Skybox", "SolidColor", "Depth", "Nothing"};
constexpr const char* kDepthNames[] = {"Depth", "DepthNormals", "MotionVectors"};

}  // namespace

void to_json(nlohmann::json& j, CameraClearFlags f) {
    const int i = static_cast<int>(f) - 1;
    // A value outside the enum is written as "Skybox".
    j = kClearNames[i >= 0 && i < 4 ? i : 0];
}

void from_json(const nlohmann::json& j, CameraClearFlags& f) {
    if (j.is_string())
        for (int i = 0; i < 4; ++i)
            if (j.get_ref<const std::string&>() == kClearNames[i]) {
                f = static_cast<CameraClearFlags>(i + 1);
                return;
            }
    throw nlohmann::json::type_error::create(
        302, "clear flags are Skybox, SolidColor, Depth or Nothing, got " + j.dump(), &j);
}

void to_json(nlohmann::json& j, DepthTextureMode m) {
    j = nlohmann::json::array();
    // Value 5 becomes ["Depth", "MotionVectors"]; higher bits are not written.
    for (int i = 0; i < 3; ++i)
        if (static_cast<unsigned>(m) & (1u << i)) j.push_back(kDepthNames[i]);
}

void from_json(const nlohmann::json& j, DepthTextureMode& m) {
    if (!j.is_array())
        throw nlohmann::json::type_error::create(
            302, "a depth texture mode is a list of flag names, got " + j.dump(), &j);
    // Flags gather in a local, so an unknown name throws with `m` unchanged. Repeated names are
    // harmless, and an empty list gives None.
    DepthTextureMode out = DepthTextureMode::None;
    for (const auto& e : j) {
        bool known = false;
        for (int i = 0; i < 3; ++i)
            if (e.is_string() && e.get_ref<const std::string&>() == kDepthNames[i]) {
                out |= static_cast<DepthTextureMode>(1u << i);
                known = true;
            }
        if (!known)
            throw nlohmann::json::type_error::create(
                302, "depth texture flags are Depth, DepthNormals or MotionVectors, got " + e.dump(), &e);
    }
    m = out;
}

}  // namespace platform
