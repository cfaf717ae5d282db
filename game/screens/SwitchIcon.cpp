/*
 * Copies the switch's state onto two images, either of which may be missing and is then skipped.
 */
#include "screens/SwitchIcon.h"

#include "base/Log.h"
#include "scene/SceneObject.h"

using namespace platform;

void SwitchIcon::Show() {
    Toggle* t = toggle.TryGet();
    if (!t) {
        // Show runs every frame, so the flag keeps a missing switch from filling the log.
        if (!_reported) Log::Error("SwitchIcon on '" + gameObject().name() + "' has no switch");
        _reported = true;
        return;
    }
    const bool on = t->isOn();
    if (Image* i = icon.TryGet()) {
        Sprite* want = (on ? onSprite : offSprite).TryGet();
        // Assigned only when it differs, so an unchanged switch does not set the sprite again each
        // frame.
        if (i->sprite().TryGet() != want) i->SetSprite(Ref<Sprite>(want));
    }
    if (Image* b = backing.TryGet()) b->SetColor(on ? onColor : offColor);
}

void SwitchIcon::Fields(FieldVisitor& v) {
    v("toggle", toggle);
    v("icon", icon);
    v("backing", backing);
    v("onSprite", onSprite);
    v("offSprite", offSprite);
    v("onColor", onColor);
    v("offColor", offColor);
}
