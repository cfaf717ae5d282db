#pragma once
// Shared scaffolding of the physics tests: a fresh application per test, shape helpers and a
// behaviour that writes every contact callback it receives to one log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/Physics.h"
#include "physics/PhysicsBody.h"
#include "physics/PhysicsWorld.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

namespace physics_test {

using namespace platform;

inline std::vector<std::string> g_log;

/// Logs "<own object> <event> <other collider's object>" for every contact callback.
struct ContactLog : Behaviour {
    int collisionEnters = 0;
    Collision lastEnter;
    void OnTriggerEnter(Collider& other) override { g_log.push_back(name() + " trigger+ " + other.name()); }
    void OnTriggerExit(Collider& other) override { g_log.push_back(name() + " trigger- " + other.name()); }
    void OnCollisionEnter(Collision& c) override {
        ++collisionEnters;
        lastEnter = c;
        g_log.push_back(name() + " collision+ " + c.collider->name());
    }
    void OnCollisionExit(Collision& c) override {
        g_log.push_back(name() + " collision- " + c.collider->name());
    }
};

enum class BodyKind { None, Kinematic, Dynamic };

inline PhysicsBody* AddBody(SceneObject* o, BodyKind kind) {
    if (kind == BodyKind::None) return nullptr;
    auto* b = o->AddComponent<PhysicsBody>();
    b->SetIsKinematic(kind == BodyKind::Kinematic);
    b->SetUseGravity(false);
    return b;
}

/// An object at `pos` with a box collider of edge `size`, a body of `kind` and a ContactLog.
inline SceneObject* MakeBox(const std::string& name, Vector3 pos, Vector3 size, bool trigger = false,
                            BodyKind kind = BodyKind::None) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(pos);
    auto* c = o->AddComponent<BoxCollider>();
    c->SetSize(size);
    c->SetIsTrigger(trigger);
    AddBody(o, kind);
    o->AddComponent<ContactLog>();
    return o;
}

inline SceneObject* MakeSphere(const std::string& name, Vector3 pos, float radius, bool trigger = false,
                               BodyKind kind = BodyKind::None) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(pos);
    auto* c = o->AddComponent<SphereCollider>();
    c->SetRadius(radius);
    c->SetIsTrigger(trigger);
    AddBody(o, kind);
    o->AddComponent<ContactLog>();
    return o;
}

/// Runs frames of exactly one physics step each.
inline void Steps(int n = 1) {
    for (int i = 0; i < n; ++i) Engine::Frame(0.02);
}

/// A fresh application with the physics classes registered and an empty log.
class PhysicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        RegisterPhysicsComponents();
        g_log.clear();
    }
    void TearDown() override {
        Engine::Reset();
        g_log.clear();
    }
};

}  // namespace physics_test
