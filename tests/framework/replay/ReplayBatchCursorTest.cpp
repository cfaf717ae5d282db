// What lets a batch skip work stays exact: a flag switched and a colour changed come back where
// a change count or stamp moved but the values did not, and playback's place among a member's
// stored samples survives jumps. The reference is again what an every-step recording reads.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/replay/ReplayFixture.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "replay/ReplayBatch.h"
#include "replay/SampleCurves.h"
#include "scene/Transform.h"

using namespace replaytest;
using namespace Replay;

namespace {

// Packs the local position, rotation and scale into the ten channels that SampleCurves<10> holds,
// so a pose can be compared with an evaluated curve bit for bit. Reading the local values keeps
// the parent's arithmetic out of that comparison.
Values LocalValuesOf(const Transform& t) {
    return ValuesOf(t.localPosition(), t.localRotation(), t.localScale());
}

class BatchCounts : public ReplayTest {};

TEST_F(BatchCounts, TheActiveFlagMovesATransformsCountOnlyWhenItChanges) {
    SceneObject* o = SceneObject::Create("Counted");
    o->transform().CountChanges();
    const uint32_t slot = o->transform().SlotIndex();
    // Counts are only compared for equal or different, here and below, so the test leaves open by
    // how much one switch moves the count.
    const uint32_t before = Transform::ChangeCount(slot);
    o->SetActive(true);  // already on
    EXPECT_EQ(Transform::ChangeCount(slot), before);
    o->SetActive(false);
    EXPECT_NE(Transform::ChangeCount(slot), before);
    const uint32_t off = Transform::ChangeCount(slot);
    o->SetActive(true);
    EXPECT_NE(Transform::ChangeCount(slot), off);
}

TEST_F(BatchCounts, FlagsSwitchedWithinAStepOrBackAndForthReadAsAnEveryStepRecording) {
    // Below a still origin, so that nothing but the counts tells a member changed.
    SceneObject* swarm = SceneObject::Create("Swarm");
    swarm->transform().SetPosition({0, 1, 2});
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    batch->SetOrigin(&swarm->transform());
    struct Case {
        std::string name;
        int stored;
        std::vector<std::pair<int, bool>> acts;  // (step, flag set before it), in order
        bool parentAct = false;                  // the acts switch the member's parent instead
    };
    // The stored number is the first sample plus one for each step whose sampled values differ
    // from the step before. Off at 20 and on at 21 gives 1 + 2 = 3. Off at 20, then on and off
    // again within step 30, gives 1 + 1 = 2, because step 30 still ends switched off.
    const std::vector<Case> cases = {
        {"off and on again in one step", 1, {{20, false}, {20, true}}},
        {"off for one step", 3, {{20, false}, {21, true}}},
        {"off, then on and off again in one step", 2, {{20, false}, {30, true}, {30, false}}},
        {"its parent switched off: its own flag stays", 1, {{20, false}, {25, true}}, true},
    };
    struct Member {
        SceneObject* object;
        SceneObject* parent;
        int index;
        SampleCurves<10> curves;
        std::vector<bool> shown;
    };
    std::vector<Member> members;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SceneObject* parent = SceneObject::Create("Fist " + std::to_string(i));
        parent->transform().SetParent(&swarm->transform(), false);
        parent->transform().SetLocalPosition({float(i), 0, 0});
        SceneObject* o = SceneObject::Create("Model " + std::to_string(i));
        o->transform().SetParent(&parent->transform(), false);
        const int index = batch->Add(o->transform(), SceneObject::Create("StandIn")->transform());
        members.push_back({o, parent, index, {}, {}});
    }
    // Lets the batch start and subscribe before the test adds its own handler, so that for each
    // step the handler runs after the batch has sampled.
    Frames();
    Manager().OnRecordingEvent.Add([&](float t) {
        for (Member& m : members) {
            const Transform& tr = m.object->transform();
            m.curves.Add(t, ValuesOf(tr.position(), tr.rotation(), tr.lossyScale()));
            // The member's own flag is the reference, not whether it is active in the hierarchy.
            // This is why switching the parent off must leave the fourth case with a single stored
            // sample.
            m.shown.push_back(m.object->activeSelf());
        }
    });
    Manager().StartReplay();
    // The acts run before Frames() advances the step, so a switch listed for step k is already
    // visible in that step's sample. Two acts with the same step run in list order, and only the
    // last one's result can be sampled.
    for (int k = 1; k <= 40; ++k) {
        for (std::size_t i = 0; i < cases.size(); ++i)
            for (auto [step, on] : cases[i].acts)
                if (step == k) (cases[i].parentAct ? members[i].parent : members[i].object)->SetActive(on);
        Frames();
    }
    Manager().StopReplay();
    // The latest act is at step 30, so a recording of at least 35 rows contains all of them even
    // if a few of the 40 frames gave no row.
    ASSERT_GE(batch->RowCount(), 35);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Member& m = members[i];
        // The loop below uses the row number as an index into shown and keys(), which is valid
        // only if the handler ran exactly once per row.
        ASSERT_EQ(int(m.shown.size()), batch->RowCount());
        EXPECT_EQ(batch->StoredCount(m.index), cases[i].stored);
        for (int r = 0; r < batch->RowCount(); ++r) {
            const ReplayBatch::Sample s = batch->Read(m.index, batch->RowTime(r));
            EXPECT_EQ(s.shown, bool(m.shown[std::size_t(r)])) << "row " << r;
            // Each parent sits at local x = i below a swarm at x = 0, so x also tells the members
            // apart. The comparison allows a small error because the batch rebuilds the world
            // position from the origin and a relative sample.
            EXPECT_NEAR(s.position.x, m.curves.keys()[std::size_t(r)].value[0], 1e-5f) << "row " << r;
        }
    }
}

TEST_F(BatchCounts, ColoursSetBackOrOnAnotherMaterialReadAsAnEveryStepRecording) {
    Material* shared = Material::Create(static_cast<Shader*>(nullptr));
    shared->SetColor("_Color", {1, 0.5f, 0, 1});
    shared->SetColor("_SColor", {0, 1, 0.25f, 1});
    // Copied from shared and then given a new _Color only, so the swap at step 15 changes one of
    // the two colours. That alone must add a stored sample, giving 1 + 1 = 2.
    Material* other = Material::Create(*shared);
    other->SetColor("_Color", {0.25f, 0.25f, 1, 1});
    struct Case {
        std::string name;
        int stored;
        std::function<void(int k, Renderer& r)> act;
    };
    // A set that leaves both colours as they were must not add a sample, whatever happened to the
    // material in between. Setting _SColor at step 10 and restoring it at step 11 makes two steps
    // differ from their predecessor, hence 3. The copy made at step 15 is a different material
    // with equal colours, hence 1.
    const std::vector<Case> cases = {
        {"changed and set back in one step", 1,
         [](int k, Renderer& r) {
             if (k != 10) return;
             r.material()->SetColor("_Color", {0, 0, 0, 1});
             r.material()->SetColor("_Color", {1, 0.5f, 0, 1});
         }},
        {"changed, set back a step later", 3,
         [](int k, Renderer& r) {
             if (k == 10) r.material()->SetColor("_SColor", {0.75f, 0, 0, 1});
             if (k == 11) r.material()->SetColor("_SColor", {0, 1, 0.25f, 1});
         }},
        {"another property set every step", 1,
         [](int k, Renderer& r) { r.material()->SetFloat("_Glossiness", 0.01f * float(k)); }},
        {"its material replaced by another", 2,
         [&](int k, Renderer& r) {
             if (k == 15) r.SetSharedMaterial(other);
         }},
        {"its material replaced by a copy with the same colours", 1,
         [&](int k, Renderer& r) {
             if (k == 15) r.SetSharedMaterial(Material::Create(*shared));
         }},
    };
    auto* colors = SceneObject::Create("Colours")->AddComponent<ReplayColorBatch>();
    std::vector<Renderer*> renderers;
    for (const Case& c : cases) {
        SceneObject* o = SceneObject::Create(c.name);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
        renderers.push_back(o->GetComponent<Renderer>());
        colors->Add(*renderers.back());
    }
    Frames();
    std::vector<SampleCurves<6>> every(cases.size());
    Manager().OnRecordingEvent.Add([&](float t) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Material* m = renderers[i]->material();
            const Color a = m->GetColor("_Color"), b = m->GetColor("_SColor");
            // Six channels hold red, green and blue of both colours. Alpha is left out of this
            // comparison.
            every[i].Add(t, {a.r, a.g, a.b, b.r, b.g, b.b});
        }
    });
    Manager().StartReplay();
    for (int k = 1; k <= 30; ++k) {
        for (std::size_t i = 0; i < cases.size(); ++i) cases[i].act(k, *renderers[i]);
        Frames();
    }
    Manager().StopReplay();
    ASSERT_GE(colors->RowCount(), 25);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(colors->StoredCount(int(i)), cases[i].stored);
        // The times begin half a second before zero and run past the end, so the holds at both
        // ends are covered. The small stride also reads between rows, where a skipped sample must
        // still shape the curve as a repeated key would.
        for (float t = -0.5f; t < Manager().Length() + 0.5f; t += 0.0037f) {
            Color c, s;
            ASSERT_TRUE(colors->Read(int(i), t, c, s));
            // Bits are compared, not nearness: leaving out unchanged samples may not alter even
            // the rounding of an interpolated value.
            EXPECT_TRUE(SameBits(std::array<float, 6>{c.r, c.g, c.b, s.r, s.g, s.b}, every[i].Evaluate(t)))
                << "at " << t;
        }
    }
}

TEST_F(BatchCounts, AMaterialsStampMovesWithEverySetAndIsItsOwn) {
    Material* a = Material::Create(static_cast<Shader*>(nullptr));
    const uint64_t first = a->ChangeStamp();
    a->SetColor("_Color", {1, 0, 0, 1});
    const uint64_t set = a->ChangeStamp();
    EXPECT_NE(set, first);
    // Since an equal value moves the stamp as well, a moved stamp only says that the colours may
    // have changed. They still have to be compared before a new sample is stored.
    a->SetColor("_Color", {1, 0, 0, 1});
    EXPECT_NE(a->ChangeStamp(), set) << "a set of the same value counts too";
    Material* copy = Material::Create(*a);
    Material* b = Material::Create(static_cast<Shader*>(nullptr));
    // Stamps must differ between materials, even for a copy with equal properties. If two
    // materials shared one, comparing stamps alone could not reveal that a renderer had switched
    // from one to the other.
    EXPECT_NE(copy->ChangeStamp(), a->ChangeStamp());
    EXPECT_NE(b->ChangeStamp(), a->ChangeStamp());
    EXPECT_NE(b->ChangeStamp(), copy->ChangeStamp());
    const uint64_t before = b->ChangeStamp();
    b->CopyPropertiesFromMaterial(*a);
    EXPECT_NE(b->ChangeStamp(), before);
}

class BatchPlayback : public ReplayTest {};

TEST_F(BatchPlayback, JumpsBackAndForthThenPlayingOnPoseAsAnEveryStepRecording) {
    // Members that change now and then (one never, one every step, one every 17th), at the root
    // (written back exactly), a bone, and one added while recording; a second batch under a
    // moving origin.
    SceneObject* body = SceneObject::Create("Body");
    SceneObject* swarm = SceneObject::Create("Swarm");
    auto* batch = SceneObject::Create("Batch")->AddComponent<ReplayBatch>();
    auto* swarmBatch = SceneObject::Create("SwarmBatch")->AddComponent<ReplayBatch>();
    swarmBatch->SetOrigin(&swarm->transform());
    struct Member {
        SceneObject* object;
        Transform* target;
        ReplayBatch::Space space;
        int every;    // it moves on the steps that are multiples of this (0: never)
        int addedAt;  // the step before which it joins the batch
        SampleCurves<10> curves;
        // Set by join. Until then the reference handler skips the member, so its curve starts at
        // the step it joined, just as its samples in the batch do.
        bool added = false;
    };
    std::vector<Member> members;
    // The order matters: the four members that join at 0 come first and the late one last, so a
    // position in this list is also the member's index in the batch. The lookups by number below
    // depend on that.
    for (auto [every, addedAt] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, 0}, {17, 0}, {5, 20}}) {
        SceneObject* o = SceneObject::Create("Member " + std::to_string(every));
        const bool bone = every == 3;
        if (bone) o->transform().SetParent(&body->transform(), false);
        Transform* target = &SceneObject::Create("StandIn")->transform();
        if (bone) target->SetParent(&SceneObject::Create("StandInBody")->transform(), false);
        members.push_back(
            {o, target, bone ? ReplayBatch::Space::Local : ReplayBatch::Space::World, every, addedAt, {}});
    }
    auto join = [&](int k) {
        for (Member& m : members)
            if (m.addedAt == k) batch->Add(m.object->transform(), *m.target, m.space), m.added = true;
    };
    join(0);
    std::vector<Transform*> swarmTargets;
    for (int i = 0; i < 3; ++i) {
        SceneObject* fist = SceneObject::Create("Fist " + std::to_string(i));
        fist->transform().SetParent(&swarm->transform(), false);
        fist->transform().SetLocalPosition({float(i), 0, 0});
        swarmTargets.push_back(&SceneObject::Create("FistStandIn")->transform());
        swarmBatch->Add(fist->transform(), *swarmTargets.back());
    }
    Frames();
    Manager().OnRecordingEvent.Add([&](float t) {  // after the batches sampled
        for (Member& m : members) {
            if (!m.added) continue;
            const Transform& tr = m.object->transform();
            m.curves.Add(t, m.space == ReplayBatch::Space::Local
                                ? LocalValuesOf(tr)
                                : ValuesOf(tr.position(), tr.rotation(), tr.lossyScale()));
        }
    });
    Manager().StartReplay();
    for (int k = 1; k <= 100; ++k) {
        const float a = 0.1f * float(k);
        // Joining comes before the moves and the frame. The late member therefore enters at step
        // 20, moves in that same step as 20 is a multiple of 5, and its first sample already holds
        // the new position.
        join(k);
        for (Member& m : members)
            if (m.every && k % m.every == 0)
                m.object->transform().SetLocalPosition({std::sin(a), std::cos(a * 0.5f), float(m.every)});
        // The swarm moves and turns every step, so every fist's world placement changes even when
        // its placement below the swarm does not. Only one fist is also moved relative to the
        // swarm, on each ninth step.
        swarm->transform().SetPosition({std::sin(a), 0, 0.2f * float(k)});
        swarm->transform().SetRotation(Quaternion::Euler(0, 10 * a, 0));
        if (k % 9 == 0) swarm->transform().Children().front()->SetLocalPosition({0, 0.01f * float(k), 0});
        Frames();
    }
    Manager().StopReplay();
    ASSERT_GE(batch->RowCount(), 95);
    EXPECT_EQ(batch->StoredCount(0), 1);
    // Whole-number division: the member moves at steps 17, 34, 51, 68 and 85, so 100 / 17 = 5
    // changes follow the first sample, 6 in all.
    EXPECT_EQ(batch->StoredCount(3), 1 + 100 / 17);
    // A row's sample looked up out of order: forward and back by various strides.
    for (std::size_t j = 0; j < 4; ++j)
        for (int n = 0, r = 0; n < 3 * batch->RowCount(); ++n, r = (r + 37) % batch->RowCount()) {
            // With 100 rows the stride visits 0, 37, 74, 11 and so on, mixing jumps forward and
            // back. A row without a change must give the latest sample stored before it. The late
            // member is left out because its curve has no key for the earliest rows, so row and
            // key numbers would not match.
            const ReplayBatch::Sample* s = batch->At(r, int(j));
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(SameBits(ValuesOf(*s), members[j].curves.keys()[std::size_t(r)].value))
                << "member " << j << " row " << r;
        }
    // The swarm's fists: the curves through their placements at the rows.
    std::vector<SampleCurves<10>> swarmCurves(swarmTargets.size());
    // The reference comes from the batch's own reads at the row times. Between rows, playback must
    // then match curves drawn through the composed world placements, not an interpolated relative
    // placement put under an interpolated origin.
    for (int r = 0; r < swarmBatch->RowCount(); ++r)
        for (std::size_t i = 0; i < swarmTargets.size(); ++i)
            swarmCurves[i].Add(swarmBatch->RowTime(r),
                               ValuesOf(swarmBatch->Read(int(i), swarmBatch->RowTime(r))));

    auto check = [&](float t) {
        for (const Member& m : members) {
            SCOPED_TRACE("member moving every " + std::to_string(m.every) + " at " + std::to_string(t));
            // Before the late member's first sample the curve gives its first key, so its target
            // is expected to hold that placement already. Targets at the root have equal local and
            // world values, so one local read serves both kinds of member.
            EXPECT_TRUE(SameBits(LocalValuesOf(*m.target), m.curves.Evaluate(t)));
        }
        for (std::size_t i = 0; i < swarmTargets.size(); ++i) {
            SCOPED_TRACE("fist " + std::to_string(i) + " at " + std::to_string(t));
            EXPECT_TRUE(SameBits(LocalValuesOf(*swarmTargets[i]), swarmCurves[i].Evaluate(t)));
        }
    };
    Manager().PlayReplay(nullptr);
    // 80 steps of 0.02 play about 1.6 seconds, a steady forward run in small steps before the
    // jumps begin.
    for (int k = 0; k < 80; ++k) {
        Manager().Step(0, 0.02f);
        check(Manager().PlayTime());
    }
    // Back (a scrub to a time before the one shown), forward over many rows, back to the start,
    // then playing on from there each time.
    for (float to : {0.5f, 1.5f, 0.0f, 0.91f, 0.37f}) {
        SCOPED_TRACE("after a jump to " + std::to_string(to));
        // The pose is checked straight after SetCursor, with no step in between. SetPlayTime then
        // puts the playback time at the same place, so that the following steps continue from the
        // jump.
        Manager().SetCursor(to);
        check(to);
        Manager().SetPlayTime(to);
        for (int k = 0; k < 15; ++k) {
            // The furthest run starts at 1.5 and covers 15 * 0.02 = 0.3 seconds, so the recording
            // must reach about 1.8. If playback had ended, the remaining steps would no longer
            // test playing on.
            ASSERT_TRUE(Manager().isPlaying);
            Manager().Step(0, 0.02f);
            check(Manager().PlayTime());
        }
    }
}

}  // namespace
