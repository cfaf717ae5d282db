/*
 * Moves and fades a text label from its age alone. Show stores the anchor and colour and restarts
 * the age; LateUpdate advances it and calls Place until the lifetime is over.
 */
#include "gameplay/Game_FloatText.h"

#include "render/TextMesh.h"
#include "scene/Time.h"

using namespace platform;

void Game_FloatText::Show(const std::string& text, Color color, Vector3 at) {
    _anchor = at;
    _color = color;
    _age = 0;
    if (TextMesh* label = GetComponent<TextMesh>()) {
        label->SetText(text);
        label->SetColor(color);
    }
    Place();
}

void Game_FloatText::Place() {
    const float u = lifetime > 0 ? _age / lifetime : 1.0f;
    // Eases out: quick at first, settling as it fades.
    const float lift = rise * (1 - (1 - u) * (1 - u));
    transform().SetPosition(_anchor + offset + Vector3{0, lift, 0});
    if (TextMesh* label = GetComponent<TextMesh>()) {
        // Full opacity for the first 60% of the lifetime, then linear to 0: at u = 0.8 half the
        // alpha is left.
        const float fade = u < 0.6f ? 1.0f : 1.0f - (u - 0.6f) / 0.4f;
        label->SetColor(_color.WithAlpha(_color.a * (fade < 0 ? 0 : fade)));
    }
}

void Game_FloatText::LateUpdate() {
    _age += Time::deltaTime();
    if (_age >= lifetime) {
        Destroy(&gameObject());
        return;
    }
    Place();
}

void Game_FloatText::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("lifetime", lifetime);
    v("rise", rise);
    v("offset", offset);
}
