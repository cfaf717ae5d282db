/*
 * Creates one thin box per piece in Start, with its throw and tumble drawn from a private
 * generator, then moves the boxes by hand in Update until the lifetime is over. The draws happen
 * only in Start and in a fixed order, so the same seed gives the same throws. The pieces are
 * children of the burst's object, while their materials are static and shared with later bursts.
 */
#include "gameplay/Game_Confetti.h"

#include <array>
#include <cmath>

#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

using namespace platform;

namespace {
constexpr int kColours = 6;
constexpr float kTwoPi = 6.28318530718f;
}  // namespace

// An xorshift step, which never turns a nonzero state into zero. The low 24 bits fit a float
// exactly, and the result runs from 0 to 1 with both ends possible.
float Game_Confetti::Next01() {
    _rng ^= _rng << 13;
    _rng ^= _rng >> 17;
    _rng ^= _rng << 5;
    return float(_rng & 0xFFFFFFu) / float(0xFFFFFF);
}

Material* Game_Confetti::Colour(int index) {
    // One shared material per colour for every burst of the application.
    static std::array<Ref<Material>, kColours> made;
    static const Color colours[kColours] = {
        {0.96f, 0.26f, 0.36f, 1}, {1.0f, 0.78f, 0.18f, 1},  {0.25f, 0.75f, 0.40f, 1},
        {0.22f, 0.56f, 0.95f, 1}, {0.70f, 0.38f, 0.92f, 1}, {1.0f, 0.55f, 0.20f, 1},
    };
    // Piece 7 takes colour 1; the index must not be negative.
    Ref<Material>& slot = made[std::size_t(index % kColours)];
    if (!slot) {
        Material* m = Material::Create(Shader::Find("Toon/Lit"));
        const Color c = colours[index % kColours];
        m->SetColor(c);
        m->SetColor("_SColor", Color{c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, 1});
        slot = Ref<Material>(m);
    }
    return slot.TryGet();
}

void Game_Confetti::Start() {
    // A zero state would stay zero through the shifts, so seed 0 becomes 1.
    _rng = uint32_t(seed) ? uint32_t(seed) : 1u;
    Mesh* box = Mesh::Primitive(PrimitiveType::Box);
    const Vector3 origin = transform().position();
    _pieces.reserve(std::size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        SceneObject* go = SceneObject::Create("Confetti");
        go->transform().SetParent(&transform(), false);
        go->transform().SetPosition(origin);
        go->transform().SetLocalScale({0.09f, 0.012f, 0.14f});
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetMesh(box);
        r->SetSharedMaterial(Colour(i));
        // Up and out in every direction around the vertical, a little towards the viewer's sides.
        const float a = Next01() * kTwoPi, up = 0.55f + 0.45f * Next01();
        const float s = speed * (0.5f + 0.5f * Next01());
        // Makes the direction a unit vector, so s alone sets the throw speed: up = 0.6 gives side
        // = 0.8.
        const float side = std::sqrt(1 - up * up);
        Piece p;
        p.t = Ref<Transform>(&go->transform());
        p.velocity = Vector3{std::cos(a) * side, up, std::sin(a) * side} * s;
        p.spinAxis = Vector3{Next01() - 0.5f, Next01() - 0.5f, Next01() - 0.5f}.normalized();
        if (p.spinAxis.sqrMagnitude() == 0) p.spinAxis = Vector3::up();
        p.spin = 360.0f + 540.0f * Next01();
        p.angle = 360.0f * Next01();
        _pieces.push_back(p);
    }
}

void Game_Confetti::Update() {
    const float dt = Time::deltaTime();
    _age += dt;
    if (_age >= lifetime) {
        Destroy(&gameObject());
        return;
    }
    for (Piece& p : _pieces) {
        Transform* t = p.t.TryGet();
        if (!t) continue;
        // Air drag lets the pieces float down slowly once their throw is spent.
        p.velocity.y -= gravity * dt;
        // The exponential gives the same drag over a second at any frame rate. With gravity 6 the
        // fall speed levels off near 6 / 1.6 = 3.75 units per second.
        p.velocity = p.velocity * std::exp(-1.6f * dt);
        t->SetPosition(t->position() + p.velocity * dt);
        p.angle += p.spin * dt;
        t->SetRotation(Quaternion::AngleAxis(p.angle, p.spinAxis));
    }
}

void Game_Confetti::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("count", count);
    v("lifetime", lifetime);
    v("speed", speed);
    v("gravity", gravity);
    v("seed", seed);
}
