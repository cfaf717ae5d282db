// The replay batch: many objects recorded in one pass, one row per physics step. Its samples are
// the objects' placements (relative to the origin when it has one), playback reads them with the
// timelines' curve rules, puts them onto the targets, and members that come late, go, or lose
// their objects are handled without touching a destroyed object.
#include <cmath>
#include <vector>

#include "framework/replay/ReplayFixture.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "replay/RecordData.h"
#include "replay/ReplayBatch.h"
#include "replay/SampleCurves.h"

using namespace replaytest;
using namespace Replay;

namespace {

/// Swings its object each physics step: position along a curve, a turn about y and x, a
/// breathing scale. Step k (from 1) gives a placement no earlier step had.
class Swinger : public Behaviour {
public:
    int k = 0;
    void FixedUpdate() override {
        ++k;
        const float a = 0.1f * float(k);
        transform().SetLocalPosition({std::sin(a) * 3, 0.05f * float(k), std::cos(a * 0.7f)});
        transform().SetLocalRotation(Quaternion::Euler(10.0f * a, 30.0f * a, 0));
        const float s = 1 + 0.2f * std::sin(a * 1.3f);
        transform().SetLocalScale({s, 1, 2 - s});
    }
};

void ExpectNear(Vector3 a, Vector3 b, float eps, const char* what, float t) {
    EXPECT_NEAR(a.x, b.x, eps) << what << " x at " << t;
    EXPECT_NEAR(a.y, b.y, eps) << what << " y at " << t;
    EXPECT_NEAR(a.z, b.z, eps) << what << " z at " << t;
}

/// A rotation compared up to sign (q and -q turn alike).
void ExpectSameTurn(Quaternion a, Quaternion b, float eps, float t) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(d), 1.0f, eps) << "rotation at " << t;
}

/// The world placement a member's target shows, for a world member: its origin placement
/// (identity without an origin) then the member's own.
struct Seen {
    float time;
    Vector3 position, scale;
    Quaternion rotation;
    bool shown;
};

class Batches : public ReplayTest {
protected:
    /// A moving object two levels below a moving, turned and scaled swarm; the batch records it
    /// relative to the swarm (`withOrigin`) or in the world, onto a stand-in at the root.
    void SetUp() override {
        ReplayTest::SetUp();
        rig = SceneObject::Create("Rig");
        rig->transform().SetPosition({5, 0, 100});
        rig->AddComponent<Swinger>();
        swarm = SceneObject::Create("Swarm");
        swarm->transform().SetParent(&rig->transform(), false);
        swarm->transform().SetLocalEulerAngles({-90, 0, 0});
        swarm->transform().SetLocalScale({1, 1, 1});
        fist = SceneObject::Create("Fist");
        fist->transform().SetParent(&swarm->transform(), false);
        fist->AddComponent<Swinger>();
        model = SceneObject::Create("Model");
        model->transform().SetParent(&fist->transform(), false);
        model->transform().SetLocalPosition({0, 0.2f, 0});
        model->transform().SetLocalScale({0.32f, 0.32f, 0.32f});
        standIn = SceneObject::Create("StandIn");
        batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
        seen.clear();
    }

    /// Records `steps` physics steps, noting the model's world placement after each sample.
    void Record(int steps) {
        Frames();  // the batch has started and joined the lists
        Manager().OnRecordingEvent.Add([this](float t) {
            const Transform& m = model->transform();
            seen.push_back({t, m.position(), m.lossyScale(), m.rotation(), model->activeSelf()});
        });
        Manager().StartReplay();
        Frames(steps);
        Manager().StopReplay();
    }

    SceneObject *rig = nullptr, *swarm = nullptr, *fist = nullptr, *model = nullptr, *standIn = nullptr;
    ReplayBatch* batch = nullptr;
    std::vector<Seen> seen;
};

TEST_F(Batches, OneRowPerStepHoldsTheMembersPlacementRelativeToTheOrigin) {
    for (bool withOrigin : {true, false}) {
        SCOPED_TRACE(withOrigin ? "relative to the swarm" : "in the world");
        TearDown();
        SetUp();
        if (withOrigin) batch->SetOrigin(&swarm->transform());
        batch->Add(model->transform(), standIn->transform());
        Record(40);
        ASSERT_EQ(batch->RowCount(), int(seen.size()));
        ASSERT_GE(seen.size(), 39u);
        for (int r = 0; r < batch->RowCount(); ++r) {
            const Seen& s = seen[std::size_t(r)];
            EXPECT_EQ(batch->RowTime(r), s.time);
            ASSERT_NE(batch->At(r, 0), nullptr);
            // Read at its time, the sample is the model's world placement at that step.
            const ReplayBatch::Sample got = batch->Read(0, s.time);
            ExpectNear(got.position, s.position, 2e-4f, "position", s.time);
            ExpectNear(got.scale, s.scale, 1e-5f, "scale", s.time);
            ExpectSameTurn(got.rotation, s.rotation, 1e-5f, s.time);
            EXPECT_TRUE(got.shown);
        }
        if (withOrigin) {
            // Relative to the swarm, the rig's wandering is not in the samples: they are the
            // model's placement seen from the swarm.
            const ReplayBatch::Sample* a = batch->At(batch->RowCount() - 1, 0);
            const Vector3 fromSwarm = swarm->transform().InverseTransformPoint(model->transform().position());
            ExpectNear(a->position, fromSwarm, 2e-4f, "relative position", seen.back().time);
        }
    }
}

TEST_F(Batches, ReadingFollowsTheTimelinesCurveRulesBitForBit) {
    batch->SetOrigin(&swarm->transform());
    batch->Add(model->transform(), standIn->transform());
    Record(30);
    // The same samples in the timelines' curves: every channel must read the same float.
    SampleCurves<10> curves;
    for (int r = 0; r < batch->RowCount(); ++r) {
        const ReplayBatch::Sample s = batch->Read(0, batch->RowTime(r));
        curves.Add(batch->RowTime(r), {s.position.x, s.position.y, s.position.z, s.rotation.x, s.rotation.y,
                                       s.rotation.z, s.rotation.w, s.scale.x, s.scale.y, s.scale.z});
    }
    const float first = batch->RowTime(0), last = batch->RowTime(batch->RowCount() - 1);
    std::vector<float> times = {first - 1, first, first + 0.001f, first + 0.01f, last - 0.013f, last, last + 5};
    for (int r = 1; r + 1 < batch->RowCount(); r += 3) {
        times.push_back(batch->RowTime(r));
        times.push_back(batch->RowTime(r) + 0.007f);
    }
    for (float t : times) {
        const ReplayBatch::Sample got = batch->Read(0, t);
        const auto want = curves.Evaluate(t);
        const float values[10] = {got.position.x, got.position.y, got.position.z, got.rotation.x, got.rotation.y,
                                  got.rotation.z, got.rotation.w, got.scale.x,    got.scale.y,    got.scale.z};
        for (int c = 0; c < 10; ++c) EXPECT_EQ(values[c], want[std::size_t(c)]) << "channel " << c << " at " << t;
    }
}

TEST_F(Batches, PlaybackPutsTheRecordedPlacementOntoTheStandIn) {
    batch->SetOrigin(&swarm->transform());
    batch->Add(model->transform(), standIn->transform());
    Record(50);
    standIn->transform().SetPosition({-100, -100, -100});
    // Exactly at every sample time the stand-in is where the model was.
    for (const Seen& s : seen) {
        Manager().SetCursor(s.time);
        ExpectNear(standIn->transform().position(), s.position, 2e-4f, "position", s.time);
        ExpectNear(standIn->transform().localScale(), s.scale, 1e-5f, "scale", s.time);
        ExpectSameTurn(standIn->transform().rotation(), s.rotation, 1e-5f, s.time);
    }
    // Between samples it lies between them (give or take the spline's small overshoot).
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        const float t = 0.5f * (seen[i].time + seen[i + 1].time);
        Manager().SetCursor(t);
        const Vector3 p = standIn->transform().position();
        EXPECT_GE(p.y, std::fmin(seen[i].position.y, seen[i + 1].position.y) - 0.01f) << t;
        EXPECT_LE(p.y, std::fmax(seen[i].position.y, seen[i + 1].position.y) + 0.01f) << t;
    }
    // Played through at game speed, it ends at the last sample.
    Manager().PlayReplay(nullptr);
    Frames(60);
    EXPECT_FALSE(Manager().isPlaying);
    ExpectNear(standIn->transform().position(), seen.back().position, 2e-4f, "end", seen.back().time);
}

TEST_F(Batches, LocalMembersReplayTheirLocalPlacement) {
    SceneObject* bone = SceneObject::Create("Bone");
    bone->transform().SetParent(&fist->transform(), false);
    bone->AddComponent<Swinger>();
    batch->Add(bone->transform(), bone->transform(), ReplayBatch::Space::Local);
    Frames();
    std::vector<std::pair<float, Vector3>> local;
    Manager().OnRecordingEvent.Add([&](float t) { local.push_back({t, bone->transform().localPosition()}); });
    Manager().StartReplay();
    Frames(20);
    Manager().StopReplay();
    bone->GetComponent<Swinger>()->SetEnabled(false);
    fist->GetComponent<Swinger>()->SetEnabled(false);
    for (const auto& [t, p] : local) {
        Manager().SetCursor(t);
        EXPECT_EQ(bone->transform().localPosition(), p) << t;
    }
}

TEST_F(Batches, LateMembersAreNotThereBeforeTheirFirstSampleAndGoneMembersStayOff) {
    SceneObject* late = SceneObject::Create("Late");
    SceneObject* lateStandIn = SceneObject::Create("LateStandIn");
    SceneObject* leaver = SceneObject::Create("Leaver");
    SceneObject* leaverStandIn = SceneObject::Create("LeaverStandIn");
    SceneObject* doomed = SceneObject::Create("Doomed");
    SceneObject* doomedStandIn = SceneObject::Create("DoomedStandIn");
    const int kLeaver = batch->Add(leaver->transform(), leaverStandIn->transform());
    const int kDoomed = batch->Add(doomed->transform(), doomedStandIn->transform());
    Frames();
    Manager().StartReplay();
    Frames(10);
    const float joined = Manager().GetCurrentTime();
    const int kLate = batch->Add(late->transform(), lateStandIn->transform());
    late->transform().SetPosition({7, 0, 0});
    leaver->transform().SetPosition({3, 0, 0});
    doomed->transform().SetPosition({4, 0, 0});
    Frames(10);
    const float left = Manager().GetCurrentTime();
    batch->Leave(kLeaver);
    DestroyImmediate(doomed);
    leaver->transform().SetPosition({99, 0, 0});
    Frames(10);
    Manager().StopReplay();
    ASSERT_EQ(batch->RowCount(), 30);
    EXPECT_EQ(batch->At(9, kLate), nullptr) << "no sample before it joined";
    ASSERT_NE(batch->At(10, kLate), nullptr);
    for (int r = 0; r < batch->RowCount(); ++r) {
        const bool before = batch->RowTime(r) <= left;
        EXPECT_EQ(batch->At(r, kLeaver)->shown, before) << r;
        EXPECT_EQ(batch->At(r, kDoomed)->shown, before) << r;
        // Not shown, a member keeps its last placement: the leaver never went to 99.
        EXPECT_EQ(batch->At(r, kLeaver)->position.x, r < 10 ? 0.0f : 3.0f) << r;
    }
    struct Case {
        int row;  // -1: long after the end
        bool late, leaver;
    };
    for (const Case& c : {Case{0, false, true}, Case{9, false, true}, Case{10, true, true}, Case{19, true, true},
                          Case{20, true, false}, Case{-1, true, false}}) {
        const float t = c.row < 0 ? 100.0f : batch->RowTime(c.row);
        Manager().SetCursor(t);
        EXPECT_EQ(lateStandIn->activeSelf(), c.late) << "late at row " << c.row;
        EXPECT_EQ(leaverStandIn->activeSelf(), c.leaver) << "leaver at row " << c.row;
        EXPECT_EQ(doomedStandIn->activeSelf(), c.leaver) << "destroyed at row " << c.row;
        if (c.row >= 0) {
            EXPECT_EQ(leaverStandIn->transform().position().x, c.row < 10 ? 0.0f : 3.0f);
        }
    }
    EXPECT_GT(left, joined);
    Manager().SetCursor(100);
    EXPECT_EQ(lateStandIn->transform().position().x, 7.0f);
    EXPECT_EQ(leaverStandIn->transform().position().x, 3.0f) << "its last placement";
}

TEST_F(Batches, ASecondRecordingOnlyAddsWhatLiesPastTheFirst) {
    batch->Add(model->transform(), standIn->transform());
    Frames();
    Manager().StartReplay();
    Frames(10);
    Manager().StopReplay();
    const int rows = batch->RowCount();
    const float end = batch->RowTime(rows - 1);
    Manager().StartReplay();  // times count from 0 again
    Frames(15);
    Manager().StopReplay();
    ASSERT_GT(batch->RowCount(), rows);
    EXPECT_NEAR(batch->RowCount() - rows, 15 - rows, 1) << "the steps up to the first recording's end dropped";
    for (int r = 1; r < batch->RowCount(); ++r) EXPECT_GT(batch->RowTime(r), batch->RowTime(r - 1));
    EXPECT_GT(batch->RowTime(rows), end);
}

TEST_F(Batches, PlaybackPreparesTheTargetsAndNeverTouchesDestroyedOnes) {
    SceneObject* ragdoll = SceneObject::Create("Ragdoll");
    auto* body = ragdoll->AddComponent<PhysicsBody>();
    auto* collider = ragdoll->AddComponent<BoxCollider>();
    batch->Add(ragdoll->transform(), ragdoll->transform());
    batch->Add(model->transform(), standIn->transform());
    Frames();
    EXPECT_EQ(Manager().OnRecordingEvent.Count(), 1u) << "one subscription for all members";
    Manager().StartReplay();
    Frames(10);
    Manager().StopReplay();
    Manager().PlayReplay(nullptr);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(body->useGravity());
    EXPECT_FALSE(collider->enabled());
    // A target destroyed during playback is skipped; a destroyed batch leaves the lists.
    DestroyImmediate(standIn);
    Frames(3);
    EXPECT_TRUE(Manager().isPlaying);
    DestroyImmediate(batch);
    EXPECT_EQ(Manager().OnReplayTimeChange.Count(), 0u);
    EXPECT_EQ(Manager().OnRecordingEvent.Count(), 0u);
    Frames(20);
    EXPECT_FALSE(Manager().isPlaying);
}

TEST_F(Batches, AnOriginDestroyedDuringTheRecordingLeavesWorldPlacements) {
    batch->SetOrigin(&swarm->transform());
    SceneObject* loose = SceneObject::Create("Loose");
    loose->transform().SetPosition({1, 2, 3});
    SceneObject* looseStandIn = SceneObject::Create("LooseStandIn");
    batch->Add(loose->transform(), looseStandIn->transform());
    Frames();
    Manager().StartReplay();
    Frames(5);
    DestroyImmediate(swarm);  // the model goes with it
    Frames(5);
    Manager().StopReplay();
    for (int r = 0; r < batch->RowCount(); ++r) {
        Manager().SetCursor(batch->RowTime(r));
        ExpectNear(looseStandIn->transform().position(), {1, 2, 3}, 1e-4f, "not below the origin", batch->RowTime(r));
    }
}

TEST_F(Batches, AGoneBatchsBlocksServeTheNextRecording) {
    ReplayBatch::ReleaseSpareBlocks();
    batch->Add(model->transform(), standIn->transform());
    Record(20);
    const std::size_t used = batch->Bytes();
    EXPECT_EQ(ReplayBatch::SpareBytes(), 0u);
    DestroyImmediate(&batch->gameObject());
    Frames();  // freed at the end of the frame
    const std::size_t kept = ReplayBatch::SpareBytes();
    EXPECT_GT(kept, 0u) << "its block is kept";
    EXPECT_LE(kept, used);

    // The next batch records into it, and reads back what it recorded, not what the block held.
    batch = SceneObject::Create("Next")->AddComponent<ReplayBatch>();
    SceneObject* other = SceneObject::Create("Other");
    other->transform().SetPosition({-4, 5, 6});
    batch->Add(other->transform(), standIn->transform());
    Manager().StopReplay();
    Frames();
    Manager().StartReplay();
    Frames(10);
    Manager().StopReplay();
    EXPECT_EQ(ReplayBatch::SpareBytes(), 0u) << "taken by the next recording";
    ASSERT_EQ(batch->RowCount(), 10);
    for (int r = 0; r < batch->RowCount(); ++r) {
        EXPECT_EQ(batch->At(r, 0)->position, (Vector3{-4, 5, 6})) << r;
        EXPECT_EQ(batch->At(r, 1), nullptr);
    }
    DestroyImmediate(&batch->gameObject());
    Frames();
    EXPECT_EQ(ReplayBatch::ReleaseSpareBlocks(), kept);
    EXPECT_EQ(ReplayBatch::SpareBytes(), 0u);

    // Blocks written ahead serve a first recording the same way.
    const std::size_t prepared = ReplayBatch::PrepareSpareBlocks(2 * kept);
    EXPECT_GE(prepared, 2 * kept);
    EXPECT_LT(prepared, 2 * kept + kept) << "no more than a block beyond what was asked";
    EXPECT_EQ(ReplayBatch::PrepareSpareBlocks(kept), prepared) << "enough kept already";
    batch = SceneObject::Create("First")->AddComponent<ReplayBatch>();
    batch->Add(other->transform(), standIn->transform());
    Frames();
    Manager().StartReplay();
    Frames(3);
    Manager().StopReplay();
    EXPECT_EQ(ReplayBatch::SpareBytes(), prepared - kept) << "one block taken";
    ReplayBatch::ReleaseSpareBlocks();
}

}  // namespace

namespace {

/// Changes its renderer's two colours each physics step; step k (from 1) gives colours no earlier
/// step had.
class Tinter : public Behaviour {
public:
    int k = 0;
    void FixedUpdate() override {
        ++k;
        const float a = 0.1f * float(k);
        Material* m = GetComponent<Renderer>()->material();
        m->SetColor("_Color", {0.5f + 0.4f * std::sin(a), 0.02f * float(k), 0.3f, 0.25f});
        m->SetColor("_SColor", {0.1f, 0.5f + 0.4f * std::cos(a * 1.7f), 0.01f * float(k), 1});
    }
};

void ExpectSameColor(Color a, Color b, const char* what, float t) {
    EXPECT_EQ(a.r, b.r) << what << " red at " << t;
    EXPECT_EQ(a.g, b.g) << what << " green at " << t;
    EXPECT_EQ(a.b, b.b) << what << " blue at " << t;
    EXPECT_EQ(a.a, b.a) << what << " alpha at " << t;
}

}  // namespace

TEST_F(Batches, AColourBatchRecordsAndPlaysAsAColourRecordDoesPerObject) {
    // A skinned body and a plain marker whose colours change every step, a third renderer that
    // is destroyed halfway, each also recorded by its own RecordColorInfo: the reference.
    Material* shared = Material::Create(static_cast<Shader*>(nullptr));
    shared->SetColor("_Color", {1, 0, 0, 1});
    shared->SetColor("_SColor", {0, 1, 0, 1});
    SceneObject* body = SceneObject::Create("Body");
    body->AddComponent<SkinnedMeshRenderer>()->SetSharedMaterial(shared);
    SceneObject* marker = SceneObject::Create("Marker");
    marker->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
    SceneObject* doomed = SceneObject::Create("Doomed");
    doomed->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
    std::vector<SceneObject*> objects{body, marker, doomed};
    auto* colors = SceneObject::Create("Colours")->AddComponent<ReplayColorBatch>();
    std::vector<RecordColorInfo> reference(objects.size());
    for (SceneObject* o : objects) {
        o->AddComponent<Tinter>();
        colors->Add(*o->GetComponent<Renderer>());
    }
    Frames();
    Manager().OnRecordingEvent.Add([&](float t) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i] && !objects[i]->IsDestroyed()) reference[i].Add(objects[i]->transform(), t);
    });
    Manager().StartReplay();
    Frames(15);
    DestroyImmediate(doomed);
    objects[2] = nullptr;
    Frames(15);
    Manager().StopReplay();
    ASSERT_GE(colors->RowCount(), 29);

    // Read at the rows' times and between them: the reference's values, bit for bit, alpha 1.
    // The destroyed renderer keeps its last colours after it went.
    const float length = Manager().Length();
    for (float t = -0.01f; t < length + 0.05f; t += 0.007f) {
        for (int i = 0; i < 2; ++i) {
            Color c, s;
            ASSERT_TRUE(colors->Read(i, t, c, s)) << i;
            ExpectSameColor(c, reference[std::size_t(i)]._color1.Get(t), "_Color", t);
            ExpectSameColor(s, reference[std::size_t(i)]._color2.Get(t), "_SColor", t);
        }
    }
    const auto& doomedKeys = reference[2]._color1.curves().keys();
    ASSERT_GE(doomedKeys.size(), 14u);
    const float gone = doomedKeys.back().time;
    for (float t : {doomedKeys[3].time, doomedKeys[10].time, gone, gone + 0.1f, length}) {
        Color c, s;
        ASSERT_TRUE(colors->Read(2, t, c, s));
        ExpectSameColor(c, reference[2]._color1.Get(std::min(t, gone)), "destroyed member's _Color", t);
        ExpectSameColor(s, reference[2]._color2.Get(std::min(t, gone)), "destroyed member's _SColor", t);
    }

    // Playback sets the own materials' colours as read; the shared material is left alone and
    // the destroyed member is skipped.
    Manager().PlayReplay(nullptr);
    for (float t : {0.0f, 0.13f, length * 0.5f, length}) {
        Manager().SetCursor(t);
        for (int i = 0; i < 2; ++i) {
            Material* own = objects[std::size_t(i)]->GetComponent<Renderer>()->material();
            ExpectSameColor(own->GetColor("_Color"), reference[std::size_t(i)]._color1.Get(t), "played", t);
            ExpectSameColor(own->GetColor("_SColor"), reference[std::size_t(i)]._color2.Get(t), "played", t);
        }
    }
    EXPECT_EQ(shared->GetColor("_Color").r, 1.0f);
    Manager().isPlaying = false;
}

TEST_F(Batches, AColourMemberReadsFromItsFirstColoursOnAndIsLeftAloneWithoutAny) {
    // A renderer without a material for the first steps, then given one; another never gets one.
    SceneObject* late = SceneObject::Create("Late");
    auto* lateRenderer = late->AddComponent<MeshRenderer>();
    SceneObject* bare = SceneObject::Create("Bare");
    auto* bareRenderer = bare->AddComponent<MeshRenderer>();
    auto* colors = SceneObject::Create("Colours")->AddComponent<ReplayColorBatch>();
    colors->Add(*lateRenderer);
    colors->Add(*bareRenderer);
    Frames();
    Manager().StartReplay();
    Frames(4);
    Material* shared = Material::Create(static_cast<Shader*>(nullptr));
    shared->SetColor("_Color", {0.2f, 0.4f, 0.6f, 0.5f});
    shared->SetColor("_SColor", {0.7f, 0.8f, 0.9f, 1});
    lateRenderer->SetSharedMaterial(shared);
    Frames(4);
    Manager().StopReplay();
    ASSERT_GE(colors->RowCount(), 7);

    Color c{0.25f, 0.25f, 0.25f, 0.25f}, s = c;
    EXPECT_FALSE(colors->Read(1, 0.05f, c, s)) << "never had colours";
    EXPECT_EQ(c.r, 0.25f) << "nothing written";
    EXPECT_FALSE(colors->Read(2, 0.05f, c, s)) << "no such member";
    // Before its first colours it reads them (the first sample before it), as a timeline does.
    for (float t : {0.0f, 0.03f, Manager().Length()}) {
        ASSERT_TRUE(colors->Read(0, t, c, s)) << t;
        EXPECT_FLOAT_EQ(c.r, 0.2f) << t;
        EXPECT_FLOAT_EQ(c.b, 0.6f) << t;
        EXPECT_EQ(c.a, 1.0f) << t;
        EXPECT_FLOAT_EQ(s.g, 0.8f) << t;
    }

    // Playback poses the late member and leaves the bare one without a material; a member whose
    // renderer is destroyed is skipped, never touched.
    DestroyImmediate(late);
    Manager().PlayReplay(nullptr);
    Manager().SetCursor(0.05f);
    EXPECT_EQ(bareRenderer->material(), nullptr);
    Manager().isPlaying = false;
}
