#pragma once
// Cameras: what part of the world is seen and how it maps to screen pixels.
//
// A camera looks along its object's forward (+z) with its up (+y). Its view matrix is
// Matrix4x4::WorldToCamera of its world position and rotation (scale is ignored), its projection
// is Matrix4x4::Perspective(fieldOfView, aspect, near, far) or Matrix4x4::Ortho(-size * aspect,
// size * aspect, -size, size, near, far), so clip = projectionMatrix() * worldToCameraMatrix() * p.
//
// Screen points are pixels with the origin at the bottom-left corner of the screen; the camera
// draws into its viewport `rect` (fractions of the screen, (0, 0, 1, 1) by default). The z of a
// screen point is the depth in world units in front of the camera (along its forward axis).
// Viewport points are the same with x and y as fractions of the viewport.
//
// Image effects: every enabled behaviour on the camera's object that implements ImageEffect is
// handed the rendered image, in component order, by the render stage (RenderBackend.h).
#include <nlohmann/json_fwd.hpp>

#include <vector>

#include "math/Math.h"
#include "math/Ray.h"
#include "scene/Behaviour.h"

namespace platform {

class ImageEffect;

/// What the camera clears its image to before drawing.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

/// Extra images the camera renders for effects, as bits.
enum class DepthTextureMode : unsigned { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 };
constexpr DepthTextureMode operator|(DepthTextureMode a, DepthTextureMode b) {
    return static_cast<DepthTextureMode>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr DepthTextureMode operator&(DepthTextureMode a, DepthTextureMode b) {
    return static_cast<DepthTextureMode>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr DepthTextureMode operator~(DepthTextureMode a) {
    return static_cast<DepthTextureMode>(~static_cast<unsigned>(a) & 7u);
}
constexpr DepthTextureMode& operator|=(DepthTextureMode& a, DepthTextureMode b) { return a = a | b; }
constexpr DepthTextureMode& operator&=(DepthTextureMode& a, DepthTextureMode b) { return a = a & b; }

class Camera : public Behaviour {
public:
    /// The first enabled camera on an active object tagged "MainCamera", or nullptr.
    static Camera* main();
    /// The enabled cameras on active objects, in the order they were enabled.
    static std::vector<Camera*> allCameras();

    bool orthographic() const { return _orthographic; }
    void SetOrthographic(bool on) { _orthographic = on; }
    /// Vertical field of view in degrees (perspective), clamped to [0.00001, 179].
    float fieldOfView() const { return _fieldOfView; }
    void SetFieldOfView(float degrees);
    /// Half the vertical size of the view in world units (orthographic).
    float orthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float s) { _orthographicSize = s; }
    /// Near and far clip distances in world units.
    float nearClipPlane() const { return _near; }
    void SetNearClipPlane(float d) { _near = d; }
    float farClipPlane() const { return _far; }
    void SetFarClipPlane(float d) { _far = d; }
    /// Width over height: the viewport's pixel aspect unless set.
    float aspect() const;
    /// Fixes the aspect; a value at or below 0 (or ResetAspect) follows the viewport again.
    void SetAspect(float a) { _aspect = a; }
    void ResetAspect() { _aspect = 0; }
    /// The viewport as fractions of the screen (x, y, width, height).
    Rect rect() const { return _rect; }
    void SetRect(Rect r) { _rect = r; }
    /// The viewport in screen pixels.
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    /// Cameras draw in increasing depth order.
    float depth() const { return _depth; }
    void SetDepth(float d) { _depth = d; }
    CameraClearFlags clearFlags() const { return _clearFlags; }
    void SetClearFlags(CameraClearFlags f) { _clearFlags = f; }
    Color backgroundColor() const { return _backgroundColor; }
    void SetBackgroundColor(Color c) { _backgroundColor = c; }
    /// Layers drawn, one bit per layer.
    int cullingMask() const { return _cullingMask; }
    void SetCullingMask(int mask) { _cullingMask = mask; }
    /// Extra images requested by effects (a depth image for a depth-based blur).
    DepthTextureMode depthTextureMode() const { return _depthTextureMode; }
    void SetDepthTextureMode(DepthTextureMode m) { _depthTextureMode = m; }

    /// World to view space (right-handed, looking down -z).
    Matrix4x4 worldToCameraMatrix() const;
    /// View to view space's inverse: camera placement in the world, z flipped back.
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    /// View to clip space (see the file comment).
    Matrix4x4 projectionMatrix() const;

    /// World point to screen pixels and depth.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    /// Screen pixels and depth to a world point.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    /// World point to viewport fractions and depth.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    /// The ray from the near plane through a screen point (z ignored).
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;

    /// The enabled image effects on this camera's object, in component order.
    std::vector<ImageEffect*> ImageEffects() const;

    void OnEnable() override;
    void OnDisable() override;
    /// Every setting above.
    void Fields(FieldVisitor& v) override;

private:
    bool _orthographic = false;
    float _fieldOfView = 60;
    float _orthographicSize = 5;
    float _near = 0.3f;
    float _far = 1000;
    float _aspect = 0;
    Rect _rect{0, 0, 1, 1};
    float _depth = 0;
    CameraClearFlags _clearFlags = CameraClearFlags::Skybox;
    Color _backgroundColor{49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f};
    int _cullingMask = -1;
    DepthTextureMode _depthTextureMode = DepthTextureMode::None;
};

/// JSON: "Skybox", "SolidColor", "Depth" or "Nothing".
void to_json(nlohmann::json& j, CameraClearFlags f);
void from_json(const nlohmann::json& j, CameraClearFlags& f);
/// JSON: a list of the set flags' names, e.g. ["Depth"] ([] for none).
void to_json(nlohmann::json& j, DepthTextureMode m);
void from_json(const nlohmann::json& j, DepthTextureMode& m);

}  // namespace platform
