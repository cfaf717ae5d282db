#pragma once
// A fresh application for the replay manager and its entities, with helpers that drive the
// manager's physics step by hand (game clock and step length given) or through whole frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/ReplayComponents.h"
#include "replay/ReplayEntity.h"
#include "replay/ReplayManager.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

namespace replaytest {

using namespace platform;
using Replay::ReplayManager;

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        RegisterReplayComponents();
    }
    void TearDown() override { Engine::Reset(); }

    static ReplayManager& Manager() { return ReplayManager::Ins(); }

    /// An object at the root with an entity of class E; started by the next frame.
    template <class E>
    static E* Entity(const std::string& name, SceneObject** object = nullptr) {
        SceneObject* o = SceneObject::Create(name);
        if (object) *object = o;
        return o->AddComponent<E>();
    }

    /// Frames of `dt` seconds (one physics step each at the default 0.02 s step).
    static void Frames(int n = 1, double dt = 0.02) {
        for (int i = 0; i < n; ++i) Engine::Frame(dt);
    }
};

}  // namespace replaytest
