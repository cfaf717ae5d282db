/*
 * Registers a marker in the swarm's DicLevel, which the boss's finale searches for its goal, and
 * switches the marker between white and its own colours. Start must read those colours before the
 * first Paint; the collision callbacks then only swap between the two looks. Registration and
 * painting are independent, so a marker with a bad name or no swarm still gets its colours
 * handled.
 */
#include "gameplay/Game_Level.h"

#include <string>

#include "base/Log.h"
#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/GameplaySlots.h"
#include "physics/Collision.h"
#include "physics/PhysicsBody.h"
#include "render/Renderer.h"

using namespace platform;

namespace {
constexpr const char* kShadow = "_SColor";
}

int Game_Level::NumberOf(const std::string& name) {
    if (name.empty()) return -1;
    const char last = name.back();
    // Only one digit is read, so "Level_12" gives 2 and numbers above 9 cannot be told apart.
    return last >= '0' && last <= '9' ? last - '0' : -1;
}

void Game_Level::Start() {
    const std::string who = "Game_Level on " + name();
    const int number = NumberOf(name());
    if (number < 0) {
        GameplaySlots::Missing(who, "a marker number as the last character of the name");
    } else if (Game_FistCreate* swarm = GameplaySlots::Swarm(who)) {
        // try_emplace leaves an existing entry untouched. The first marker therefore keeps a
        // duplicated number and the later one only logs an error, while an entry whose reference
        // is empty is taken over.
        auto [it, added] = swarm->DicLevel.try_emplace(number, &transform());
        if (!added && it->second) {
            Log::Error(who + ": marker " + std::to_string(number) + " is already registered by " +
                       it->second->name());
        } else {
            it->second = platform::Ref(&transform());
        }
    }

    Renderer* renderer = GetComponent<Renderer>();
    Material* m = renderer ? renderer->material() : nullptr;
    _material = platform::Ref(m);
    if (!m) {
        GameplaySlots::Missing(who, "the material of its renderer");
        return;
    }
    // Both colours are saved before the white Paint below overwrites them in the material;
    // OnCollisionEnter has no other source for them.
    _color = m->color();
    _Shadow = m->GetColor(kShadow);
    Paint(Color::white(), Color::white());
}

void Game_Level::Paint(Color main, Color shadow) {
    Material* m = _material.TryGet();
    if (!m) return;
    m->SetColor(main);
    m->SetColor(kShadow, shadow);
}

void Game_Level::OnCollisionEnter(Collision& collision) {
    const int enemy = Layers::NameToLayer("Enemy");
    auto isBoss = [enemy](const SceneObject* o) {
        return o && o->layer() == enemy && o->name().find("Boos") != std::string::npos;
    };
    // The boss may carry its collider on a child; its body's object then names it.
    const PhysicsBody* body = collision.body.TryGet();
    if (isBoss(collision.gameObject.TryGet()) || (body && isBoss(&body->gameObject()))) {
        Paint(_color, _Shadow);
        Game_Feedback::MarkerPassed(NumberOf(name()));
    }
}

void Game_Level::OnCollisionExit(Collision&) { Paint(Color::white(), Color::white()); }
