/*
 * Checks how ObjectPool keeps idle copies in a static cache with one queue per path. Put takes a
 * copy from the front and creates more from the template when it finds none alive; Push
 * deactivates an object, parents it to the pool and appends it to the queue. Both need a pool in
 * the scene, so the tests set one up first, except the one that checks the exception. The tests
 * read the cache directly to compare queue lengths before and after a call.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "assets/Template.h"
#include "base/Log.h"
#include "framework/resources/ContentFixture.h"
#include "resources/ObjectPool.h"
#include "resources/ResourcesComponents.h"
#include "scene/Engine.h"
#include "scene/Scene.h"

using namespace platform;

namespace {

class ObjectPoolTest : public resourcestest::ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        RegisterResourcesComponents();
        // The template sits away from the origin, so a test can see that Put places its copy at
        // (0, 0, 0).
        Write("Prefabs/Cube.json", R"({"name": "Cube", "position": [3, 4, 5]})");
    }
    /// A pool placed in the scene; its settings are in place before it wakes, as in a scene file.
    static ObjectPool* MakePool(int minCreate = 5, int maxObj = 150, std::vector<ObjInfo> info = {}) {
        SceneObject* go = SceneObject::Create("Pool");
        go->SetActive(false);
        auto* pool = go->AddComponent<ObjectPool>();
        pool->MinCreateNum = minCreate;
        pool->MaxObjNum = maxObj;
        pool->objInfo = std::move(info);
        // Waking builds the start-up copies listed in objInfo, so a list assigned after this line
        // would come too late.
        go->SetActive(true);
        return pool;
    }
    static std::size_t Idle(const std::string& path) {
        // find is used because operator[] would add a queue for an unknown path, and some tests
        // check that a path has none. A path without a queue and an empty queue both count as 0.
        auto it = ObjectPool::cache.find(path);
        return it == ObjectPool::cache.end() ? 0 : it->second.size();
    }
};

TEST_F(ObjectPoolTest, FirstPutCreatesMinCreateNumAndHandsOutTheFirst) {
    LogCapture log;
    ObjectPool* pool = MakePool();
    SceneObject* a = ObjectPool::Put("Prefabs/Cube");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->transform().parent(), &pool->transform());
    EXPECT_EQ(a->transform().position(), (Vector3{0, 0, 0}));
    // Five copies are made and one is handed out, which leaves four. The one in use stays a child
    // of the pool, so the child count is still five.
    EXPECT_EQ(Idle("Prefabs/Cube"), 4u);
    EXPECT_EQ(pool->transform().childCount(), 5);
    for (const auto& idle : ObjectPool::cache.at("Prefabs/Cube")) EXPECT_FALSE(idle->activeSelf());
    SceneObject* b = ObjectPool::Put("Prefabs/Cube");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The second Put is served from the queue and creates nothing, so 4 drops to 3.
    EXPECT_EQ(Idle("Prefabs/Cube"), 3u);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(ObjectPoolTest, PutOfAMissingTemplateLogsOnceAndReturnsNull) {
    MakePool();
    LogCapture log;
    EXPECT_EQ(ObjectPool::Put("Prefabs/Nope"), nullptr);
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源不存在：Prefabs/Nope"));
    // A path whose template is missing must not leave an empty queue behind.
    EXPECT_EQ(ObjectPool::cache.count("Prefabs/Nope"), 0u);
}

TEST_F(ObjectPoolTest, PushAppendsBelowMaxObjNumAndDestroysAtIt) {
    // The two values lie on either side of the default limit: with 149 idle one more object fits,
    // with 150 it does not.
    for (int already : {149, 150}) {
        Engine::Reset();
        RegisterResourcesComponents();
        MakePool();
        for (int i = 0; i < already; ++i) ObjectPool::Push("Fill", SceneObject::Create("f"));
        ASSERT_EQ(Idle("Fill"), std::size_t(already));
        Ref<SceneObject> extra(SceneObject::Create("extra"));
        ObjectPool::Push("Fill", extra.Get());
        // A frame runs first so that a deferred destruction has taken effect before the Ref is
        // read.
        Engine::Frame(1.0 / 60);
        if (already < 150) {
            EXPECT_TRUE(extra) << already;
            EXPECT_EQ(Idle("Fill"), 150u);
            EXPECT_TRUE(ObjectPool::cache.at("Fill").back() == extra);
        } else {
            EXPECT_FALSE(extra) << "a full queue refuses and destroys";
            EXPECT_EQ(Idle("Fill"), 150u);
        }
    }
}

TEST_F(ObjectPoolTest, PushPlacesTheObjectIdleUnderThePool) {
    ObjectPool* pool = MakePool();
    // With the pool off the origin, local and world positions differ: a local zero puts the object
    // at (1, 1, 1), not at its old (7, 8, 9).
    pool->transform().SetPosition(Vector3{1, 1, 1});
    LogCapture log;
    SceneObject* obj = SceneObject::Create("loose");
    obj->transform().SetPosition(Vector3{7, 8, 9});
    ObjectPool::Push("Never/Seen", obj);
    EXPECT_FALSE(obj->activeSelf());
    EXPECT_EQ(obj->transform().parent(), &pool->transform());
    EXPECT_EQ(obj->transform().localPosition(), (Vector3{0, 0, 0}));
    EXPECT_EQ(Idle("Never/Seen"), 1u);
    EXPECT_EQ(log.Entries().size(), 0u) << "pushing under a new path loads no template";

    ObjectPool::Push("Never/Seen", obj);
    EXPECT_EQ(Idle("Never/Seen"), 1u) << "an object already idle is not queued twice";
    ObjectPool::Push("Never/Seen", nullptr);
    EXPECT_EQ(Idle("Never/Seen"), 1u);
    // The queue holds a live object, so Put returns it and needs no template for this path.
    EXPECT_EQ(ObjectPool::Put("Never/Seen"), obj);
    EXPECT_TRUE(obj->activeSelf());
}

TEST_F(ObjectPoolTest, CopiesDestroyedWhileIdleAreSkipped) {
    MakePool();
    ASSERT_NE(ObjectPool::Put("Prefabs/Cube"), nullptr);
    auto& queue = ObjectPool::cache.at("Prefabs/Cube");
    // The Ref is copied while the queue is intact, because the next Put removes entries from the
    // front.
    Ref<SceneObject> second = queue[1];
    DestroyImmediate(queue.front().Get());
    LogCapture log;
    EXPECT_TRUE(ObjectPool::Put("Prefabs/Cube") == second);
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Info, "对象已被销毁"));
    // Of four idle copies the dead one was dropped and the second handed out, which leaves two.
    EXPECT_EQ(Idle("Prefabs/Cube"), 2u);

    for (auto& idle : ObjectPool::cache.at("Prefabs/Cube")) DestroyImmediate(idle.Get());
    log.Clear();
    SceneObject* fresh = ObjectPool::Put("Prefabs/Cube");
    ASSERT_NE(fresh, nullptr) << "the caller still gets a live object";
    EXPECT_TRUE(fresh->activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Info), 2u);
    // Both dead copies were dropped with one log line each; the refill then made five and handed
    // out one.
    EXPECT_EQ(Idle("Prefabs/Cube"), 4u);
}

TEST_F(ObjectPoolTest, RefillThatAddsNothingEndsThePut) {
    {
        MakePool();
        LogCapture log;
        SceneObject* obj = SceneObject::Create("pushed");
        // Push opens a queue even for a path without a template, so the first Put succeeds and
        // only the second one has to refill.
        ObjectPool::Push("Prefabs/Gone", obj);
        EXPECT_EQ(ObjectPool::Put("Prefabs/Gone"), obj);
        EXPECT_EQ(ObjectPool::Put("Prefabs/Gone"), nullptr) << "empty queue, no template";
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);

        ObjectPool::Push("Prefabs/Gone", SceneObject::Create("doomed"));
        // The queue now has an entry, but a dead one, so Put has to go through the skip before the
        // refill fails.
        DestroyImmediate(ObjectPool::cache.at("Prefabs/Gone").front().Get());
        log.Clear();
        EXPECT_EQ(ObjectPool::Put("Prefabs/Gone"), nullptr) << "only a dead copy, no template";
        EXPECT_TRUE(log.Has(LogLevel::Info, "对象已被销毁"));
        EXPECT_TRUE(log.Has(LogLevel::Error, "资源不存在：Prefabs/Gone"));
    }
    Engine::Reset();
    RegisterResourcesComponents();
    MakePool(0);
    EXPECT_EQ(ObjectPool::Put("Prefabs/Cube"), nullptr) << "MinCreateNum 0 creates nothing";
    EXPECT_EQ(Idle("Prefabs/Cube"), 0u);
    // The template exists, so the path gets a queue although it stays empty; a missing template
    // leaves none.
    EXPECT_EQ(ObjectPool::cache.count("Prefabs/Cube"), 1u);
}

TEST_F(ObjectPoolTest, StartUpCopiesIgnoreMaxObjNumAndSurviveSceneLoads) {
    SceneRegistry::Register("Other", [](Scene&) {});
    LogCapture log;
    // Three copies are asked for with a limit of 2, and the unknown second path is logged without
    // stopping the pool from waking.
    ObjectPool* pool = MakePool(5, 2, {ObjInfo{"Prefabs/Cube", 3}, ObjInfo{"Prefabs/Nope", 2}});
    EXPECT_EQ(Idle("Prefabs/Cube"), 3u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源不存在：Prefabs/Nope"));
    EXPECT_EQ(ObjectPool::cache.count("Prefabs/Nope"), 0u);
    Ref<ObjectPool> ref(pool);
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Other"));
    ASSERT_TRUE(ref);
    EXPECT_TRUE(ObjectPool::Ins() == ref);
    SceneObject* a = ObjectPool::Put("Prefabs/Cube");
    ASSERT_NE(a, nullptr);
    // The three start-up copies outlived the scene load, so this Put takes one of them and creates
    // nothing.
    EXPECT_EQ(Idle("Prefabs/Cube"), 2u);
}

TEST_F(ObjectPoolTest, PoolSettingsComeFromSceneData) {
    nlohmann::json def = {{"name", "Pool"},
                          {"components",
                           {{{"type", "ObjectPool"},
                             {"fields",
                              {{"MinCreateNum", 2},
                               {"MaxObjNum", 9},
                               {"objInfo", {{{"PrefabsPath", "Prefabs/Cube"}, {"Number", 4}}}}}}}}}};
    LogCapture log;
    SceneObject* tpl = Template::Build(def, "pool-test");
    ASSERT_NE(tpl, nullptr);
    SceneObject* live = Instantiate(*tpl);
    // The template has served its purpose once cloned, and the checks below concern the clone's
    // pool alone.
    Engine::DeleteSilently(*tpl);
    auto* pool = live->GetComponent<ObjectPool>();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(pool->MinCreateNum, 2);
    EXPECT_EQ(pool->MaxObjNum, 9);
    // The four copies come from Number in objInfo; MinCreateNum is 2 here and does not affect
    // start-up copies.
    EXPECT_EQ(Idle("Prefabs/Cube"), 4u);
}

TEST_F(ObjectPoolTest, PutAndPushNeedAPool) {
    // No pool was made, so both calls throw instead of returning null or dropping the object.
    EXPECT_THROW(ObjectPool::Put("Prefabs/Cube"), MissingReferenceError);
    EXPECT_THROW(ObjectPool::Push("Prefabs/Cube", SceneObject::Create("x")), MissingReferenceError);
}

}  // namespace
