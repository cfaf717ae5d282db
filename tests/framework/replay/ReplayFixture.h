#pragma once
// A fresh application for the replay manager and its entities, with helpers that drive the
// manager's physics step by hand (game clock and step length given) or through whole frames.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/ReplayBatch.h"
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

/// A batch member's sample as ten floats (position, rotation, scale), for bit-for-bit comparisons.
using Values = std::array<float, 10>;

inline Values ValuesOf(Vector3 p, Quaternion q, Vector3 s) {
    return {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z};
}
inline Values ValuesOf(const Replay::ReplayBatch::Sample& s) { return ValuesOf(s.position, s.rotation, s.scale); }

/// Equal bit for bit (so -0 and 0 differ, and a NaN equals itself).
template <std::size_t N>
bool SameBits(const std::array<float, N>& a, const std::array<float, N>& b) {
    for (std::size_t c = 0; c < N; ++c)
        if (std::bit_cast<uint32_t>(a[c]) != std::bit_cast<uint32_t>(b[c])) return false;
    return true;
}

}  // namespace replaytest
