// The timelines and the records.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Material.h"
#include "render/Renderer.h"
#include "replay/RecordData.h"
#include "replay/Timelines.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;
using namespace Replay;

namespace {

// Resets the engine before and after a test, so the scene objects a test creates and leaves behind
// cannot reach the next one.
class Records : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
};

/// Counts the activations of its object.
class ActiveProbe : public Behaviour {
public:
    int enables = 0, disables = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

void ExpectVec(Vector3 a, Vector3 b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

// ---- timelines ---------------------------------------------------------------------------------

TEST(Timelines, AVectorReadsItsSamplesExactlyAndTheEndsOutside) {
    TimelinedVector3 v;
    v.Add({1, 2, 3}, 0.0f);
    v.Add({4, 5, 6}, 0.02f);
    v.Add({7, 8, 9}, 0.04f);
    // The key times are reused as the same float literals, so the read lands on a key and must
    // return the stored vector without interpolation error. Outside the range the nearest end
    // holds: -1 reads the first sample, 5 the last.
    EXPECT_EQ(v.Get(0.02f), (Vector3{4, 5, 6}));
    EXPECT_EQ(v.Get(-1), (Vector3{1, 2, 3}));
    EXPECT_EQ(v.Get(5), (Vector3{7, 8, 9}));
    const Vector3 mid = v.Get(0.03f);
    EXPECT_GT(mid.x, 4);
    EXPECT_LT(mid.x, 7);
}

TEST(Timelines, ASecondAddAtASampledTimeLeavesTheFirstSample) {
    TimelinedVector3 v;
    v.Add({1, 1, 1}, 0.5f);
    // Time 0.5 is already taken, so this sample is dropped: it adds no second key and does not
    // overwrite the first with 9.
    v.Add({9, 9, 9}, 0.5f);
    EXPECT_EQ(v.curves().length(), 1);
    EXPECT_EQ(v.Get(0.5f), (Vector3{1, 1, 1}));
}

TEST(Timelines, AQuaternionIsReadComponentByComponentWithoutNormalising) {
    TimelinedQuaternion q;
    const Quaternion a = Quaternion::identity();
    // A quarter turn about y has y and w near 0.7071, the identity has 0 and 1. Halfway the
    // components read about 0.3536 and 0.8536, a length of about 0.924, where a spherical blend
    // would keep 1.
    const Quaternion b = Quaternion::Euler(0, 90, 0);
    q.Add(a, 0);
    q.Add(b, 1);
    EXPECT_EQ(q.Get(0).w, a.w);
    EXPECT_EQ(q.Get(1).y, b.y);
    // Halfway: the components' curves, not a spherical blend, so the length falls below 1.
    const Quaternion m = q.Get(0.5f);
    const float len = std::sqrt(Quaternion::Dot(m, m));
    EXPECT_LT(len, 0.99f);
    EXPECT_NEAR(m.y, (a.y + b.y) * 0.5f, 1e-5f);
    EXPECT_NEAR(m.w, (a.w + b.w) * 0.5f, 1e-5f);
}

TEST(Timelines, AColourDropsItsAlphaAndReadsBackWithAlphaOne) {
    TimelinedColor c;
    // Half transparent on purpose: an alpha that got stored would come back as 0.5.
    c.Add({0.2f, 0.4f, 0.6f, 0.5f}, 0);
    const Color got = c.Get(0);
    EXPECT_FLOAT_EQ(got.r, 0.2f);
    EXPECT_FLOAT_EQ(got.g, 0.4f);
    EXPECT_FLOAT_EQ(got.b, 0.6f);
    EXPECT_EQ(got.a, 1.0f);
    EXPECT_EQ(TimelinedColor{}.Get(3).a, 1.0f) << "alpha 1 even without samples";
}

TEST_F(Records, TheDisplayTimelineStoresTheObjectsOwnFlagNotItsParents) {
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* child = SceneObject::Create("Child");
    child->transform().SetParent(&parent->transform());
    // Switches the child off in the hierarchy while its own flag stays on, so the sample shows
    // which of the two was taken.
    parent->SetActive(false);
    TimelinedDisplay d;
    d.Add(child->transform(), 0);
    EXPECT_TRUE(d.Get(0)) << "the child itself is on";
    child->SetActive(false);
    d.Add(child->transform(), 1);
    EXPECT_FALSE(d.Get(1));
}

TEST(Timelines, OffAtOneSampleAndOnAtTheNextReadsOffThenOnExactly) {
    TimelinedDisplay d;
    // The flag changes between 0.02 and 0.04, and each sample's own time must give its own flag:
    // off at 0.02, on at 0.04 and, with no later sample, still on at 1.
    d.Add(false, 0.0f);
    d.Add(false, 0.02f);
    d.Add(true, 0.04f);
    EXPECT_FALSE(d.Get(0.0f));
    EXPECT_FALSE(d.Get(0.02f));
    EXPECT_TRUE(d.Get(0.04f));
    EXPECT_TRUE(d.Get(1.0f));
}

TEST(Timelines, EmptyTimelinesReadZerosAndOff) {
    EXPECT_EQ(TimelinedVector3{}.Get(1), (Vector3{0, 0, 0}));
    const Quaternion q = TimelinedQuaternion{}.Get(1);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    // An empty rotation is not the identity, whose w would be 1, but four zeros, which is no
    // rotation at all. Code that reads a timeline has to know whether it holds samples.
    EXPECT_EQ(q.w, 0);
    EXPECT_FALSE(TimelinedDisplay{}.Get(1));
}

// ---- records ------------------------------------------------------------------------------------

TEST_F(Records, TheBaseRecordCreatesItsFourTimelinesEmptyAndDoesNothing) {
    SceneObject* o = SceneObject::Create("O");
    o->transform().SetPosition({1, 2, 3});
    RecordDataParent r;
    // The base's Add takes no sample and its Set, further down, writes nothing, so a derived
    // record has to supply whatever it wants recorded.
    r.Add(o->transform(), 0);
    EXPECT_EQ(r.position.curves().length(), 0);
    EXPECT_EQ(r.rotation.curves().length(), 0);
    EXPECT_EQ(r.scale.curves().length(), 0);
    EXPECT_EQ(r.display.curves().length(), 0);
    r.Set(0, o->transform());
    EXPECT_EQ(o->transform().position(), (Vector3{1, 2, 3}));
}

TEST_F(Records, RecordDataKeepsWorldPlacementLocalScaleAndTheFlag) {
    SceneObject* parent = SceneObject::Create("Parent");
    parent->transform().SetPosition({10, 0, 0});
    parent->transform().SetLocalScale({2, 2, 2});
    SceneObject* o = SceneObject::Create("O");
    o->transform().SetParent(&parent->transform(), false);
    o->transform().SetLocalPosition({1, 0, 0});
    o->transform().SetLocalScale({3, 3, 3});
    RecordData r;
    r.Add(o->transform(), 0);
    // World x is the parent's 10 plus its scale 2 times the local 1, so 12. The scale is the
    // object's own 3, not the 6 it has in the world: position and scale are kept in different
    // spaces.
    ExpectVec(r.position.Get(0), {12, 0, 0});
    ExpectVec(r.scale.Get(0), {3, 3, 3});
    EXPECT_TRUE(r.display.Get(0));

    // Moving the parent does not move what is played back: the world position is put back.
    parent->transform().SetPosition({0, 0, 0});
    o->transform().SetLocalScale({1, 1, 1});
    // With the parent at the origin and still scaled by 2, world x 12 needs a local x of 6.
    // Playing back the old local 1 would end at 2.
    r.Set(0, o->transform());
    ExpectVec(o->transform().position(), {12, 0, 0});
    ExpectVec(o->transform().localScale(), {3, 3, 3});
}

TEST_F(Records, RecordDataSwitchesTheObjectOnlyWhenTheFlagReadDiffers) {
    SceneObject* o = SceneObject::Create("O");
    auto* probe = o->AddComponent<ActiveProbe>();
    RecordData r;
    r.Add(o->transform(), 0);
    o->SetActive(false);
    r.Add(o->transform(), 1);
    o->SetActive(true);
    const int enables = probe->enables, disables = probe->disables;
    r.Set(0, o->transform());
    // A repeated read of an unchanged flag must not switch the object again, or its components
    // would run OnEnable or OnDisable a second time.
    r.Set(0, o->transform());
    EXPECT_EQ(probe->enables, enables) << "already on: not switched again";
    EXPECT_EQ(probe->disables, disables);
    r.Set(1, o->transform());
    EXPECT_FALSE(o->activeSelf());
    r.Set(1, o->transform());
    EXPECT_EQ(probe->disables, disables + 1);
    r.Set(0, o->transform());
    EXPECT_TRUE(o->activeSelf());
    EXPECT_EQ(probe->enables, enables + 1);
}

TEST_F(Records, RecordLocalDataKeepsTheLocalPlacement) {
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* o = SceneObject::Create("O");
    o->transform().SetParent(&parent->transform(), false);
    o->transform().SetLocalPosition({1, 2, 3});
    o->transform().SetLocalRotation(Quaternion::Euler(0, 30, 0));
    RecordLocalData r;
    r.Add(o->transform(), 0);
    // The parent moves away after the sample and the object's local placement is overwritten. Set
    // restores the local values, and the world position follows the parent: 100 + 1 = 101.
    parent->transform().SetPosition({100, 0, 0});
    o->transform().SetLocalPosition({0, 0, 0});
    o->transform().SetLocalRotation(Quaternion::identity());
    r.Set(0, o->transform());
    ExpectVec(o->transform().localPosition(), {1, 2, 3});
    ExpectVec(o->transform().position(), {101, 2, 3});
    EXPECT_NEAR(o->transform().localRotation().y, Quaternion::Euler(0, 30, 0).y, 1e-6f);
}

TEST_F(Records, RecordRotationDataHasNoFlag) {
    SceneObject* o = SceneObject::Create("O");
    o->transform().SetPosition({1, 1, 1});
    RecordRotationData r;
    r.Add(o->transform(), 0);
    // No flag sample is taken, and an empty flag timeline reads off. Set must leave the flag out
    // entirely, or playback would switch the object off.
    EXPECT_EQ(r.display.curves().length(), 0);
    EXPECT_EQ(r.position.curves().length(), 1);
    o->transform().SetPosition({5, 5, 5});
    r.Set(0, o->transform());
    ExpectVec(o->transform().position(), {1, 1, 1});
    EXPECT_TRUE(o->activeSelf()) << "the empty flag timeline (off) is never applied";
}

TEST_F(Records, ARecordWithoutSamplesReadsZerosAndOff) {
    SceneObject* o = SceneObject::Create("O");
    o->transform().SetPosition({4, 4, 4});
    RecordData r;
    EXPECT_EQ(r.position.Get(0), (Vector3{0, 0, 0}));
    EXPECT_EQ(r.scale.Get(0), (Vector3{0, 0, 0}));
    const Quaternion q = r.rotation.Get(0);
    EXPECT_EQ(q.x + q.y + q.z + q.w, 0);
    EXPECT_FALSE(r.display.Get(0));
    // Set applies the empty readings as they are: the zero position replaces 4 and the object goes
    // off. A record needs a sample before it can play back a real placement.
    r.Set(0, o->transform());
    EXPECT_FALSE(o->activeSelf()) << "an object without samples is switched off";
    ExpectVec(o->transform().position(), {0, 0, 0});
}

TEST_F(Records, RecordColorInfoKeepsBothColoursOfTheSkinnedMeshsOwnMaterial) {
    SceneObject* o = SceneObject::Create("Body");
    Material* shared = Material::Create(static_cast<Shader*>(nullptr));
    shared->SetColor("_Color", {1, 0, 0, 1});
    shared->SetColor("_SColor", {0, 1, 0, 1});
    auto* skinned = o->AddComponent<SkinnedMeshRenderer>();
    skinned->SetSharedMaterial(shared);
    // material() gives the renderer its own instance, so the colour written next stays off the
    // shared one. _SColor is not overridden before the first sample, so the shared material's
    // green 1 is what must come back.
    Material* own = skinned->material();
    own->SetColor("_Color", {0.1f, 0.2f, 0.3f, 0.5f});
    RecordColorInfo r;
    r.Add(o->transform(), 0);
    own->SetColor("_Color", {0.5f, 0.5f, 0.5f, 1});
    own->SetColor("_SColor", {0.5f, 0.5f, 0.5f, 1});
    // The second, grey sample leaves the material grey, so a read at time 0 has to bring back the
    // first sample's colours and not the latest.
    r.Add(o->transform(), 1);
    EXPECT_TRUE(r.mesh == static_cast<Renderer*>(skinned));

    o->transform().SetPosition({3, 3, 3});
    r.Set(0, o->transform());
    const Color c1 = own->GetColor("_Color"), c2 = own->GetColor("_SColor");
    EXPECT_FLOAT_EQ(c1.r, 0.1f);
    EXPECT_FLOAT_EQ(c1.g, 0.2f);
    EXPECT_FLOAT_EQ(c1.b, 0.3f);
    EXPECT_EQ(c1.a, 1.0f) << "played back with alpha 1";
    EXPECT_FLOAT_EQ(c2.g, 1.0f);
    EXPECT_EQ(shared->GetColor("_Color").r, 1.0f) << "the shared material is left alone";
    // Only colours: the placement timelines stay empty and the object is not moved.
    EXPECT_EQ(r.position.curves().length(), 0);
    EXPECT_EQ(r.display.curves().length(), 0);
    ExpectVec(o->transform().position(), {3, 3, 3});
    EXPECT_TRUE(o->activeSelf());
}

TEST_F(Records, RecordColorInfoPrefersTheSkinnedMeshAndElseTakesAnyRenderer) {
    SceneObject* marker = SceneObject::Create("Marker");
    auto* plain = marker->AddComponent<MeshRenderer>();
    plain->SetSharedMaterial(Material::Create(static_cast<Shader*>(nullptr)));
    plain->material()->SetColor("_Color", {0, 0, 1, 1});
    RecordColorInfo r;
    r.Add(marker->transform(), 0);
    plain->material()->SetColor("_Color", {1, 1, 1, 1});
    r.Set(0, marker->transform());
    EXPECT_FLOAT_EQ(plain->material()->GetColor("_Color").r, 0.0f);

    SceneObject* both = SceneObject::Create("Both");
    // The plain renderer is added first, so taking renderers in order of adding would pick the
    // wrong one.
    both->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create(static_cast<Shader*>(nullptr)));
    auto* skinned = both->AddComponent<SkinnedMeshRenderer>();
    skinned->SetSharedMaterial(Material::Create(static_cast<Shader*>(nullptr)));
    RecordColorInfo s;
    s.Add(both->transform(), 0);
    EXPECT_TRUE(s.mesh == static_cast<Renderer*>(skinned));
}

TEST_F(Records, RecordColorInfoWithoutARendererDoesNothing) {
    SceneObject* o = SceneObject::Create("Bare");
    RecordColorInfo r;
    // With no renderer to find, Add leaves mesh empty and stores no colour, and Set must get by
    // without a material to write to.
    r.Add(o->transform(), 0);
    r.Set(0, o->transform());
    EXPECT_EQ(r._color1.curves().length(), 0);
    EXPECT_FALSE(r.mesh);
}

TEST_F(Records, APlacementSampleCostsSixtyBytes) {
    SceneObject* o = SceneObject::Create("O");
    RecordData r;
    // The times 0, 0.02 and so on differ, so no sample is dropped as a repeat. The bounds are
    // 60000 bytes below and 75000 + 1280 = 76280 above, which leaves slack for memory beyond the
    // samples themselves.
    for (int i = 0; i < 1000; ++i) r.Add(o->transform(), float(i) * 0.02f);
    EXPECT_GE(r.Bytes(), 1000u * 60u);
    EXPECT_LE(r.Bytes(), 1000u * 60u * 5 / 4 + 4u * 16u * 20u);
}

}  // namespace
