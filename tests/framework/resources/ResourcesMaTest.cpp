/*
 * Checks ResourcesMa, which loads templates, components and assets by path in the mode that the
 * static loadType selects. The Resource mode reads the content files that SetUp writes, while
 * TestAB works from paths that an earlier LoadAB call has recorded. Those records are shared
 * static tables: memoryABNameDic leads from a bundle to its paths, globalPathABDic from a path to
 * its bundle, and allObjectDic from a path to its loaded object. Results come back as a return
 * value, through a callback, or both. A test that switches loadType leaves it switched, so its
 * later steps run in the new mode.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/Log.h"
#include "framework/resources/ContentFixture.h"
#include "render/ParticleSystem.h"
#include "resources/ResourcesComponents.h"
#include "resources/ResourcesMa.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "sound/AudioClip.h"

using namespace platform;

namespace {

/// Reaches the manager's private steps.
struct ResourcesMaAccess : ResourcesMa {
    using ResourcesMa::ResourceLoadAsync;
};

// The template sits off the origin so that a clone moved to (0, 0, 0) can be told from it.
const char* kFist = R"({"name": "Fist", "tag": "Fist", "position": [5, 5, 5]})";
// This one is loaded through its component, and such a clone keeps the position (1, 2, 3).
const char* kEffect = R"({"name": "FX_add", "position": [1, 2, 3],
  "components": [{"type": "ParticleSystem", "fields": {"duration": 2}}]})";
// The two 2 x 2 sprites fill opposite corners of the 4 x 4 image that TestPng makes by default.
const char* kSidecar = R"({"sprites": [{"name": "Skin_Blue", "rect": [0, 0, 2, 2]},
                                       {"name": "Skin_Red", "rect": [2, 2, 2, 2]}]})";

class ResourcesMaTest : public resourcestest::ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        RegisterResourcesComponents();
        Write("Prefabs/Fist.json", kFist);
        Write("Prefabs/Effects/FX_add.json", kEffect);
        Write("Audio/click.wav", resourcestest::TestWav());
        Write(".hidden.txt", "whole");
        // This is the file that the path Data.v2/notes leads to once it is cut at its dot.
        Write("Data.txt", "cut here");
        Write("Sheets/skin.png", resourcestest::TestPng());
        // The sidecar shares the sheet's base name and supplies the sprite names that LoadSprite
        // is asked for.
        Write("Sheets/skin.json", kSidecar);
    }
    /// Live root objects of the active scene.
    static std::size_t Roots() { return SceneRegistry::ActiveScene().GetRootGameObjects().size(); }
    /// A bundle file in the content folder holding the given assets; returns its file path.
    std::string Bundle(const std::string& file, const std::string& name,
                       const std::vector<AssetBundleEntry>& e) {
        std::string path = (dir / file).string();
        std::string error;
        // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(AssetBundle::WriteFile(path, name, e, &error)) << error;
        return path;
    }
};

// ---- Resource mode -------------------------------------------------------------------------------

TEST_F(ResourcesMaTest, ResourcePathsDropTheirExtension) {
    LogCapture log;
    EXPECT_NE(ResourcesMa::Load<SceneObject>("Prefabs/Fist"), nullptr);
    AudioClip* clip = ResourcesMa::Load<AudioClip>("Audio/click.wav");
    ASSERT_NE(clip, nullptr);
    // Audio/click.wav is cut to Audio/click, so both spellings must give the same shared clip.
    EXPECT_EQ(clip, ResourcesMa::Load<AudioClip>("Audio/click"));
    // The dot at index 0 is not a cutting point, since a cut there would leave no path at all.
    TextAsset* hidden = ResourcesMa::Load<TextAsset>(".hidden");
    ASSERT_NE(hidden, nullptr) << "a path whose only dot is its first character is used whole";
    EXPECT_EQ(hidden->text, "whole");
    // The dot at index 4 ends the path, so only Data is looked up and the folder and file name
    // after it are lost.
    TextAsset* cut = ResourcesMa::Load<TextAsset>("Data.v2/notes");
    ASSERT_NE(cut, nullptr) << "a dot in a folder name cuts the path there";
    EXPECT_EQ(cut->text, "cut here");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    EXPECT_EQ(ResourcesMa::Load<SceneObject>("Levels.old/Enemy_1"), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Levels Resource")) << "the message shows the cut path";
}

TEST_F(ResourcesMaTest, MissingPathLogsCallsBackWithNullAndClonesNothing) {
    LogCapture log;
    // The count is taken before the load, because a stray clone would show up as one more root
    // object.
    const std::size_t roots = Roots();
    std::vector<SceneObject*> got;
    SceneObject* r =
        ResourcesMa::Load<SceneObject>("Prefabs/Nope", true, [&](SceneObject* o) { got.push_back(o); });
    EXPECT_EQ(r, nullptr);
    // The callback runs exactly once with null, so a caller that relies on it alone still learns
    // of the failure.
    EXPECT_EQ(got, std::vector<SceneObject*>{nullptr});
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Prefabs/Nope Resource"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(Roots(), roots);

    EXPECT_EQ(ResourcesMa::Load<AudioClip>("Prefabs/Fist"), nullptr) << "wrong class counts as not found";
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Prefabs/Fist Resource"));
}

TEST_F(ResourcesMaTest, InstantiatedTemplateIsALiveCloneAtTheOrigin) {
    SceneObject* tpl = ResourcesMa::Load<SceneObject>("Prefabs/Fist");
    ASSERT_NE(tpl, nullptr);
    SceneObject* seen = nullptr;
    SceneObject* clone =
        ResourcesMa::Load<SceneObject>("Prefabs/Fist", true, [&](SceneObject* o) { seen = o; });
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, tpl);
    EXPECT_EQ(seen, clone) << "the callback gets the value Load returns";
    EXPECT_FALSE(clone->IsTemplate());
    EXPECT_TRUE(clone->activeInHierarchy());
    EXPECT_EQ(clone->tag(), "Fist");
    EXPECT_EQ(clone->transform().position(), (Vector3{0, 0, 0}));
    // Only the clone is moved. The template is shared by later loads, so it must keep its own
    // position.
    EXPECT_EQ(tpl->transform().position(), (Vector3{5, 5, 5}));

    // Whether a clone is made depends on the object that was loaded and not on the type asked for,
    // so the result has to be cast to see what it is.
    Object* untyped = ResourcesMa::Load<Object>("Prefabs/Fist", true);
    auto* untypedClone = dynamic_cast<SceneObject*>(untyped);
    ASSERT_NE(untypedClone, nullptr);
    EXPECT_NE(untypedClone, tpl) << "an untyped load of a template is cloned too";
    EXPECT_FALSE(untypedClone->IsTemplate());
}

TEST_F(ResourcesMaTest, ComponentLoadsGiveTheRootComponentAndItsCloneKeepsPlacement) {
    ParticleSystem* tpl = ResourcesMa::Load<ParticleSystem>("Prefabs/Effects/FX_add");
    ASSERT_NE(tpl, nullptr);
    // Without the clone flag the component belongs to the shared template, so changing it would
    // affect later loads.
    EXPECT_TRUE(tpl->gameObject().IsTemplate());
    ParticleSystem* fx = ResourcesMa::Load<ParticleSystem>("Prefabs/Effects/FX_add", true);
    ASSERT_NE(fx, nullptr);
    EXPECT_NE(fx, tpl);
    EXPECT_FALSE(fx->gameObject().IsTemplate());
    EXPECT_FLOAT_EQ(fx->duration(), 2.0f);
    // Cloning through a component leaves the placement alone, whereas a SceneObject load moves its
    // clone to the origin.
    EXPECT_EQ(fx->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(ResourcesMa::Load<ParticleSystem>("Prefabs/Fist"), nullptr) << "no such component on the root";
}

TEST_F(ResourcesMaTest, AssetsAreSharedEvenWhenAClonesIsAskedFor) {
    AudioClip* a = ResourcesMa::Load<AudioClip>("Audio/click", true);
    EXPECT_NE(a, nullptr);
    // The flag has no effect on an AudioClip: both calls return the same pointer, so callers must
    // not treat the clip as their own copy.
    EXPECT_EQ(a, ResourcesMa::Load<AudioClip>("Audio/click"));
}

TEST_F(ResourcesMaTest, DataAssetsReadAsText) {
    const std::string config = R"({"clips": [{"name": "click", "volume": 0.5}]})";
    // Both files are called AudioConfig but differ in folder and extension, so each has to be
    // found by its full path, and the JSON must come back as unparsed text.
    Write("Tessel/AudioConfig.json", config);
    Write("AudioConfig.txt", "plain");
    LogCapture log;
    TextAsset* a = ResourcesMa::Load<TextAsset>("Tessel/AudioConfig");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, config);
    TextAsset* b = ResourcesMa::Load<TextAsset>("AudioConfig");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, "plain");
    // Each stray line becomes a failure of its own that shows the text, which tells more than a
    // wrong count.
    for (const auto& e : log.Entries()) ADD_FAILURE() << "unexpected log line: " << e.text;
}

// ---- other modes -----------------------------------------------------------------------------------

TEST_F(ResourcesMaTest, EditorAbAndUnnamedModes) {
    LogCapture log;
    int calls = 0;
    ResourcesMa::loadType = ELoadType::Editor;
    // Fist exists in the content folder, yet the Editor mode does not find it. The callback still
    // runs once.
    EXPECT_EQ(ResourcesMa::Load<SceneObject>("Prefabs/Fist", [&](SceneObject*) { ++calls; }), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Prefabs/Fist Editor"));
    EXPECT_EQ(calls, 1);

    ResourcesMa::loadType = ELoadType::AB;
    // A try block replaces EXPECT_THROW because the message is compared as well as the type.
    try {
        ResourcesMa::Load<SceneObject>("Prefabs/Fist", [&](SceneObject*) { ++calls; });
        ADD_FAILURE() << "the AB mode must throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "没有实现AB包加载方式");
    }
    EXPECT_EQ(calls, 1) << "no callback when Load throws";

    log.Clear();
    ResourcesMa::loadType = static_cast<ELoadType>(7);
    EXPECT_EQ(ResourcesMa::Load<SceneObject>("Prefabs/Fist.json"), nullptr);
    // One entry reports the mode by its number and the other reports the path as not found.
    EXPECT_EQ(log.Entries().size(), 2u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "7"));
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Prefabs/Fist.json 7"))
        << "no cut outside the Resource mode";
    // The mode is still 7 here, and GetPath returns the path as it was given.
    EXPECT_EQ(ResourcesMa::GetPath("a/b"), "a/b");
}

// ---- TestAB mode and the bundle cache -----------------------------------------------------------

TEST_F(ResourcesMaTest, TestAbFindsLowerCasePathsInAnyCase) {
    LogCapture log;
    const std::string ab =
        Bundle("game.bundle", "game", {{"prefabs/fist", ".json", kFist}, {"Config/Levels", ".txt", "L"}});
    // This call opens the bundle and records it under its file path; the next one finds that
    // record and only adds an asset to it.
    Object* fist = ResourcesMa::LoadAB(ab, "prefabs/fist");
    ASSERT_NE(fist, nullptr);
    Object* levels = ResourcesMa::LoadAB(ab, "Config/Levels");
    ASSERT_NE(levels, nullptr) << "a second asset of a recorded bundle loads too";
    // pathList keeps the order of loading and the spelling the caller used, which matters for the
    // lookup below.
    EXPECT_EQ(ResourcesMa::memoryABNameDic.at(ab).pathList,
              (std::vector<std::string>{"prefabs/fist", "Config/Levels"}));
    EXPECT_EQ(ResourcesMa::globalPathABDic.at("prefabs/fist"), ab);

    ResourcesMa::loadType = ELoadType::TestAB;
    // The requested path is lowered before the lookup, so Prefabs/FIST matches the key
    // prefabs/fist. Config/Levels is sought as config/levels, while its key kept the capitals.
    // Without the clone flag the recorded template itself comes back.
    EXPECT_EQ(ResourcesMa::Load<SceneObject>("Prefabs/FIST"), fist);
    int calls = 0;
    EXPECT_EQ(ResourcesMa::Load<TextAsset>("Config/Levels", [&](TextAsset*) { ++calls; }), nullptr)
        << "a path registered with capitals is never found";
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Config/Levels TestAB"));
    SceneObject* clone = ResourcesMa::Load<SceneObject>("prefabs/fist", true);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, fist);
    EXPECT_FALSE(clone->IsTemplate());
}

TEST_F(ResourcesMaTest, DeleteMemoryAbReleasesAndTheBundleCanBeReadAgain) {
    const std::string ab = Bundle("game.bundle", "game", {{"a", ".txt", "A"}, {"b", ".txt", "B"}});
    // Refs are held instead of raw pointers because the checks below ask whether the objects still
    // exist.
    Ref<Object> a(ResourcesMa::LoadAB(ab, "a"));
    Ref<Object> b(ResourcesMa::LoadAB(ab, "b"));
    ASSERT_TRUE(a && b);

    Ref<SceneObject> live(SceneObject::Create("registered"));
    // This object did not come from the bundle, but registering it under ab ties its lifetime to
    // that record.
    ResourcesMa::AddObject(ab, "live", live.Get());

    // A name without a record is ignored and releases nothing.
    ResourcesMa::DeleteMemoryAB("not recorded");
    EXPECT_TRUE(a && b && live);
    ResourcesMa::DeleteMemoryAB(ab);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(live) << "a registered scene object is destroyed at once";
    EXPECT_TRUE(ResourcesMa::allObjectDic.empty());
    EXPECT_EQ(ResourcesMa::memoryABNameDic.count(ab), 0u);
    // The three paths are a, b and live. Keeping them lets the TestAB loads below find the bundle
    // file after its record is gone.
    EXPECT_EQ(ResourcesMa::globalPathABDic.size(), 3u) << "the paths stay known";

    ResourcesMa::loadType = ELoadType::TestAB;
    LogCapture log;
    auto* again = ResourcesMa::Load<TextAsset>("a");
    ASSERT_NE(again, nullptr) << "a released path is read from its bundle again";
    EXPECT_EQ(again->text, "A");
    // B is lowered to b, and the bundle that the load of a has just recorded again serves this one
    // too.
    auto* second = ResourcesMa::Load<TextAsset>("B");
    ASSERT_NE(second, nullptr) << "and so is the bundle's next asset";
    EXPECT_EQ(second->text, "B");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The new record lists only what has been read since the release, so live is no longer in it.
    EXPECT_EQ(ResourcesMa::memoryABNameDic.at(ab).pathList, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ResourcesMaTest, DeleteMemoryAbOfARecordWithoutAssetsOnlyForgetsIt) {
    const std::string ab = Bundle("empty.bundle", "empty", {});
    // Loading without an asset name records the bundle with no paths, which is the case this test
    // needs.
    ASSERT_NE(ResourcesMa::LoadAB(ab), nullptr);
    ResourcesMa::DeleteMemoryAB(ab);
    EXPECT_TRUE(ResourcesMa::memoryABNameDic.empty());
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u) << "the bundle itself is not released";
}

TEST_F(ResourcesMaTest, DuplicatesAreRefusedAndTheEarlierRecordStays) {
    const std::string ab = Bundle("game.bundle", "game", {{"a", ".txt", "A"}});
    ASSERT_NE(ResourcesMa::LoadAB(ab), nullptr);
    // Loading the bundle alone a second time is refused, while the next call, which names an
    // asset, may use the existing record.
    EXPECT_THROW(ResourcesMa::LoadAB(ab), std::invalid_argument);
    Object* a = ResourcesMa::LoadAB(ab, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_THROW(ResourcesMa::LoadAB(ab, "a"), std::invalid_argument);
    TextAsset other;
    // Paths are unique across all bundles, so a is refused under another bundle name too. The
    // refusal also means that no table keeps a pointer to the local variable other.
    EXPECT_THROW(ResourcesMa::AddObject("else", "a", &other), std::invalid_argument);
    EXPECT_EQ(ResourcesMa::allObjectDic.at("a").TryObject(), a);
    EXPECT_EQ(ResourcesMa::globalPathABDic.at("a"), ab);
}

TEST_F(ResourcesMaTest, FailedBundleLoadsRecordNothing) {
    LogCapture log;
    const std::string junk = Write("junk.bundle", "not a bundle");
    EXPECT_EQ(ResourcesMa::LoadAB(junk), nullptr);
    EXPECT_EQ(ResourcesMa::LoadAB(junk, "a"), nullptr);
    EXPECT_EQ(ResourcesMa::LoadAB(""), nullptr);
    EXPECT_EQ(ResourcesMa::LoadABAsync(""), nullptr);
    EXPECT_TRUE(ResourcesMa::memoryABNameDic.empty());
    const std::string ab = Bundle("game.bundle", "game", {{"a", ".txt", "A"}});
    // This time the bundle opens and only the asset is absent, so the checks below look at the two
    // tables keyed by path.
    EXPECT_EQ(ResourcesMa::LoadAB(ab, "missing"), nullptr);
    EXPECT_TRUE(ResourcesMa::allObjectDic.empty()) << "nothing is registered for a missing asset";
    EXPECT_TRUE(ResourcesMa::globalPathABDic.empty());
    // A null object is dropped, so a path in allObjectDic does not start out with nothing behind
    // it.
    ResourcesMa::AddObject(ab, "x", nullptr);
    EXPECT_TRUE(ResourcesMa::allObjectDic.empty());
}

TEST_F(ResourcesMaTest, AsyncBundleLoadRecordsTheBundleUnderItsOwnName) {
    LogCapture log;
    // The file name and the bundle's own name differ on purpose, to show which one becomes the
    // key. LoadAB records under the file path, but the asynchronous load uses the bundle's name,
    // here game-assets.
    const std::string ab = Bundle("game.bundle", "game-assets", {{"a", ".txt", "A"}});
    auto req = ResourcesMa::LoadABAsync(ab);
    ASSERT_NE(req, nullptr);
    bool callerSawRecord = false;
    req->AddCompleted([&](AssetBundleCreateRequest&) {
        callerSawRecord = ResourcesMa::memoryABNameDic.count("game-assets") == 1;
    });
    // Nothing is recorded when the call returns; the request completes during the next frame.
    EXPECT_TRUE(ResourcesMa::memoryABNameDic.empty());
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(callerSawRecord) << "the manager's handler runs before the caller's";

    // A missing file still yields a request, and that request still finishes. The failure shows up
    // in the log after the frame, so isDone alone does not mean success.
    auto bad = ResourcesMa::LoadABAsync((dir / "missing.bundle").string());
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(bad->isDone());
    EXPECT_TRUE(log.Has(LogLevel::Error, "加载出错: " + (dir / "missing.bundle").string()));
}

TEST_F(ResourcesMaTest, AsyncTestAbLoadCallsBackOnceWhenTheBundleHasLoaded) {
    const std::string ab = Bundle("game.bundle", "game", {{"prefabs/fist", ".json", kFist}});
    // This load is needed only to record which bundle holds the path, since TestAB cannot find a
    // path it has not seen.
    ASSERT_NE(ResourcesMa::LoadAB(ab, "prefabs/fist"), nullptr);
    ResourcesMa::DeleteMemoryAB(ab);  // the path stays known, its asset is gone
    ResourcesMa::loadType = ELoadType::TestAB;
    ResourcesMa::isResourcesAsync = true;
    LogCapture log;
    std::vector<SceneObject*> got;
    // Null means pending here, not failed; the object arrives through the callback, so the caller
    // must not take the return value as the result.
    EXPECT_EQ(ResourcesMa::Load<SceneObject>("Prefabs/Fist", true, [&](SceneObject* o) { got.push_back(o); }),
              nullptr);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "a pending load is not reported as missing";
    Engine::Frame(1.0 / 60);
    // There is exactly one delivery, and the clone flag given at the call is still honoured then:
    // a live copy at the origin, as in a direct load.
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0], nullptr);
    EXPECT_FALSE(got[0]->IsTemplate()) << "cloned on delivery";
    EXPECT_EQ(got[0]->transform().position(), (Vector3{0, 0, 0}));
}

// ---- the asynchronous built-in load ----------------------------------------------------------------

TEST_F(ResourcesMaTest, AsyncBuiltinLoadIsDeliveredThroughTheScheduler) {
    LogCapture log;
    std::vector<std::string> got;
    EXPECT_EQ(ResourcesMaAccess::ResourceLoadAsync<SceneObject>(
                  "Prefabs/Fist", [&](SceneObject* o) { got.push_back(o ? o->name() : "null"); }),
              nullptr);
    // Fist is a scene object, so asking for a clip fails the conversion. That is logged and
    // delivered as null, and the request is not dropped.
    ResourcesMaAccess::ResourceLoadAsync<AudioClip>(
        "Prefabs/Fist", [&](AudioClip* c) { got.push_back(c ? "clip" : "null"); });
    ResourcesMaAccess::ResourceLoadAsync<SceneObject>(
        "Prefabs/Gone", [&](SceneObject* o) { got.push_back(o ? "obj" : "null"); });
    // All three requests wait in the scheduler's list, including the two that will fail.
    EXPECT_EQ(CoroutineTool::Ins().reList.size(), 3u);
    // Four frames of 0.02 s are enough for all three, and the callbacks arrive in the order of the
    // requests.
    for (int i = 0; i < 4; ++i) Engine::Frame(0.02);
    EXPECT_EQ(got, (std::vector<std::string>{"Fist", "null", "null"}));
    EXPECT_TRUE(log.Has(LogLevel::Error, "Fist (platform.SceneObject)转换: AudioClip错误"));
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Prefabs/Gone Resource"));
}

// ---- sprites -------------------------------------------------------------------------------------

TEST_F(ResourcesMaTest, SpritesComeOutOfTheirSheet) {
    LogCapture log;
    std::vector<Sprite*> seen;
    Sprite* blue =
        ResourcesMa::LoadSprite<Sprite>("Sheets/skin", "Skin_Blue", [&](Sprite* s) { seen.push_back(s); });
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->name(), "Skin_Blue");
    EXPECT_EQ(seen, std::vector<Sprite*>{blue});
    // The extension is cut here just as in Load, so both spellings reach the same sheet.
    EXPECT_EQ(ResourcesMa::LoadSprite<Sprite>("Sheets/skin.png", "Skin_Red")->name(), "Skin_Red");
    // A name that the sheet lacks, or a wrong class, gives null without an error line, so callers
    // must check the result themselves.
    EXPECT_EQ(ResourcesMa::LoadSprite<Sprite>("Sheets/skin", "Skin_Green"), nullptr);
    EXPECT_EQ(ResourcesMa::LoadSprite<Texture>("Sheets/skin", "Skin_Blue"), nullptr)
        << "a sprite is no texture";
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    std::vector<Sprite*> async;
    ResourcesMa::LoadSpriteAsync<Sprite>("Sheets/skin", "Skin_Red", [&](Sprite* s) { async.push_back(s); });
    ASSERT_EQ(async.size(), 1u) << "delivered before the call returns in the Resource mode";
    ASSERT_NE(async[0], nullptr);
    EXPECT_EQ(async[0]->name(), "Skin_Red");

    // A missing sheet also reaches the callback, as null, so the list grows to two entries.
    ResourcesMa::LoadSpriteAsync<Sprite>("Sheets/none", "Skin_Red", [&](Sprite* s) { async.push_back(s); });
    EXPECT_EQ(async.size(), 2u);
    EXPECT_EQ(async[1], nullptr);
    EXPECT_EQ(ResourcesMa::LoadSprite<Sprite>("Sheets/none", "Skin_Red"), nullptr);
    // The two errors come from the asynchronous and the direct call for Sheets/none; the misses
    // inside the existing sheet added none.
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "资源没有找到:Sheets/none Resource"));
}

}  // namespace
