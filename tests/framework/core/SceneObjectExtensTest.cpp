/*
 * Tests the helpers that return a component and add it only when it is missing, called on an
 * object or its transform, directly or through a child path. Each test starts with the chain
 * root/A/B, and a static Awake counter reveals extra additions that the returned pointer alone
 * would not show.
 */
#include <gtest/gtest.h>

#include "core/SceneObjectExtens.h"
#include "scene/Engine.h"

using namespace platform;

namespace {

struct Counted : Behaviour {
    // Shared by all instances and untouched by an engine reset, so SetUp clears it by hand.
    static inline int awakeCount = 0;
    void Awake() override { ++awakeCount; }
};

struct Other : Component {};

class SceneObjectExtensTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Counted::awakeCount = 0;
        root = SceneObject::Create("root");
        SceneObject* a = SceneObject::Create("A");
        a->transform().SetParent(&root->transform());
        b = SceneObject::Create("B");
        b->transform().SetParent(&a->transform());
    }
    void TearDown() override { Engine::Reset(); }

    SceneObject* root = nullptr;
    SceneObject* b = nullptr;  // root/A/B
};

TEST_F(SceneObjectExtensTest, GetOrAddTwiceAddsOneComponent) {
    Counted* first = SceneObjectExtens::GetOrAdd<Counted>(*root);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SceneObjectExtens::GetOrAdd<Counted>(*root), first);
    EXPECT_EQ(SceneObjectExtens::GetOrAdd<Counted>(root->transform()), first);
    EXPECT_EQ(SceneObjectExtended::GetOrCom<Counted>(*root), first);
    EXPECT_EQ(SceneObjectExtended::GetOrCom<Counted>(root->transform()), first);
    EXPECT_EQ(root->GetComponents<Counted>().size(), 1u);
    // Five calls but one Awake: both helper classes found the component that the first call added.
    EXPECT_EQ(Counted::awakeCount, 1);
    EXPECT_EQ(&first->gameObject(), root);
}

TEST_F(SceneObjectExtensTest, ReturnsAnExistingComponentWithoutAdding) {
    Other* existing = b->AddComponent<Other>();
    EXPECT_EQ(SceneObjectExtens::GetOrAdd<Other>(*b), existing);
    EXPECT_EQ(SceneObjectExtended::GetOrCom<Other>(*b), existing);
    EXPECT_EQ(b->GetComponents<Other>().size(), 1u);
}

TEST_F(SceneObjectExtensTest, ADestroyedComponentCountsAsMissing) {
    Counted* old = root->AddComponent<Counted>();
    Ref<Counted> oldRef(old);
    DestroyImmediate(old);
    ASSERT_FALSE(oldRef);
    // The destroyed component must not be handed back; a new one takes its place and is the only
    // one listed.
    Counted* fresh = SceneObjectExtens::GetOrAdd<Counted>(*root);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(Ref<Counted>(fresh));
    EXPECT_EQ(root->GetComponents<Counted>().size(), 1u);
}

TEST_F(SceneObjectExtensTest, PathFindsTheDescendant) {
    Counted* viaGo = SceneObjectExtens::GetOrAdd<Counted>(*root, "A/B");
    ASSERT_NE(viaGo, nullptr);
    EXPECT_EQ(&viaGo->gameObject(), b);
    EXPECT_EQ(SceneObjectExtens::GetOrAdd<Counted>(root->transform(), "A/B"), viaGo);
    EXPECT_EQ(root->GetComponent<Counted>(), nullptr)
        << "the component goes on the descendant, not the start";
    EXPECT_EQ(b->GetComponents<Counted>().size(), 1u);
}

TEST_F(SceneObjectExtensTest, MissingPathReturnsNullAndAddsNothing) {
    // "B" exists, but only below A, so a path is followed level by level from the start and not
    // searched for in the whole tree. "A/B/C" fails at its last step, after two valid ones.
    for (const char* path : {"Nope", "A/Nope", "B", "A/B/C"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SceneObjectExtens::GetOrAdd<Counted>(*root, path), nullptr);
        EXPECT_EQ(SceneObjectExtens::GetOrAdd<Counted>(root->transform(), path), nullptr);
    }
    EXPECT_EQ(Counted::awakeCount, 0);
    // Looks through the whole tree, so a component left on A or B by a half-followed path would
    // show up too.
    EXPECT_TRUE(root->GetComponentsInChildren<Counted>(true).empty());
}

}  // namespace
