/*
 * Checks a keyframe curve against values worked out by hand: how it orders keys, derives smooth
 * tangents, evaluates between and beyond keys, and refuses bad or duplicate ones. Several tests
 * start from the same three-key curve, so its tangents and its value 1.7083333 at time 2 recur.
 * Later tests send that curve through JSON and through a component field that is loaded from a
 * template and cloned, expecting an equal curve back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "animation/AnimationCurve.h"
#include "assets/Template.h"
#include "scene/Engine.h"

using namespace platform;

namespace {

// Expected values below are worked out by hand from the cubic Hermite basis
//   h00 = 2s³ - 3s² + 1, h10 = s³ - 2s² + s, h01 = 3s² - 2s³, h11 = s³ - s²,
//   v = h00 p0 + h10 dt m0 + h01 p1 + h11 dt m1,
// and the documented smooth-tangent rule: inner key (v[i+1] - v[i-1]) / (t[i+1] - t[i-1]),
// end keys the slope of their segment.

/// Keys (0, 0), (1, 2), (3, 1): tangents 2, 1/3 and -1/2.
AnimationCurve ThreeKeys() {
    AnimationCurve c;
    // Out of order on purpose: the curve keeps time order.
    EXPECT_EQ(c.AddKey(3, 1), 0);
    // AddKey returns the key's index after sorting: time 0 goes in front of time 3 and gets 0,
    // then time 1 lands between them and gets 1.
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(1, 2), 1);
    return c;
}

TEST(AnimationCurve, EvaluatesTheHermiteSplineThroughSmoothTangents) {
    const AnimationCurve c = ThreeKeys();
    ASSERT_EQ(c.length(), 3);
    EXPECT_FLOAT_EQ(c[0].outTangent, 2.0f);
    EXPECT_FLOAT_EQ(c[1].inTangent, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(c[2].inTangent, -0.5f);
    struct Case {
        float t, expected;
    };
    const Case cases[] = {
        {-10, 0},  // before the first key: the first value
        {0, 0},    // exactly at keys: the key's value
        {1, 2},
        {3, 1},
        {0.5f, 1.2083333f},  // s = .5, dt = 1: .125·2 + .5·2 - .125·(1/3)
        {1.5f, 1.984375f},   // s = .25, dt = 2: .84375·2 + .140625·2·(1/3) + .15625·1 + .046875·2·.5
        {2, 1.7083333f},     // s = .5, dt = 2: .5·2 + .125·2·(1/3) + .5·1 + .125·2·.5
        {3.0001f, 1},        // after the last key: the last value
        {1e30f, 1},
    };
    for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.expected, 1e-5f) << "t = " << k.t;
    // Exact equality, unlike the tolerance above: at a key's own time the stored value must come
    // back without rounding from the spline formula.
    for (const Keyframe& k : c.keys()) EXPECT_EQ(c.Evaluate(k.time), k.value) << "exact at t = " << k.time;
}

TEST(AnimationCurve, EmptyLoneAndInvalidKeys) {
    AnimationCurve c;
    EXPECT_EQ(c.Evaluate(0), 0.0f);
    EXPECT_EQ(c.Evaluate(-5), 0.0f);
    EXPECT_EQ(c.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    EXPECT_EQ(c.AddKey(2, 7), 0);
    // With a single key there is no segment to interpolate, so its value holds before, at and
    // after its time.
    for (float t : {-1.0f, 2.0f, 9.0f}) EXPECT_EQ(c.Evaluate(t), 7.0f);
    // A slope needs two keys, so a lone smooth key gets tangent 0.
    EXPECT_EQ(c[0].inTangent, 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(c.AddKey(nan, 1), -1);
    EXPECT_EQ(c.AddKey(inf, 1), -1);
    // Time 1 is free, as the only key is at 2, so the refusal can only come from the NaN value.
    EXPECT_EQ(c.AddKey(1, nan), -1);
    EXPECT_EQ(c.length(), 1);
    EXPECT_EQ(c.Evaluate(nan), 7.0f) << "a NaN time reads the first key";
}

TEST(AnimationCurve, KeyAtATakenTimeIsNotAdded) {
    AnimationCurve c = ThreeKeys();
    EXPECT_EQ(c.AddKey(1, 50), -1);
    // A key that brings its own tangents is refused in the same way; had it replaced the key at 0,
    // the value at 0.5 checked below would change.
    EXPECT_EQ(c.AddKey(Keyframe(0, -3, 9, 9)), -1);
    EXPECT_EQ(c.length(), 3);
    EXPECT_EQ(c.Evaluate(1), 2.0f) << "the earlier key stays";
    EXPECT_NEAR(c.Evaluate(0.5f), 1.2083333f, 1e-5f) << "and so do the tangents";
}

TEST(AnimationCurve, AddingAndRemovingKeysRefreshesNeighbouringSmoothTangents) {
    AnimationCurve c;
    c.AddKey(0, 0);
    c.AddKey(2, 2);
    // Both end tangents are the segment's slope, (2 - 0) / (2 - 0) = 1, which makes the cubic a
    // straight line through (1, 1).
    EXPECT_NEAR(c.Evaluate(1), 1, 1e-6f) << "two keys with end slopes make a straight line";
    // (0,0), (1,0), (2,2): tangents 0, 1, 2.
    EXPECT_EQ(c.AddKey(1, 0), 1);
    EXPECT_FLOAT_EQ(c[0].outTangent, 0.0f) << "the first key's slope now runs to the new key";
    EXPECT_NEAR(c.Evaluate(0.5f), -0.125f, 1e-6f);  // h11·1·1 at s = .5
    EXPECT_NEAR(c.Evaluate(1.5f), 0.875f, 1e-6f);   // .125·1 + .5·2 - .125·2
    // The argument is an index, not a time; here index 1 happens to hold the key at time 1.
    c.RemoveKey(1);
    EXPECT_NEAR(c.Evaluate(1), 1, 1e-6f) << "removing it restores the line";

    // Keys appended one by one, as samples are, give the same curve as all at once.
    AnimationCurve appended, atOnce;
    std::vector<Keyframe> keys;
    for (int i = 0; i < 6; ++i) {
        const float t = i * 0.02f, v = std::sin(float(i));
        // Each append turns the former last key into an inner one, so its tangent must change from
        // the end slope to the slope between its two neighbours.
        appended.AddKey(t, v);
        Keyframe k(t, v);
        // Marks the key for smooth tangents, so that SetKeys derives them as AddKey(t, v) does and
        // the two curves can compare equal.
        k.tangentMode = TangentMode::Auto;
        keys.push_back(k);
    }
    atOnce.SetKeys(keys);
    EXPECT_TRUE(appended == atOnce);
}

TEST(AnimationCurve, FreeTangentsStepsAndMoves) {
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);  // h01 at s = .25
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_NEAR(line.Evaluate(0.5f), 1.0f, 1e-6f);

    AnimationCurve step;
    // The last two arguments are the in and out tangents; the infinite out tangent turns the
    // segment after this key into a step.
    step.AddKey(Keyframe(0, 1, 0, std::numeric_limits<float>::infinity()));
    step.AddKey(Keyframe(1, 5, 0, 0));
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f) << "an infinite tangent holds the left value";
    EXPECT_EQ(step.Evaluate(1.0f), 5.0f);

    AnimationCurve c = ThreeKeys();
    // Index 2 is the key at time 3, and time 1 belongs to index 1. A refused move returns -1 and
    // must not drop the key it was asked to move.
    EXPECT_EQ(c.MoveKey(2, Keyframe(1, 0)), -1) << "time taken by another key";
    EXPECT_EQ(c.MoveKey(7, Keyframe(9, 0)), -1);
    EXPECT_EQ(c.length(), 3);
    // The result is the key's new index. The keys are now at times 1, 3 and 5, so a time before
    // the first reads the value 2 of the key at 1.
    EXPECT_EQ(c.MoveKey(0, Keyframe(5, 4, 0, 0)), 2) << "moved to the end";
    EXPECT_EQ(c[2].time, 5.0f);
    EXPECT_EQ(c.Evaluate(-1), 2.0f);
}

TEST(AnimationCurve, JsonForm) {
    const AnimationCurve c = ThreeKeys();
    const auto fromText = nlohmann::json::parse("[[3, 1], [0, 0], [1, 2], [1, 99]]").get<AnimationCurve>();
    EXPECT_TRUE(fromText == c) << "order does not matter and a repeated time keeps the first";

    AnimationCurve mixed = ThreeKeys();
    // JSON has no number for infinity, so this key shows that the tangent is written as a word and
    // read back from it.
    mixed.AddKey(Keyframe(4, 1, 0, std::numeric_limits<float>::infinity()));
    const nlohmann::json j = mixed;
    // A smooth key is written as time and value alone, since its tangents can be derived again on
    // loading.
    EXPECT_EQ(j[0], nlohmann::json::parse("[0.0, 0.0]"));
    EXPECT_EQ(j[3][3], "Infinity");
    EXPECT_TRUE(nlohmann::json::parse(j.dump()).get<AnimationCurve>() == mixed);

    // Every text here is valid JSON, so the exception must come from the conversion: a wrong outer
    // type, too few or three entries, a word as time, an unknown tangent word, and 1e39, which
    // fits a double but not a float.
    for (const char* bad : {R"({"keys": []})", "[[0]]", "[[0, 1, 2]]", R"([["a", 1]])",
                            R"([[0, 1, 0, "up"]])", "[[1e39, 1]]"}) {
        AnimationCurve out;
        EXPECT_THROW(nlohmann::json::parse(bad).get_to(out), nlohmann::json::exception) << bad;
    }
}

// Passes its curve to the visitor under the name "curve", which must match the key under "fields"
// in the template below.
struct CurveHolder : Behaviour {
    AnimationCurve curve;
    void Fields(FieldVisitor& v) override { v("curve", curve); }
};

TEST(AnimationCurve, IsADeclaredFieldThatLoadsAndClones) {
    Engine::Reset();
    // Must come before the build, because the template refers to the component by its type name.
    RegisterComponent<CurveHolder>();
    SceneObject* proto = Template::Build(nlohmann::json::parse(R"({"name": "Holder", "components": [
            {"type": "CurveHolder", "fields": {"curve": [[0, 0], [1, 2], [3, 1]]}}]})"),
                                         "test");
    ASSERT_NE(proto, nullptr);
    // The checks look at the clone, not the template, so they cover both loading the field from
    // JSON and copying it.
    SceneObject* clone = Instantiate(*proto);
    auto* h = clone->GetComponent<CurveHolder>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->curve == ThreeKeys());
    EXPECT_NEAR(h->curve.Evaluate(2), 1.7083333f, 1e-5f);
    Engine::DeleteSilently(*proto);
    Engine::Reset();
}

}  // namespace
