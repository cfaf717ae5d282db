// A batch stores a member's sample only in the rows where it differs from the row before, and
// reads back as if every row held one. The reference here is what an every-step recording reads:
// curves fed with every member's sample at every step, taken from the objects themselves.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/replay/ReplayFixture.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "replay/ReplayBatch.h"
#include "replay/SampleCurves.h"

using namespace replaytest;
using namespace Replay;

namespace {


/// The every-step recording of one member: a key every row, and the shown flag of every row.
struct EveryStep {
    // One key is added per row, so key r is row r and keys()[r] can be compared directly with the
    // batch's row r.
    SampleCurves<10> curves;
    std::vector<float> times;
    std::vector<bool> shown;
    int changes = 0;  // rows whose sample differs from the row before
    Values last{};

    // Counts a change when a value's bits or the flag differ from the row before, so 0 turning
    // into -0 counts. The first row has no predecessor and is not counted; the batch is therefore
    // expected to store changes + 1 samples. Rows on, on, off with equal values give one change
    // and two samples. The comparison has to come before the new row is appended, since
    // shown.back() and last still mean the previous row there.
    void Add(float t, const Values& v, bool on) {
        if (!times.empty() && (!SameBits(v, last) || on != shown.back())) ++changes;
        curves.Add(t, v);
        times.push_back(t);
        shown.push_back(on);
        last = v;
    }
    /// The flag of the last row at or before `t`; off before the first.
    bool ShownAt(float t) const {
        // The flag is a step, not a curve: with rows at 0.02 and 0.04, a read at 0.03 gives the
        // flag of 0.02. This relies on rising times, as the scan stops at the first later row.
        bool on = false;
        for (std::size_t i = 0; i < times.size() && times[i] <= t; ++i) on = shown[i];
        return on;
    }
};

/// The times a recording is read at: every row's, between rows, and outside the rows.
std::vector<float> ReadTimes(const ReplayBatch& batch) {
    std::vector<float> times;
    for (int r = 0; r < batch.RowCount(); ++r) {
        const float t = batch.RowTime(r);
        // With rows 0.02 apart the three offsets fall inside the gap to the next row, where a
        // curve with missing or misplaced keys shows, while t itself hits the row exactly. The
        // batch needs at least one row, since the times outside are taken from the first and the
        // last.
        times.insert(times.end(), {t, t + 0.003f, t + 0.01f, t + 0.017f});
    }
    times.push_back(batch.RowTime(0) - 1);
    times.push_back(batch.RowTime(batch.RowCount() - 1) + 3);
    return times;
}

class BatchChanges : public ReplayTest {};

TEST_F(BatchChanges, UnchangedRowsStoreNothingAndReadBackAsAnEveryStepRecording) {
    // A mover that swings every step; the members each move in their own pattern (a scripted
    // act before each physics step k, from 1), at the root or below the mover, in either space.
    SceneObject* mover = SceneObject::Create("Mover");
    // Destroyed at step 50 together with the two members below it. They are then expected to hold
    // two samples: the placement and, with the same values, the flag going off.
    SceneObject* doomed = SceneObject::Create("DoomedParent");
    doomed->transform().SetPosition({0, 3, 0});
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    using Space = ReplayBatch::Space;
    struct Case {
        std::string name;
        SceneObject* parent;  // nullptr: the root
        Space space;
        std::function<void(int k, SceneObject& o, int member)> act;
        int stored;  // the samples it must store; -1: one more than the changes the every-step recording saw
        ReplayBatch::Shown shown = ReplayBatch::Shown::OwnFlag;
    };
    auto place = [](SceneObject& o, Vector3 p) { o.transform().SetLocalPosition(p); };
    const std::vector<Case> cases = {
        {"still", nullptr, Space::World, nullptr, 1},
        {"written with the same values every step", nullptr, Space::World,
         [](int, SceneObject& o, int) {
             // Touches the transform without changing a bit, so a batch that stored on being
             // written to, rather than on a difference, would fail here.
             o.transform().SetLocalPosition(o.transform().localPosition());
             o.transform().SetLocalRotation(o.transform().localRotation());
         },
         1},
        {"moves once after a long still run", nullptr, Space::World,
         [&](int k, SceneObject& o, int) {
             if (k == 45) place(o, {1, 2, 3});
         },
         2},
        {"moves on odd steps", nullptr, Space::World,
         [&](int k, SceneObject& o, int) {
             if (k % 2) place(o, {0.1f * float(k), 0, 0});
         },
         -1},
        {"turns, then grows", nullptr, Space::World,
         [](int k, SceneObject& o, int) {
             if (k == 10) o.transform().SetLocalRotation(Quaternion::Euler(10, 20, 30));
             if (k == 11) o.transform().SetLocalScale({1, 2, 1});
         },
         3},
        {"a zero turning into a negative zero", nullptr, Space::World,
         [&](int k, SceneObject& o, int) {
             // Step 1 is acted out before its row is recorded, so the start position {5, 0, 1}
             // does not reach a row. The later write changes just the sign bit: == would call the
             // two zeros equal, but the comparison by bits asks for a second sample.
             if (k == 1) place(o, {0, 1, 0});
             if (k == 30) place(o, {-0.0f, 1, 0});
         },
         2},
        {"not finite at first, shown while alive", nullptr, Space::World,
         [](int k, SceneObject& o, int) {
             // Steps 1 to 14 have no usable placement. The first row holds zeros and is off; the
             // second repeats the zeros but is on, since there is now a row to repeat; step 15
             // brings the first finite placement. That makes three samples.
             if (k == 1) o.transform().SetLocalScale({std::nanf(""), 1, 1});
             if (k == 15) o.transform().SetLocalScale({1, 1, 1});
         },
         3, ReplayBatch::Shown::WhileAlive},
        {"switched off and on", nullptr, Space::World,
         [](int k, SceneObject& o, int) {
             if (k == 20) o.SetActive(false);
             if (k == 26) o.SetActive(true);
         },
         3},
        {"leaves, then goes on moving", nullptr, Space::World,
         [&](int k, SceneObject& o, int member) {
             // Still moved at step 40 before leaving, yet that position must not be recorded: the
             // row of step 40 already repeats step 39's placement with the flag off, and the moves
             // after it cost nothing.
             place(o, {0, 0.05f * float(k), 0});
             if (k == 40) batch->Leave(member);
         },
         -1},
        {"leaves while still, shown while alive", nullptr, Space::World,
         [&](int k, SceneObject&, int member) {
             if (k == 40) batch->Leave(member);
         },
         2, ReplayBatch::Shown::WhileAlive},
        {"a bone still below the moving mover", mover, Space::Local, nullptr, 1},
        {"a child riding on the moving mover", mover, Space::World, nullptr, -1},
        {"a bone destroyed with its parent", doomed, Space::Local, nullptr, 2},
        {"a child destroyed with its parent", doomed, Space::World, nullptr, 2},
    };
    struct Member {
        // TryGet gives null once the object is destroyed, so members that die with their parent
        // are noticed without touching a dead object. Leaving is tracked apart, because such an
        // object lives on.
        Ref<SceneObject> object;
        int index = 0;
        bool left = false;
        EveryStep every;
    };
    std::vector<Member> members(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SceneObject* o = SceneObject::Create("Member " + std::to_string(i));
        if (cases[i].parent) o->transform().SetParent(&cases[i].parent->transform(), false);
        o->transform().SetLocalPosition({float(i), 0, 1});
        members[i].object = Ref<SceneObject>(o);
        members[i].index = batch->Add(o->transform(), SceneObject::Create("StandIn")->transform(),
                                      cases[i].space, cases[i].shown);
    }
    Frames();
    // After the batch has sampled: every member's sample as an every-step recording takes it.
    Manager().OnRecordingEvent.Add([&](float t) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Member& m = members[i];
            SceneObject* o = m.object.TryGet();
            if (!o || m.left) {
                // Destroyed or gone from the batch: the last placement is repeated with the flag
                // off. The first such row counts as a change through the flag alone; the following
                // ones equal it and count for nothing.
                m.every.Add(t, m.every.last, false);
                continue;
            }
            const Transform& tr = o->transform();
            // Below a parent the two spaces give different answers: the bone under the swinging
            // mover keeps its local values and needs one sample, while the child recorded in world
            // space changes with the mover.
            Values v = cases[i].space == Space::Local
                           ? ValuesOf(tr.localPosition(), tr.localRotation(), tr.localScale())
                           : ValuesOf(tr.position(), tr.rotation(), tr.lossyScale());
            bool on = cases[i].shown == ReplayBatch::Shown::WhileAlive || o->activeSelf();
            // A single NaN or infinity among the ten values rejects the whole placement, not just
            // that value.
            if (!std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); })) {
                // A placement that is not finite keeps the last one (none: zeros, not shown yet).
                v = m.every.times.empty() ? ValuesOf(ReplayBatch::Sample{}) : m.every.last;
                on = on && !m.every.times.empty();
            }
            m.every.Add(t, v, on);
        }
    });
    Manager().StartReplay();
    for (int k = 1; k <= 80; ++k) {
        const float a = 0.1f * float(k);
        mover->transform().SetLocalPosition({std::sin(a), 0.05f * float(k), 0});
        mover->transform().SetLocalRotation(Quaternion::Euler(0, 30 * a, 0));
        if (k == 50) DestroyImmediate(doomed);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SceneObject* o = members[i].object.TryGet();
            if (!o || !cases[i].act) continue;
            cases[i].act(k, *o, members[i].index);
            // Set after the act, which has just called Leave, and before the frame that records
            // step 40, so the reference stops together with the batch. The two members are picked
            // by the start of their names; renaming those cases would break this.
            if (cases[i].name.starts_with("leaves") && k >= 40) members[i].left = true;
        }
        Frames();
    }
    Manager().StopReplay();
    ASSERT_GE(batch->RowCount(), 75);

    const std::vector<float> times = ReadTimes(*batch);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Member& m = members[i];
        ASSERT_EQ(int(m.every.times.size()), batch->RowCount());
        const int stored = batch->StoredCount(m.index);
        EXPECT_EQ(stored, m.every.changes + 1) << "one sample first, then one per change";
        if (cases[i].stored >= 0) {
            EXPECT_EQ(stored, cases[i].stored);
        }
        for (int r = 0; r < batch->RowCount(); ++r) {
            const ReplayBatch::Sample* s = batch->At(r, m.index);
            ASSERT_NE(s, nullptr) << r;
            EXPECT_TRUE(SameBits(ValuesOf(*s), m.every.curves.keys()[std::size_t(r)].value)) << "row " << r;
            EXPECT_EQ(s->shown, bool(m.every.shown[std::size_t(r)])) << "row " << r;
        }
        for (float t : times) {
            const ReplayBatch::Sample got = batch->Read(m.index, t);
            // The hard part of leaving rows out. A member still until step 45 has a sample at the
            // first row and one at step 45; a curve through just those two would creep across the
            // whole gap. The repeated keys of the still rows have to take part as though stored,
            // down to the last bit.
            EXPECT_TRUE(SameBits(ValuesOf(got), m.every.curves.Evaluate(t))) << "read at " << t;
            EXPECT_EQ(got.shown, m.every.ShownAt(t)) << "read at " << t;
        }
    }
    // The point of it all: a still member costs one sample, however long the recording.
    EXPECT_LT(batch->Bytes(), std::size_t(batch->RowCount()) * cases.size() * sizeof(ReplayBatch::Sample) +
                                  ReplayBatch::kBlockBytes + std::size_t(batch->RowCount()) * 128);
}

TEST_F(BatchChanges, MembersBelowTheOriginStoreOnlyTheirOwnMovesAndOneOutsideItFollowsTheOrigin) {
    // A swarm that swings every step, a still fist in it whose model punches once, and a loose
    // object at the root, all relative to the swarm.
    SceneObject* rig = SceneObject::Create("Rig");
    SceneObject* swarm = SceneObject::Create("Swarm");
    swarm->transform().SetParent(&rig->transform(), false);
    swarm->transform().SetLocalEulerAngles({-90, 0, 0});
    SceneObject* fist = SceneObject::Create("Fist");
    fist->transform().SetParent(&swarm->transform(), false);
    fist->transform().SetLocalPosition({0.5f, 0.25f, 0});
    SceneObject* model = SceneObject::Create("Model");
    model->transform().SetParent(&fist->transform(), false);
    model->transform().SetLocalScale({0.32f, 0.32f, 0.32f});
    SceneObject* loose = SceneObject::Create("Loose");
    loose->transform().SetPosition({1, 2, 3});
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    // Set before the members are added, and makes the stored placements relative to the swarm. A
    // member riding in it then stays the same however the rig moves, while reads still answer in
    // world space.
    batch->SetOrigin(&swarm->transform());
    const int kModel = batch->Add(model->transform(), SceneObject::Create("ModelStandIn")->transform(),
                                  ReplayBatch::Space::World, ReplayBatch::Shown::WhileAlive);
    const int kLoose = batch->Add(loose->transform(), SceneObject::Create("LooseStandIn")->transform());
    Frames();
    std::vector<std::pair<Vector3, Vector3>> seen;  // the model's and the loose object's world positions
    Manager().OnRecordingEvent.Add([&](float) {
        seen.push_back({model->transform().position(), loose->transform().position()});
    });
    Manager().StartReplay();
    for (int k = 1; k <= 60; ++k) {
        const float a = 0.1f * float(k);
        rig->transform().SetLocalPosition({std::sin(a) * 3, 0, 0.5f * float(k)});
        rig->transform().SetLocalRotation(Quaternion::Euler(0, 20 * a, 0));
        // Steps 30 to 34 give five different offsets, -0.07 to -0.35, and the model then rests at
        // the last. With the first sample that makes six.
        if (k >= 30 && k < 35) model->transform().SetLocalPosition({0, -0.07f * float(k - 29), 0});
        Frames();
    }
    Manager().StopReplay();
    ASSERT_EQ(int(seen.size()), batch->RowCount());
    ASSERT_GE(batch->RowCount(), 55);
    EXPECT_EQ(batch->StoredCount(kModel), 1 + 5) << "still in the swarm but for its five moves";
    EXPECT_EQ(batch->StoredCount(kLoose), batch->RowCount()) << "seen from the swarm it moves every step";
    for (int r = 0; r < batch->RowCount(); ++r) {
        const float t = batch->RowTime(r);
        const Vector3 model = batch->Read(kModel, t).position, loose = batch->Read(kLoose, t).position;
        // The world placement is rebuilt from the relative one and the origin, which rounds, so
        // these positions are compared with a tolerance and not by bits.
        EXPECT_NEAR(model.x, seen[std::size_t(r)].first.x, 2e-4f) << t;
        EXPECT_NEAR(model.z, seen[std::size_t(r)].first.z, 2e-4f) << t;
        EXPECT_NEAR(loose.x, seen[std::size_t(r)].second.x, 2e-4f) << t;
        EXPECT_NEAR(loose.y, seen[std::size_t(r)].second.y, 2e-4f) << t;
    }
    // Between rows, the curves through every row's placement (the origin's moves put back).
    SampleCurves<10> curves;
    for (int r = 0; r < batch->RowCount(); ++r)
        curves.Add(batch->RowTime(r), ValuesOf(batch->Read(kModel, batch->RowTime(r))));
    // Pins the order of the work between rows: the rows are first put back into the world and then
    // joined by the curves. Interpolating the relative placement and applying the origin
    // afterwards would give other values on a turning swarm.
    for (float t : ReadTimes(*batch))
        EXPECT_TRUE(SameBits(ValuesOf(batch->Read(kModel, t)), curves.Evaluate(t))) << t;
}

TEST_F(BatchChanges, MembersDestroyedWithTheOriginAreOffFromThen) {
    SceneObject* swarm = SceneObject::Create("Swarm");
    SceneObject* fist = SceneObject::Create("Fist");
    fist->transform().SetParent(&swarm->transform(), false);
    SceneObject* model = SceneObject::Create("Model");
    model->transform().SetParent(&fist->transform(), false);
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    batch->SetOrigin(&swarm->transform());
    batch->Add(model->transform(), SceneObject::Create("StandIn")->transform(), ReplayBatch::Space::World,
               ReplayBatch::Shown::WhileAlive);
    Frames();
    Manager().StartReplay();
    Frames(10);
    // Taken before the destruction, so it is the index of the first row without the objects: with
    // 10 rows so far, rows 0 to 9 are shown and row 10 is off.
    const int before = batch->RowCount();
    DestroyImmediate(swarm);
    Frames(10);
    Manager().StopReplay();
    ASSERT_GT(batch->RowCount(), before);
    for (int r = 0; r < batch->RowCount(); ++r) EXPECT_EQ(batch->At(r, 0)->shown, r < before) << r;
    EXPECT_EQ(batch->StoredCount(0), 2);
}

TEST_F(BatchChanges, AMemberMovedOutOfTheOriginIsFollowedFromThenOn) {
    SceneObject* swarm = SceneObject::Create("Swarm");
    SceneObject* fist = SceneObject::Create("Fist");
    fist->transform().SetParent(&swarm->transform(), false);
    fist->transform().SetLocalPosition({1, 0, 0});
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    batch->SetOrigin(&swarm->transform());
    batch->Add(fist->transform(), SceneObject::Create("StandIn")->transform());
    Frames();
    Manager().StartReplay();
    for (int k = 1; k <= 30; ++k) {
        swarm->transform().SetPosition({0, 0, float(k)});
        // The swarm already stands at z = 10 in this step, and keeping the world placement leaves
        // the fist there, at {1, 0, 10}.
        if (k == 10) fist->transform().SetParent(nullptr, true);  // thrown off: stays where it was
        Frames();
    }
    Manager().StopReplay();
    for (int r = 0; r < batch->RowCount(); ++r) {
        const ReplayBatch::Sample s = batch->Read(0, batch->RowTime(r));
        EXPECT_NEAR(s.position.x, 1, 1e-5f) << r;
        // Row r belongs to step r + 1, so z climbs to 10 at row 9 and stays there: row 4 reads 5,
        // row 20 reads 10.
        EXPECT_NEAR(s.position.z, float(std::min(r + 1, 10)), 1e-4f) << "left behind from row 9 on: " << r;
    }
    // Up to step 10 one sample is enough. From step 11 the swarm pulls away by 1 a step and each
    // row needs its own, so 30 rows come to 21 samples, above the bound of 20.
    EXPECT_GE(batch->StoredCount(0), batch->RowCount() - 10) << "relative to the swarm it moves every step";
}

TEST_F(BatchChanges, AColourBatchStoresOnlyChangedColoursAndReadsAsEveryStep) {
    Material* shared = Material::Create(static_cast<Shader*>(nullptr));
    shared->SetColor("_Color", {1, 0.5f, 0, 1});
    shared->SetColor("_SColor", {0, 1, 0.25f, 1});
    std::vector<SceneObject*> objects;
    auto* colors = SceneObject::Create("Colours")->AddComponent<ReplayColorBatch>();
    for (const char* name : {"Still", "ChangesOnce", "Blinks", "Doomed"}) {
        SceneObject* o = SceneObject::Create(name);
        // All four start from one material, but the colours are changed and read through
        // material(), the renderer's own instance, so one member's change does not show in the
        // others.
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
        colors->Add(*o->GetComponent<Renderer>());
        objects.push_back(o);
    }
    Frames();
    std::vector<SampleCurves<6>> every(objects.size());
    std::vector<std::array<float, 6>> last(objects.size());
    Manager().OnRecordingEvent.Add([&](float t) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]) {
                Material* m = objects[i]->GetComponent<Renderer>()->material();
                const Color a = m->GetColor("_Color"), b = m->GetColor("_SColor");
                last[i] = {a.r, a.g, a.b, b.r, b.g, b.b};
            }
            every[i].Add(t, last[i]);
        }
    });
    Manager().StartReplay();
    for (int k = 1; k <= 60; ++k) {
        if (k == 40)
            objects[1]->GetComponent<Renderer>()->material()->SetColor("_SColor", {0.5f, 0.5f, 0.5f, 1});
        // Blue becomes 10, 0, 10, 0, 10, 0 at the steps 10 to 60, different from the colour before
        // it each time; the first of these also takes red and green to 0.
        if (k % 10 == 0)
            objects[2]->GetComponent<Renderer>()->material()->SetColor("_Color", {0, 0, float(k % 20), 1});
        if (k == 20) {
            DestroyImmediate(objects[3]);
            // These are plain pointers that do not notice the destruction, so this one is cleared
            // before the next frame runs the handler.
            objects[3] = nullptr;
        }
        Frames();
    }
    Manager().StopReplay();
    ASSERT_GE(colors->RowCount(), 55);
    EXPECT_EQ(colors->StoredCount(0), 1);
    EXPECT_EQ(colors->StoredCount(1), 2);
    EXPECT_EQ(colors->StoredCount(2), 1 + 6) << "every tenth step another blue";
    // Just colours are compared here, with no shown flag to turn off, so unlike a placement member
    // it disappears without an extra sample.
    EXPECT_EQ(colors->StoredCount(3), 1) << "keeps its last colours once its renderer is gone";
    for (int i = 0; i < colors->MemberCount(); ++i) {
        // The step does not divide a row spacing of 0.02, so the reads drift through the gaps, and
        // half a second on either side covers the times outside.
        for (float t = -0.5f; t < Manager().Length() + 0.5f; t += 0.0037f) {
            Color c, s;
            ASSERT_TRUE(colors->Read(i, t, c, s));
            const auto want = every[std::size_t(i)].Evaluate(t);
            EXPECT_TRUE(SameBits(std::array<float, 6>{c.r, c.g, c.b, s.r, s.g, s.b}, want))
                << i << " at " << t;
            EXPECT_EQ(c.a, 1.0f);
        }
    }
}

TEST_F(BatchChanges, MovesFoundThroughTheTransformsListsReadBackAsAnEveryStepRecording) {
    // What changes between two rows is learnt from the transforms themselves: moved twice,
    // moved and destroyed in the same step, re-parented (its links replaced), each in two batches
    // that record the same objects side by side (two readers of the transforms' changes).
    SceneObject* mover = SceneObject::Create("Mover");
    SceneObject* arm = SceneObject::Create("Arm");
    arm->transform().SetParent(&mover->transform(), false);
    arm->transform().SetLocalPosition({0, 1, 0});
    SceneObject* swinging = SceneObject::Create("Swinging");
    SceneObject* still = SceneObject::Create("Still");
    still->transform().SetPosition({5, 0, 0});
    using Space = ReplayBatch::Space;
    struct Case {
        std::string name;
        SceneObject* parent;  // nullptr: the root
        Space space;
        std::function<void(int k, SceneObject& o)> act;
    };
    auto place = [](SceneObject& o, Vector3 p) { o.transform().SetLocalPosition(p); };
    const std::vector<Case> cases = {
        {"moved twice between two steps, every third step", nullptr, Space::World,
         [&](int k, SceneObject& o) {
             // Both writes fall between two rows, so they are one change, and the sample must hold
             // the second, y = 1.
             if (k % 3) return;
             place(o, {float(k), 0, 0});
             place(o, {float(k), 1, 0});
         }},
        {"moved, then destroyed in the same step", nullptr, Space::World,
         [&](int k, SceneObject& o) {
             // The move of step 35 must not be recorded: the object is gone before the row is
             // taken, which repeats z = 34 with the flag off.
             place(o, {0, 0, float(k)});
             if (k == 35) DestroyImmediate(&o);
         }},
        {"a child moved, then its parent destroyed in the same step", still, Space::World,
         [&](int k, SceneObject& o) {
             // The child dies with its parent, so its position {1, 1, 1} must not reach a row
             // either, although it has been moved.
             if (k == 40) {
                 place(o, {1, 1, 1});
                 DestroyImmediate(still);
             }
         }},
        {"from a still parent onto the moving mover", still, Space::World,
         [&](int k, SceneObject& o) {
             // The local placement is kept, so the world position jumps, and from then on the
             // mover's steps count as changes. Having left this parent at step 20, the member
             // outlives the parent's destruction at step 40.
             if (k == 20) o.transform().SetParent(&mover->transform(), false);
         }},
        {"off the swinging parent to the root, where it stays", swinging, Space::World,
         [&](int k, SceneObject& o) {
             if (k == 30) o.transform().SetParent(nullptr, true);
         }},
        {"from the root onto the arm: one level more", nullptr, Space::World,
         [&](int k, SceneObject& o) {
             if (k == 25) o.transform().SetParent(&arm->transform(), false);
         }},
        {"from the arm up to the mover: one level less", arm, Space::World,
         [&](int k, SceneObject& o) {
             if (k == 25) o.transform().SetParent(&mover->transform(), true);
         }},
        {"a bone handed to the swinging parent, then moved", mover, Space::Local,
         [&](int k, SceneObject& o) {
             // The local values survive the new parent, so this step costs nothing, and neither do
             // the swings of either parent. The turns at steps 16, 20 and so on to 60 are twelve
             // changes, thirteen samples in all.
             if (k == 15) o.transform().SetParent(&swinging->transform(), false);
             if (k > 15 && k % 4 == 0) o.transform().SetLocalRotation(Quaternion::Euler(0, float(k), 0));
         }},
    };
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    auto* twin = SceneObject::Create("Twin")->AddComponent<ReplayBatch>();
    struct Member {
        Ref<SceneObject> object;
        int index = 0;
        EveryStep every;
    };
    std::vector<Member> members(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SceneObject* o = SceneObject::Create("Member " + std::to_string(i));
        if (cases[i].parent) o->transform().SetParent(&cases[i].parent->transform(), false);
        o->transform().SetLocalPosition({0, float(i), 0});
        members[i].object = Ref<SceneObject>(o);
        members[i].index =
            batch->Add(o->transform(), SceneObject::Create("StandIn")->transform(), cases[i].space);
        ASSERT_EQ(twin->Add(o->transform(), SceneObject::Create("TwinStandIn")->transform(), cases[i].space),
                  members[i].index);
    }
    Frames();
    Manager().OnRecordingEvent.Add([&](float t) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Member& m = members[i];
            SceneObject* o = m.object.TryGet();
            if (!o) {
                m.every.Add(t, m.every.last, false);
                continue;
            }
            const Transform& tr = o->transform();
            m.every.Add(t,
                        cases[i].space == Space::Local
                            ? ValuesOf(tr.localPosition(), tr.localRotation(), tr.localScale())
                            : ValuesOf(tr.position(), tr.rotation(), tr.lossyScale()),
                        o->activeSelf());
        }
    });
    Manager().StartReplay();
    for (int k = 1; k <= 60; ++k) {
        const float a = 0.1f * float(k);
        mover->transform().SetLocalPosition({std::sin(a), 0.05f * float(k), 0});
        swinging->transform().SetLocalRotation(Quaternion::Euler(0, 0, 40 * std::sin(a)));
        // On even steps the arm keeps its own placement and moves just because the mover does, so
        // a member hanging on it must be found through two levels.
        if (k % 2) arm->transform().SetLocalRotation(Quaternion::Euler(0, 10 * a, 0));
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (SceneObject* o = members[i].object.TryGet()) cases[i].act(k, *o);
        Frames();
    }
    Manager().StopReplay();
    ASSERT_GE(batch->RowCount(), 55);
    ASSERT_EQ(twin->RowCount(), batch->RowCount());
    const std::vector<float> times = ReadTimes(*batch);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Member& m = members[i];
        ASSERT_EQ(int(m.every.times.size()), batch->RowCount());
        EXPECT_EQ(batch->StoredCount(m.index), m.every.changes + 1)
            << "one sample first, then one per change";
        EXPECT_EQ(twin->StoredCount(m.index), m.every.changes + 1);
        // Each batch must see the full set of changes: if one reader's taking used them up, the
        // other would keep stale placements.
        for (const ReplayBatch* b : {batch, twin}) {
            for (int r = 0; r < b->RowCount(); ++r) {
                const ReplayBatch::Sample* s = b->At(r, m.index);
                ASSERT_NE(s, nullptr) << r;
                EXPECT_TRUE(SameBits(ValuesOf(*s), m.every.curves.keys()[std::size_t(r)].value))
                    << "row " << r;
                EXPECT_EQ(s->shown, bool(m.every.shown[std::size_t(r)])) << "row " << r;
            }
            for (float t : times) {
                const ReplayBatch::Sample got = b->Read(m.index, t);
                EXPECT_TRUE(SameBits(ValuesOf(got), m.every.curves.Evaluate(t))) << "read at " << t;
                EXPECT_EQ(got.shown, m.every.ShownAt(t)) << "read at " << t;
            }
        }
    }
}

TEST_F(BatchChanges, ABatchThatLostTrackOfTheTransformsChangesSamplesEveryMemberOnce) {
    // Rows recorded by hand, far apart, while another reader of the transforms' changes takes
    // them every round: the batch's share piles up until it is dropped, and the batch then looks
    // at every member.
    std::vector<SceneObject*> objects;
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    for (int i = 0; i < 4; ++i) {
        objects.push_back(SceneObject::Create("Member " + std::to_string(i)));
        batch->Add(objects.back()->transform(), SceneObject::Create("StandIn")->transform());
    }
    // The first row gives each of the four one sample, the base for the counts of 2 below.
    batch->Recording(0.02f);
    Transform::ChangeReader other;
    std::vector<uint32_t> slots;
    bool kept = true;
    for (int round = 0; round < 40000 && kept; ++round) {
        // Moves the members 0, 1 and 2 in turn and leaves member 3 alone. The batch takes nothing
        // during these rounds, while the other reader takes its share each time and so must not
        // lose any, which kept checks.
        objects[std::size_t(round % 3)]->transform().SetLocalPosition({float(round), 0, 0});
        kept = other.Take(slots);
    }
    ASSERT_TRUE(kept);
    objects[3]->transform().SetLocalRotation(Quaternion::Euler(0, 45, 0));
    batch->Recording(0.04f);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Transform& t = objects[std::size_t(i)]->transform();
        const ReplayBatch::Sample* s = batch->At(1, i);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(SameBits(ValuesOf(*s), ValuesOf(t.position(), t.rotation(), t.lossyScale())));
        // However many rounds moved a member, the row adds one sample: member 0, for instance,
        // goes from its start to x = 39999 in one.
        EXPECT_EQ(batch->StoredCount(i), 2);
    }
    // And from there on it follows the list again: one move, one sample.
    objects[0]->transform().SetLocalPosition({-1, 0, 0});
    batch->Recording(0.06f);
    EXPECT_EQ(batch->StoredCount(0), 3);
    EXPECT_EQ(batch->StoredCount(1), 2);
    EXPECT_EQ(batch->At(2, 0)->position.x, -1.0f);
}

}  // namespace
