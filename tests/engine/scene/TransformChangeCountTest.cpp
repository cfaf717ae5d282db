// Change counts of transforms: every change of a counted transform's local values or parent moves
// its count, reading does not, nothing else's changes do; the physics world's change notes are
// taken as before beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "math/Matrix4x4.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;

namespace {

// Every test starts from the same tree: `parent` over `object` over `child`, with `other` as a
// root of its own. The tree lets a test tell a transform's own change from one made above it,
// below it or elsewhere. Counting is off until a test calls CountChanges on a transform, so each
// test picks which of the four are counted.
class TransformChangeCount : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        // Taking empties the list of change notes. The result is dropped so that notes left from
        // before cannot turn up in the test that reads them.
        Transform::TakeNoted();
        parent = SceneObject::Create("Parent");
        object = SceneObject::Create("Object");
        object->transform().SetParent(&parent->transform(), false);
        child = SceneObject::Create("Child");
        child->transform().SetParent(&object->transform(), false);
        other = SceneObject::Create("Other");
    }
    void TearDown() override { Engine::Reset(); }

    // Reads by slot index, not through the transform. That is why a test can save the index and go
    // on reading the count after the object is gone.
    static uint32_t Count(const SceneObject* o) { return Transform::ChangeCount(o->transform().SlotIndex()); }

    // SetUp assigns these anew. Lambdas that use them must capture `this` or a reference, so that
    // they see the current objects and not pointers copied from a scene already reset.
    SceneObject *parent = nullptr, *object = nullptr, *child = nullptr, *other = nullptr;
};

TEST_F(TransformChangeCount, EveryChangeOfTheLocalValuesOrTheParentMovesTheCountReadingDoesNot) {
    // `act` gets the counted transform, and `moves` says whether its count must differ afterwards.
    // Cases that change another object ignore the argument.
    struct Case {
        const char* what;
        std::function<void(Transform&)> act;
        bool moves;
    };
    // Setters count without comparing: writing the position a transform already has still moves
    // the count. SetActive differs, as switching on an object that is already on counts nothing.
    const std::vector<Case> cases = {
        {"local position",
         [](Transform& t) {
             t.SetLocalPosition({1, 2, 3});
         },
         true},
        {"local rotation", [](Transform& t) { t.SetLocalRotation(Quaternion::Euler(0, 90, 0)); }, true},
        {"local scale",
         [](Transform& t) {
             t.SetLocalScale({2, 2, 2});
         },
         true},
        {"local euler angles",
         [](Transform& t) {
             t.SetLocalEulerAngles({10, 0, 0});
         },
         true},
        {"world position",
         [](Transform& t) {
             t.SetPosition({4, 5, 6});
         },
         true},
        {"world rotation", [](Transform& t) { t.SetRotation(Quaternion::Euler(0, 0, 45)); }, true},
        {"translate",
         [](Transform& t) {
             t.Translate({0, 1, 0});
         },
         true},
        {"rotate about its own axes",
         [](Transform& t) {
             t.Rotate({0, 15, 0});
         },
         true},
        {"look at",
         [](Transform& t) {
             t.LookAt({10, 0, 10});
         },
         true},
        {"the same value again", [](Transform& t) { t.SetLocalPosition(t.localPosition()); }, true},
        {"another parent", [this](Transform& t) { t.SetParent(&other->transform()); }, true},
        {"reading world values",
         [](Transform& t) {
             (void)t.position();
             (void)t.rotation();
             (void)t.lossyScale();
             (void)t.localToWorldMatrix();
         },
         false},
        {"its parent moving",
         [this](Transform&) {
             parent->transform().SetLocalPosition({0, 9, 0});
         },
         false},
        {"its child moving",
         [this](Transform&) {
             child->transform().SetLocalPosition({0, 9, 0});
         },
         false},
        {"switched off: its own flag counts too", [this](Transform&) { object->SetActive(false); }, true},
        {"switched on while on", [this](Transform&) { object->SetActive(true); }, false},
        {"its parent switched off", [this](Transform&) { parent->SetActive(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest runs the fixture once per test, not per case, so the scene is rebuilt by hand.
        // Without this, "switched on while on" would find the object switched off by the case
        // before it, and SetActive(true) would be a real change.
        TearDown();
        SetUp();
        // A slot keeps its count through an engine reset: only differences mean anything.
        const uint32_t uncounted = Count(object), otherBefore = Count(other);
        // A change made before CountChanges must leave the count alone, which shows that counting
        // is chosen per transform.
        object->transform().SetLocalPosition({0, 0, 7});
        EXPECT_EQ(Count(object), uncounted) << "changes before counting began are not counted";
        object->transform().CountChanges();
        const uint32_t before = Count(object);
        c.act(object->transform());
        // Tests for a difference, not a step of one, so the table does not fix how much a single
        // call adds.
        EXPECT_EQ(Count(object) != before, c.moves);
        EXPECT_EQ(Count(other), otherBefore) << "never counted";
    }
}

// Destroying `object` takes it off `parent`, which counts as a change of parent. `child` stays
// under `object`, so its own parent is the same and its count stands still.
TEST_F(TransformChangeCount, ADestroyedTreeMovesItsRootsCountAndAnotherTransformInTheSlotCountsOn) {
    object->transform().CountChanges();
    child->transform().CountChanges();
    // Saved while the object is alive, because the slot is still read after the frame that frees
    // it.
    const uint32_t slot = object->transform().SlotIndex();
    const uint32_t root = Count(object), below = Count(child);
    DestroyImmediate(object);
    EXPECT_NE(Transform::ChangeCount(slot), root) << "taken off its parent";
    // `child` can still be asked for its slot here: DestroyImmediate leaves the tree's memory in
    // place until the next frame.
    EXPECT_EQ(Transform::ChangeCount(child->transform().SlotIndex()), below)
        << "only the root's parent changed";
    Engine::Frame(0.02);  // frees the tree
    // Read after the frame, so that anything freeing the tree might add is already included and
    // the later `left + 1` is exact.
    const uint32_t left = Transform::ChangeCount(slot);
    // The transform that takes the slot next counts on: the count never goes back to what a
    // reader of the old one saw.
    bool taken = false;
    // Which free slot a new transform gets is not assumed, so objects are created until one lands
    // in the old slot. The limit of 100 ends the loop if the slot is not handed out again.
    for (int i = 0; i < 100 && !taken; ++i) {
        SceneObject* o = SceneObject::Create("New " + std::to_string(i));
        taken = o->transform().SlotIndex() == slot;
        o->transform().CountChanges();
        o->transform().SetLocalPosition({1, 0, 0});
        if (taken) {
            // Exactly one more: creating the object and calling CountChanges add nothing, and the
            // single SetLocalPosition adds one.
            EXPECT_EQ(Transform::ChangeCount(slot), left + 1);
        }
    }
    ASSERT_TRUE(taken) << "the slot was handed on to a transform";
}

// Watch and CountChanges are separate switches. `object` has both and `child` is only counted, so
// `child` must be missing from the notes although its count moves. Two changes of `object` give
// one note but two counts.
TEST_F(TransformChangeCount, ThePhysicsNotesAreTakenAsBeforeBesideTheCounts) {
    object->transform().Watch();
    object->transform().CountChanges();
    child->transform().CountChanges();
    const uint32_t objectBefore = Count(object), childBefore = Count(child);
    object->transform().SetLocalPosition({1, 0, 0});
    object->transform().SetLocalScale({2, 1, 1});
    child->transform().SetLocalPosition({0, 1, 0});
    const std::vector<Transform*> noted = Transform::TakeNoted();
    ASSERT_EQ(noted.size(), 1u) << "the watched one, once";
    EXPECT_EQ(noted[0], &object->transform());
    // The first take emptied the list, so a second one with no change in between finds nothing.
    EXPECT_TRUE(Transform::TakeNoted().empty());
    EXPECT_EQ(Count(object) - objectBefore, 2u);
    EXPECT_EQ(Count(child) - childBefore, 1u);
}

// ---- change readers --------------------------------------------------------------------------

/// The slots a reader takes now, sorted, duplicates kept.
std::vector<uint32_t> Taken(Transform::ChangeReader& reader, bool* kept = nullptr) {
    std::vector<uint32_t> slots{99};  // whatever was there goes
    const bool k = reader.Take(slots);
    if (kept) *kept = k;
    // The order in which Take lists slots is left open. Sorting makes the result comparable, and a
    // slot listed twice would still fail against the expected vector.
    std::sort(slots.begin(), slots.end());
    return slots;
}

// One reader runs through all the cases with no reset between them. Each take must therefore use
// up its case's moves, or they would show in the next one. State carries over too: `child` is
// still switched off when it is reparented, and is listed all the same.
TEST_F(TransformChangeCount, AReaderTakesEachCountedSlotThatMovedOnceWhateverMovedIt) {
    for (SceneObject* o : {parent, object, child}) o->transform().CountChanges();
    other->transform().SetLocalPosition({0, 0, 1});  // moved before: not what a new reader sees
    object->transform().SetLocalPosition({0, 0, 1});
    Transform::ChangeReader reader;
    EXPECT_TRUE(Taken(reader).empty()) << "nothing since it began";

    struct Case {
        const char* what;
        std::function<void()> act;
        // The objects whose slots must come out, in any order; the loop sorts the slots before
        // comparing.
        std::vector<SceneObject*> listed;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, {}},
        {"one move",
         [&] {
             object->transform().SetLocalPosition({1, 0, 0});
         },
         {object}},
        {"moved twice, turned and grown",
         [&] {
             object->transform().SetLocalPosition({2, 0, 0});
             object->transform().SetLocalPosition({3, 0, 0});
             object->transform().SetLocalRotation(Quaternion::Euler(0, 10, 0));
             object->transform().SetLocalScale({2, 2, 2});
         },
         {object}},
        {"a parent moving lists only the parent",
         [&] {
             parent->transform().SetPosition({0, 1, 0});
         },
         {parent}},
        {"switched off", [&] { child->SetActive(false); }, {child}},
        {"switched on while on: no move", [&] { object->SetActive(true); }, {}},
        {"reparented", [&] { child->transform().SetParent(&parent->transform()); }, {child}},
        {"an uncounted one",
         [&] {
             other->transform().SetLocalPosition({5, 5, 5});
         },
         {}},
        {"three at once",
         [&] {
             child->transform().SetLocalPosition({0, 0, 4});
             parent->transform().SetLocalPosition({0, 0, 4});
             object->transform().SetLocalPosition({0, 0, 4});
             // A second move of `child` after the other two have moved: its slot must still be
             // listed once.
             child->transform().SetLocalPosition({0, 0, 5});
         },
         {parent, object, child}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.act();
        std::vector<uint32_t> want;
        for (SceneObject* s : k.listed) want.push_back(s->transform().SlotIndex());
        std::sort(want.begin(), want.end());
        bool kept = false;
        // `kept` starts false, so the check below passes only if Take really reported that the
        // reader had kept track.
        EXPECT_EQ(Taken(reader, &kept), want);
        EXPECT_TRUE(kept);
    }
}

// Taking marks a position for one reader and removes nothing for the others. `second` still gets
// the child's move after `first` has taken it, while `first` gets only the later move of `object`.
TEST_F(TransformChangeCount, EveryReaderSeesEveryMoveWhoeverTookFirst) {
    object->transform().CountChanges();
    child->transform().CountChanges();
    // Slot numbers follow no assumed order, hence the min and max when building the sorted lists
    // expected below.
    const uint32_t o = object->transform().SlotIndex(), c = child->transform().SlotIndex();
    Transform::ChangeReader first;
    object->transform().SetLocalPosition({1, 0, 0});
    Transform::ChangeReader second;  // begins after that move
    child->transform().SetLocalPosition({1, 0, 0});
    EXPECT_EQ(Taken(first), (std::vector<uint32_t>{std::min(o, c), std::max(o, c)}));
    object->transform().SetLocalPosition({2, 0, 0});  // listed anew: `first` has taken the list
    EXPECT_EQ(Taken(second), (std::vector<uint32_t>{std::min(o, c), std::max(o, c)}))
        << "the moves after it began";
    EXPECT_EQ(Taken(first), std::vector<uint32_t>{o});
    EXPECT_TRUE(Taken(first).empty());
    EXPECT_TRUE(Taken(second).empty());
    {
        Transform::ChangeReader gone;
        object->transform().SetLocalPosition({3, 0, 0});
    }  // a reader that ends takes nothing more, and holds nothing back for the others
    EXPECT_EQ(Taken(first), std::vector<uint32_t>{o});
    EXPECT_EQ(Taken(second), std::vector<uint32_t>{o});
}

// The slot has two reasons to be listed, the move and being taken off its parent, yet it appears
// once. The counted child is not listed, and freeing the tree in the next frame adds no entry.
TEST_F(TransformChangeCount, ADestroyedTreeListsItsRootAndTheSlotOnceTakenByAnotherTransform) {
    object->transform().CountChanges();
    child->transform().CountChanges();
    const uint32_t slot = object->transform().SlotIndex();
    Transform::ChangeReader reader;
    object->transform().SetLocalPosition({1, 0, 0});  // moved, then destroyed before anyone looked
    DestroyImmediate(object);
    EXPECT_EQ(Taken(reader), std::vector<uint32_t>{slot});
    Engine::Frame(0.02);
    EXPECT_TRUE(Taken(reader).empty());
}

TEST_F(TransformChangeCount, AReaderThatLetsTheListPileUpWhileAnotherTakesLosesTrackAndGoesOn) {
    object->transform().CountChanges();
    const uint32_t o = object->transform().SlotIndex();
    // Both readers begin before the first move, so they differ only in how often they take.
    Transform::ChangeReader lagging, taking;
    bool kept = true;
    int rounds = 0;
    // One entry a round for the lagging reader; far more rounds than counted slots.
    for (; rounds < 20000; ++rounds) {
        object->transform().SetLocalPosition({float(rounds), 0, 0});
        // Because the list is taken in each round, the next move has to be entered again. That is
        // what makes the list grow for `lagging`.
        EXPECT_EQ(Taken(taking, &kept), std::vector<uint32_t>{o});
        if (!kept) break;
    }
    EXPECT_TRUE(kept) << "the one that takes keeps track";
    // A reader that fell too far behind gets false and an empty list, not a partial one. Its
    // caller must then treat any counted slot as possibly moved.
    const std::vector<uint32_t> seen = Taken(lagging, &kept);
    EXPECT_FALSE(kept) << "after " << rounds << " rounds";
    EXPECT_TRUE(seen.empty());
    object->transform().SetLocalPosition({-1, 0, 0});
    EXPECT_EQ(Taken(lagging, &kept), std::vector<uint32_t>{o});
    EXPECT_TRUE(kept) << "it goes on from where it lost track";
    // `taking` last took in the loop, so the one move since then is all it finds.
    EXPECT_EQ(Taken(taking, &kept), std::vector<uint32_t>{o});
    EXPECT_TRUE(kept);
}

}  // namespace
