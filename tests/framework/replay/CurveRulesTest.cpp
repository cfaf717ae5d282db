// The rules for a channel curve, checked on the engine's AnimationCurve and on the
// replay's own channel storage (SampleCurves), and the two compared key for key: the replay's
// channels must evaluate to exactly what the engine's curve gives for the same keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "animation/AnimationCurve.h"
#include "replay/SampleCurves.h"

namespace {

using platform::AnimationCurve;
using Replay::SampleCurves;

/// One interface over both kinds of curve for the typed tests.
struct EngineCurve {
    AnimationCurve c;
    bool Add(float t, float v) { return c.AddKey(t, v) >= 0; }
    float Eval(float t) const { return c.Evaluate(t); }
    int Length() const { return c.length(); }
    float KeyTime(int i) const { return c[i].time; }
    float KeyValue(int i) const { return c[i].value; }
    float Tangent(int i) const { return c[i].outTangent; }
};
struct ReplayCurve {
    SampleCurves<1> c;
    bool Add(float t, float v) { return c.Add(t, {v}); }
    float Eval(float t) const { return c.Evaluate(std::size_t{0}, t); }
    int Length() const { return c.length(); }
    float KeyTime(int i) const { return c.keys()[std::size_t(i)].time; }
    float KeyValue(int i) const { return c.keys()[std::size_t(i)].value[0]; }
    float Tangent(int i) const { return c.Tangent(std::size_t(i), 0); }
};

template <class C>
class ChannelRules : public ::testing::Test {};
using Curves = ::testing::Types<EngineCurve, ReplayCurve>;
TYPED_TEST_SUITE(ChannelRules, Curves);

TYPED_TEST(ChannelRules, KeysGoInInTimeOrderWhateverOrderTheyComeIn) {
    TypeParam c;
    EXPECT_TRUE(c.Add(2, 20));
    EXPECT_TRUE(c.Add(0, 0));
    EXPECT_TRUE(c.Add(1, 10));
    EXPECT_TRUE(c.Add(3, 5));
    ASSERT_EQ(c.Length(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.KeyTime(i), float(i));
    EXPECT_EQ(c.KeyValue(1), 10);
}

TYPED_TEST(ChannelRules, AKeyAtATimeAlreadyHeldIsNotAddedAndTheEarlierStays) {
    TypeParam c;
    EXPECT_TRUE(c.Add(0.5f, 1));
    EXPECT_FALSE(c.Add(0.5f, 99));
    ASSERT_EQ(c.Length(), 1);
    EXPECT_EQ(c.KeyValue(0), 1);
    EXPECT_EQ(c.Eval(0.5f), 1);
}

TYPED_TEST(ChannelRules, TangentsAreTheAutomaticSmoothOnes) {
    TypeParam c;
    c.Add(0, 0);
    c.Add(1, 2);
    c.Add(3, 3);
    // Inner key: slope between its neighbours; the end keys: slope of their one segment.
    EXPECT_FLOAT_EQ(c.Tangent(1), (3.0f - 0.0f) / 3.0f);
    EXPECT_FLOAT_EQ(c.Tangent(0), 2.0f);
    EXPECT_FLOAT_EQ(c.Tangent(2), 0.5f);
    // A key added between two others gives them new tangents.
    c.Add(2, 0);
    EXPECT_FLOAT_EQ(c.Tangent(1), (0.0f - 0.0f) / 2.0f);
}

TYPED_TEST(ChannelRules, BetweenKeysTheCurveIsTheCubicHermiteOfTheirTangents) {
    TypeParam c;
    c.Add(0, 0);
    c.Add(1, 1);
    c.Add(2, 0);
    // Segment 0..1: m0 = 1 (its segment), m1 = 0 (neighbours at equal height); at s = 0.5 the
    // Hermite basis gives 0.5 * 0 + 0.125 * 1 + 0.5 * 1 - 0.125 * 0 = 0.625.
    EXPECT_NEAR(c.Eval(0.5f), 0.625f, 1e-6f);
    EXPECT_NEAR(c.Eval(1.5f), 0.625f, 1e-6f);
    // Smooth: no kink at the inner key.
    const float h = 1e-3f;
    const float left = (c.Eval(1) - c.Eval(1 - h)) / h, right = (c.Eval(1 + h) - c.Eval(1)) / h;
    EXPECT_NEAR(left, right, 1e-2f);
}

TYPED_TEST(ChannelRules, AtAKeysTimeTheKeysValueExactly) {
    TypeParam c;
    const float times[] = {0.0f, 0.02f, 0.04f, 0.06f, 0.08f, 0.1f};
    const float values[] = {0.3f, -1.7f, 2.9f, 1e-3f, 123.456f, -0.1f};
    for (int i = 0; i < 6; ++i) c.Add(times[i], values[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.Eval(times[i]), values[i]) << "key " << i;
}

TYPED_TEST(ChannelRules, OutsideTheKeysTheNearestEndValueHolds) {
    TypeParam c;
    c.Add(1, 4);
    c.Add(2, 8);
    EXPECT_EQ(c.Eval(-100), 4);
    EXPECT_EQ(c.Eval(0.999f), 4);
    EXPECT_EQ(c.Eval(2.001f), 8);
    EXPECT_EQ(c.Eval(1e9f), 8);
    EXPECT_EQ(c.Eval(std::numeric_limits<float>::quiet_NaN()), 4);
}

TYPED_TEST(ChannelRules, ACurveWithoutKeysIsZeroAndALoneKeyIsFlat) {
    TypeParam c;
    EXPECT_EQ(c.Eval(0), 0);
    EXPECT_EQ(c.Eval(-3), 0);
    EXPECT_EQ(c.Eval(7), 0);
    c.Add(5, 2.5f);
    EXPECT_EQ(c.Eval(0), 2.5f);
    EXPECT_EQ(c.Eval(9), 2.5f);
}

TYPED_TEST(ChannelRules, NonFiniteTimesAddNothing) {
    TypeParam c;
    EXPECT_FALSE(c.Add(std::numeric_limits<float>::infinity(), 1));
    EXPECT_FALSE(c.Add(std::numeric_limits<float>::quiet_NaN(), 1));
    EXPECT_EQ(c.Length(), 0);
}

/// The same bits (so that 0 and -0, or two NaNs, are told apart the same way).
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ReplayChannels, EvaluateBitForBitAsTheEngineCurveWithTheSameKeys) {
    uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return float(x >> 8) / float(1u << 24);
    };
    for (int round = 0; round < 20; ++round) {
        AnimationCurve engine;
        SampleCurves<2> replay;
        const int keys = 1 + round * 7;
        for (int i = 0; i < keys; ++i) {
            // Mostly appended physics steps, some out of order, some repeated times.
            float t = round % 3 == 0 ? next() * 10.0f : float(i) * 0.02f;
            if (i % 11 == 5) t = float(i / 2) * 0.02f;
            const float v = (next() - 0.5f) * 20.0f;
            const bool e = engine.AddKey(t, v) >= 0;
            const bool r = replay.Add(t, {v, -v});
            ASSERT_EQ(e, r) << "round " << round << " key " << i;
        }
        ASSERT_EQ(engine.length(), replay.length());
        std::vector<float> probes;
        for (const auto& k : replay.keys()) probes.push_back(k.time);
        for (int i = 0; i < 200; ++i) probes.push_back(next() * 12.0f - 1.0f);
        for (float t : probes) {
            const float e = engine.Evaluate(t);
            ASSERT_TRUE(SameBits(e, replay.Evaluate(0, t))) << "t " << t << " round " << round;
            ASSERT_TRUE(SameBits(e, replay.Evaluate(t)[0]));
            // The second channel holds the negated values: the same curve, negated.
            ASSERT_TRUE(SameBits(-e, replay.Evaluate(1, t))) << "t " << t;
        }
    }
}

TEST(ReplayChannels, AKeyWithANonFiniteValueIsDroppedWhole) {
    SampleCurves<3> c;
    EXPECT_FALSE(c.Add(0, {1, std::numeric_limits<float>::infinity(), 2}));
    EXPECT_EQ(c.length(), 0);
    EXPECT_TRUE(c.Add(0, {1, 2, 3}));
    EXPECT_EQ(c.Evaluate(0), (std::array<float, 3>{1, 2, 3}));
}

TEST(ReplayChannels, AKeyCostsFourBytesPerChannelAndItsTimeAndGrowthStaysWithinAQuarter) {
    SampleCurves<3> c;
    EXPECT_EQ(sizeof(SampleCurves<3>::Key), 16u);
    for (int i = 0; i < 1500; ++i) c.Add(float(i) * 0.02f, {1, 2, 3});
    EXPECT_GE(c.Bytes(), 1500u * 16u);
    EXPECT_LE(c.Bytes(), 1500u * 16u * 5 / 4 + 16u * 16u);
}

}  // namespace
