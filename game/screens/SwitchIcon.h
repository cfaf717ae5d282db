#pragma once
// The face of an on/off switch: its icon and its backing colour follow the switch's state, one
// look for on and one for off. It reads the state every frame, so a switch set without notice
// (the menu setting the stored values) shows it too.
#include "canvas/Image.h"
#include "canvas/Toggle.h"
#include "math/Color.h"
#include "render/Sprite.h"
#include "scene/Behaviour.h"

class SwitchIcon : public platform::Behaviour {
public:
    /// The switch whose state is shown.
    platform::Ref<platform::Toggle> toggle;
    /// The icon image; its sprite is onSprite or offSprite.
    platform::Ref<platform::Image> icon;
    /// The backing image; its colour is onColor or offColor.
    platform::Ref<platform::Image> backing;
    platform::Ref<platform::Sprite> onSprite;
    platform::Ref<platform::Sprite> offSprite;
    platform::Color onColor{0.2f, 0.68f, 0.36f, 1};
    platform::Color offColor{0.5f, 0.52f, 0.58f, 1};

    /// The look of the state now; a missing switch or image is logged once, never dereferenced.
    void Show();
    void OnEnable() override { Show(); }
    void LateUpdate() override { Show(); }
    /// toggle, icon, backing, onSprite, offSprite, onColor, offColor.
    void Fields(platform::FieldVisitor& v) override;

private:
    bool _reported = false;
};
