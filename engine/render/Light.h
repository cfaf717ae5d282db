#pragma once
// A directional light: the scene's sun. The renderer lights everything by the first active one
// (its forward axis is the direction the light travels); without any it uses a default sun.
#include <vector>

#include "math/Color.h"
#include "math/Math.h"
#include "scene/Engine.h"

namespace platform {

class Light : public Behaviour {
public:
    /// Colour of the light (white by default).
    Color color() const { return _color; }
    void SetColor(const Color& c) { _color = c; }
    /// Brightness factor, 0 or more (1 by default).
    float intensity() const { return _intensity; }
    void SetIntensity(float i) { _intensity = i < 0 ? 0 : i; }
    /// World direction the light travels, unit length (the object's forward axis).
    Vector3 direction() const;

    /// The first active and enabled light, or nullptr.
    static Light* Main();

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override;

private:
    Color _color{1, 1, 1, 1};
    float _intensity = 1;
};

}  // namespace platform
