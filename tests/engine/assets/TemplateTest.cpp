/*
 * Checks how object hierarchies are cloned, held as sleeping templates and built from JSON prefab
 * and scene files. The small component types list their fields through a visitor, and the boards
 * also record what they could see when they woke, so a test can tell whether fields and references
 * were filled in before any Awake. One fixture resets the engine and registers these types; a
 * second adds a temporary content root into which each test writes its files before loading them.
 * Loaded assets are cached by path, so a test that rewrites a file must unload first. A global
 * wake counter is shared by all boards and is zeroed just before the step being counted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Routine.h"
#include "scene/Scene.h"
#include "scene/Time.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Counts wakes over all boards, whichever object they sit on. Tests zero it after their
// preparation, so that boards woken while a track was being built are left out.
int g_boardAwakes = 0;

/// A label the board points at, as a text mesh would be.
struct Label : Component {
    std::string text;
    // The string given to the visitor is the key a content file uses under "fields".
    void Fields(FieldVisitor& v) override { v("text", text); }
};

/// Two of these name each other across two children of one track, as the gates' boards do.
struct TwinBoard : Behaviour {
    int AddNumber = 0;
    Ref<Label> text;
    Ref<TwinBoard> otherBoard;
    bool isUsing = false;
    // Names and members are paired here for both cloning and loading. A member missing from this
    // list keeps its default in a clone, and its name in a file is reported as an unknown field.
    void Fields(FieldVisitor& v) override {
        v("AddNumber", AddNumber);
        v("text", text);
        v("otherBoard", otherBoard);
        v("isUsing", isUsing);
    }

    // What Awake saw (not declared: never copied).
    int awakes = 0, twinNumberAtAwake = -1;
    // The dash means that Awake found no label, which an empty string could not tell apart from a
    // label with empty text. The -1 above does the same for the twin's number.
    std::string textAtAwake = "-";
    bool started = false;
    // Both references may be unset, so they are tried first, and a missing target leaves the
    // marker in place. Reading the twin's number here, and not later, is what reveals whether the
    // twin was already filled in.
    void Awake() override {
        ++awakes;
        ++g_boardAwakes;
        if (auto* t = otherBoard.TryGet()) twinNumberAtAwake = t->AddNumber;
        if (auto* l = text.TryGet()) textAtAwake = l->text;
    }
    // Kept apart from Awake because a disabled behaviour on an active object wakes but must not
    // start.
    void Start() override { started = true; }
};

/// One field of every kind the visitor knows.
struct AllKinds : Behaviour {
    int i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    Vector3 v3{};
    Quaternion q = Quaternion::identity();
    Color c{};
    std::vector<int> ints;
    std::vector<std::string> names;
    // The reference fields cover the different fates of a target in cloning: outside the tree, the
    // root itself, a component of a child, a destroyed object, a list mixing inner and outer
    // targets, and a shared asset.
    Ref<SceneObject> outside;
    Ref<SceneObject> self;
    Ref<Transform> childTransform;
    Ref<TwinBoard> dead;
    std::vector<Ref<TwinBoard>> boards;
    Ref<TextAsset> notes;
    // The names also turn up in load errors behind the class name, as in AllKinds.i, so renaming
    // one breaks the expectations on messages as well as the files.
    void Fields(FieldVisitor& v) override {
        v("i", i);
        v("f", f);
        v("b", b);
        v("s", s);
        v("v3", v3);
        v("q", q);
        v("c", c);
        v("ints", ints);
        v("names", names);
        v("outside", outside);
        v("self", self);
        v("childTransform", childTransform);
        v("dead", dead);
        v("boards", boards);
        v("notes", notes);
    }
};

bool Near(const Vector3& a, const Vector3& b) { return Vector3::Distance(a, b) < 1e-4f; }

class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine state is global; it is reset before as well as after each test, so nothing
        // left by another test can leak in.
        Engine::Reset();
        g_boardAwakes = 0;
        // Registration is what lets a file name the class in "type"; a class that is not
        // registered is reported as an error.
        RegisterComponent<Label>();
        RegisterComponent<TwinBoard>();
        RegisterComponent<AllKinds>();
    }
    void TearDown() override { Engine::Reset(); }

    // Plain pointers that own nothing. Once the root is destroyed they all dangle, so tests that
    // destroy it go on with the template only.
    struct Track {
        SceneObject* root;
        SceneObject* left;
        SceneObject* right;
        TwinBoard* leftBoard;
        TwinBoard* rightBoard;
    };
    /// A track with two boards that name each other, each pointing at its own label.
    static Track MakeTrack() {
        Track t{};
        t.root = SceneObject::Create("Track");
        t.left = SceneObject::Create("Left");
        t.right = SceneObject::Create("Right");
        t.left->transform().SetParent(&t.root->transform());
        t.right->transform().SetParent(&t.root->transform());
        // Off the origin, so a clone that loses a child's local position is noticed.
        t.right->transform().SetLocalPosition({2, 0, 1});
        for (SceneObject* o : {t.left, t.right}) {
            auto* label = o->AddComponent<Label>();
            // The text is derived from the object's name, giving "Left label" and "Right label",
            // so a board that ends up with the other board's label shows it.
            label->text = o->name() + " label";
            auto* board = o->AddComponent<TwinBoard>();
            board->text = platform::Ref(label);
            (o == t.left ? t.leftBoard : t.rightBoard) = board;
        }
        // The two numbers differ from each other and from the default 0; a board that reports -2
        // as its twin's number can only have seen the right one.
        t.leftBoard->AddNumber = 3;
        t.rightBoard->AddNumber = -2;
        // The mutual references are set after the loop because each needs the other board to
        // exist.
        t.leftBoard->otherBoard = platform::Ref(t.rightBoard);
        t.rightBoard->otherBoard = platform::Ref(t.leftBoard);
        t.rightBoard->isUsing = true;
        return t;
    }
};

TEST_F(Templates, CloneCopiesEveryFieldAndRemapsReferencesInsideTheHierarchy) {
    Track t = MakeTrack();
    SceneObject* outside = SceneObject::Create("Outside");
    auto* outsideBoard = outside->AddComponent<TwinBoard>();
    SceneObject* gone = SceneObject::Create("Gone");
    auto* goneBoard = gone->AddComponent<TwinBoard>();
    t.root->SetTag("Track");
    t.right->SetLayer(8);
    t.right->transform().SetLocalRotation(Quaternion::Euler(0, 45, 0));
    t.right->transform().SetLocalScale({1, 2, 3});
    auto* k = t.root->AddComponent<AllKinds>();
    // Each value differs from the field's default, so a field that the clone skips cannot pass by
    // accident.
    k->i = 42;
    k->f = 2.5f;
    k->b = true;
    k->s = "text";
    k->v3 = {1, 2, 3};
    k->q = Quaternion::Euler(10, 20, 30);
    k->c = {0.1f, 0.2f, 0.3f, 0.4f};
    k->ints = {1, 2, 3};
    k->names = {"a", "b"};
    k->outside = platform::Ref(outside);
    k->self = platform::Ref(t.root);
    k->childTransform = platform::Ref(&t.right->transform());
    // The reference is taken while its target lives, and the target is destroyed below before the
    // clone is made, so cloning meets a handle whose object is gone.
    k->dead = platform::Ref(goneBoard);
    // Two targets inside the tree and one outside it: remapping has to be decided for each
    // element, not for the list as a whole.
    k->boards = {Ref(t.leftBoard), Ref(t.rightBoard), Ref(outsideBoard)};
    DestroyImmediate(gone);

    SceneObject* clone = Instantiate(*t.root);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name(), "Track(Clone)");
    EXPECT_EQ(clone->tag(), "Track");
    Transform* cl = clone->transform().Find("Left");
    // Only the root's name gets the "(Clone)" suffix; looking the children up by their plain names
    // proves it.
    Transform* cr = clone->transform().Find("Right");
    ASSERT_TRUE(cl && cr) << "children keep their names";
    EXPECT_EQ(cr->gameObject().layer(), 8);
    EXPECT_TRUE(Near(cr->localPosition(), {2, 0, 1}));
    EXPECT_TRUE(cr->localRotation() == Quaternion::Euler(0, 45, 0));
    EXPECT_TRUE(Near(cr->localScale(), {1, 2, 3}));

    auto* lb = cl->gameObject().GetComponent<TwinBoard>();
    auto* rb = cr->gameObject().GetComponent<TwinBoard>();
    ASSERT_TRUE(lb && rb);
    EXPECT_NE(lb, t.leftBoard);
    EXPECT_EQ(lb->AddNumber, 3);
    EXPECT_EQ(rb->AddNumber, -2);
    EXPECT_FALSE(lb->isUsing);
    EXPECT_TRUE(rb->isUsing);
    // A plain copy of the field would still point at the original's right board.
    EXPECT_TRUE(lb->otherBoard == rb) << "the twin reference points at the clone's twin";
    EXPECT_TRUE(rb->otherBoard == lb);
    // The label is remapped like the twin, even though it sits on the board's own object.
    EXPECT_TRUE(lb->text == cl->gameObject().GetComponent<Label>());
    EXPECT_EQ(lb->text->text, "Left label");
    EXPECT_TRUE(t.leftBoard->otherBoard == t.rightBoard) << "the original is untouched";

    auto* ck = clone->GetComponent<AllKinds>();
    ASSERT_NE(ck, nullptr);
    EXPECT_EQ(ck->i, 42);
    EXPECT_EQ(ck->f, 2.5f);
    EXPECT_TRUE(ck->b);
    EXPECT_EQ(ck->s, "text");
    EXPECT_TRUE(ck->v3 == Vector3(1, 2, 3));
    EXPECT_TRUE(ck->q == Quaternion::Euler(10, 20, 30));
    EXPECT_TRUE(ck->c == Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(ck->ints, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ck->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(ck->outside == outside) << "a reference outside the hierarchy is kept";
    EXPECT_TRUE(ck->self == clone);
    EXPECT_TRUE(ck->childTransform == cr);
    EXPECT_FALSE(ck->dead) << "a destroyed target stays null";
    ASSERT_EQ(ck->boards.size(), 3u);
    EXPECT_TRUE(ck->boards[0] == lb);
    EXPECT_TRUE(ck->boards[1] == rb);
    EXPECT_TRUE(ck->boards[2] == outsideBoard);
    // The clone's lists are its own.
    ck->ints.push_back(4);
    // Appending to the clone's list must leave three elements in the source; a fourth would mean
    // that both share storage.
    EXPECT_EQ(k->ints.size(), 3u);
}

TEST_F(Templates, InactiveChildrenAndDisabledBehavioursStaySo) {
    Track t = MakeTrack();
    t.right->SetActive(false);
    t.leftBoard->SetEnabled(false);
    // The template is a separate copy, so the live track can be destroyed at once and nothing
    // below can depend on it.
    SceneObject* tmpl = Template::CloneTree(*t.root);
    DestroyImmediate(t.root);
    // Clears the wakes caused by building the live track.
    g_boardAwakes = 0;

    SceneObject* clone = Instantiate(*tmpl);
    auto* lb = clone->transform().Find("Left")->gameObject().GetComponent<TwinBoard>();
    SceneObject& right = clone->transform().Find("Right")->gameObject();
    auto* rb = right.GetComponent<TwinBoard>();
    EXPECT_FALSE(right.activeSelf());
    EXPECT_FALSE(right.activeInHierarchy());
    // The component exists and has its fields, but Awake waits until its object is active in the
    // hierarchy.
    EXPECT_EQ(rb->awakes, 0) << "no Awake on an inactive child";
    EXPECT_FALSE(lb->enabled());
    EXPECT_EQ(lb->awakes, 1) << "a disabled behaviour on an active object still wakes";
    // One frame gives Start its chance to run; the left board is awake but disabled, so it must
    // not have started.
    Engine::Frame(0.02);
    EXPECT_FALSE(lb->started);
    right.SetActive(true);
    // Activation wakes the board during the call itself; no frame is run in between.
    EXPECT_EQ(rb->awakes, 1);
    DestroyImmediate(tmpl);
}

TEST_F(Templates, AwakeOfTheCloneSeesItsFieldsAndItsTwin) {
    Track t = MakeTrack();
    SceneObject* tmpl = Template::CloneTree(*t.root);
    DestroyImmediate(t.root);
    EXPECT_TRUE(tmpl->IsTemplate());
    // The copied root was active, so it is being a template that makes it inactive, not a flag
    // taken from the source.
    EXPECT_FALSE(tmpl->activeInHierarchy());
    g_boardAwakes = 0;
    SceneObject* clone = Instantiate(*tmpl);
    // The clone has two boards, so 2 means one wake each; any more would come from the template or
    // from a repeated wake.
    EXPECT_EQ(g_boardAwakes, 2) << "each clone board woke once, the template's never";
    auto* lb = clone->transform().Find("Left")->gameObject().GetComponent<TwinBoard>();
    auto* rb = clone->transform().Find("Right")->gameObject().GetComponent<TwinBoard>();
    // One of the two boards has to wake first, yet both report the other's number: -2 on the left
    // and 3 on the right. All fields and references of the clone are therefore set before any of
    // its Awakes run.
    EXPECT_EQ(lb->twinNumberAtAwake, -2) << "the twin was filled in before the first Awake";
    EXPECT_EQ(rb->twinNumberAtAwake, 3);
    EXPECT_EQ(lb->textAtAwake, "Left label");
    EXPECT_EQ(rb->textAtAwake, "Right label");
    DestroyImmediate(tmpl);
}

TEST_F(Templates, InstantiateUnderAParentAndAtAPose) {
    Track t = MakeTrack();
    t.root->transform().SetLocalPosition({1, 2, 3});
    SceneObject* tmpl = Template::CloneTree(*t.root);
    DestroyImmediate(t.root);
    SceneObject* parent = SceneObject::Create("Parent");
    // The parent is both moved and turned, so local (1, 2, 3) and world (1, 2, 3) are different
    // places and the checks below cannot confuse them.
    parent->transform().SetPosition({10, 0, 0});
    parent->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    Transform& p = parent->transform();

    SceneObject* local = Instantiate(*tmpl, &p);
    EXPECT_EQ(local->transform().parent(), &p);
    EXPECT_TRUE(Near(local->transform().localPosition(), {1, 2, 3})) << "local values kept under the parent";
    // The template's position is read as local to the parent, so the world position is that point
    // carried through the parent's move and turn.
    EXPECT_TRUE(Near(local->transform().position(), p.TransformPoint({1, 2, 3})));
    EXPECT_EQ(local->name(), "Track(Clone)");
    EXPECT_TRUE(local->activeInHierarchy());

    // The last argument switches to keeping the world placement: the clone stays at world (1, 2,
    // 3) and its local values are worked out from the parent.
    SceneObject* world = Instantiate(*tmpl, &p, true);
    EXPECT_EQ(world->transform().parent(), &p);
    EXPECT_TRUE(Near(world->transform().position(), {1, 2, 3})) << "world placement kept";

    const Quaternion r = Quaternion::Euler(0, 30, 0);
    // The given pose replaces the template's own (1, 2, 3) instead of being added to it.
    SceneObject* posed = Instantiate(*tmpl, Vector3{5, 6, 7}, r);
    EXPECT_EQ(posed->transform().parent(), nullptr);
    EXPECT_TRUE(Near(posed->transform().position(), {5, 6, 7}));
    EXPECT_TRUE(posed->transform().rotation() == r);
    // With a parent the pose is still meant in world space; the parent only changes the local
    // values behind it.
    SceneObject* posedChild = Instantiate(*tmpl, Vector3{5, 6, 7}, r, &p);
    EXPECT_EQ(posedChild->transform().parent(), &p);
    EXPECT_TRUE(Near(posedChild->transform().position(), {5, 6, 7}));
    EXPECT_TRUE(posedChild->transform().rotation() == r);
    // Children follow their root.
    EXPECT_TRUE(
        Near(posed->transform().Find("Right")->position(), posed->transform().TransformPoint({2, 0, 1})));

    // Cloning by component gives the clone's matching component.
    auto* srcBoard = tmpl->transform().Find("Left")->gameObject().GetComponent<TwinBoard>();
    SceneObject* leftTmpl = &srcBoard->gameObject();
    // Passing a component clones the whole object that holds it and returns the component of the
    // same class on the copy. The object cloned is the child Left, so that is the name that gets
    // the suffix.
    auto* cloneBoard = Instantiate(*srcBoard);
    ASSERT_NE(cloneBoard, nullptr);
    EXPECT_NE(&cloneBoard->gameObject(), leftTmpl);
    EXPECT_EQ(cloneBoard->gameObject().name(), "Left(Clone)");
    // The copied board uses the label copied along with it, not the template's.
    EXPECT_TRUE(cloneBoard->text == cloneBoard->gameObject().GetComponent<Label>());

    // A clone of a child without a parent is a root where the original stands.
    SceneObject* liveRoot = Instantiate(*tmpl, Vector3{1, 0, 0}, Quaternion::Euler(0, 90, 0));
    Transform& liveRight = *liveRoot->transform().Find("Right");
    // The child stands at local (2, 0, 1) under a root that is moved and turned. Taking over its
    // local values without the parent would put the copy elsewhere, so it has to receive the
    // child's world position and rotation.
    SceneObject* copy = Instantiate(liveRight.gameObject());
    EXPECT_EQ(copy->transform().parent(), nullptr);
    EXPECT_TRUE(Near(copy->transform().position(), liveRight.position()));
    EXPECT_TRUE(copy->transform().rotation() == liveRight.rotation());

    // Under an inactive parent the clone is not live.
    SceneObject* off = SceneObject::Create("Off");
    off->SetActive(false);
    g_boardAwakes = 0;
    // The clone's root is active in itself but has an inactive parent, so none of its boards may
    // wake yet.
    SceneObject* sleeping = Instantiate(*tmpl, &off->transform());
    EXPECT_FALSE(sleeping->activeInHierarchy());
    EXPECT_EQ(g_boardAwakes, 0);
    off->SetActive(true);
    // Activating the parent wakes the whole subtree, both boards once each.
    EXPECT_EQ(g_boardAwakes, 2);
    DestroyImmediate(tmpl);
}

// ---- data files --------------------------------------------------------------------------------

class ContentFiles : public Templates {
protected:
    // Points the resource loader at a fresh directory for each test, so the files a test writes
    // cannot meet those of another test or the real content.
    void SetUp() override {
        Templates::SetUp();
        // Saved before the root is changed, because TearDown has to put it back for later tests.
        _originalRoot = Resources::Root();
        // An unset and an empty variable both fall back to the system's temporary directory.
        const char* base = std::getenv("FISTWAVE_TEST_TMP");
        fs::path dir = base && *base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(dir);
        // mkdtemp needs a name ending in six X characters and overwrites them in place, which is
        // why the string must be modifiable and holds the real directory name afterwards.
        std::string pattern = (dir / "content-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        Resources::SetRoot(_dir);
    }
    void TearDown() override {
        // The root is restored and the engine reset before the directory goes away, so nothing is
        // left pointing into deleted files.
        Resources::SetRoot(_originalRoot);
        Templates::TearDown();
        // Deleting with an error code keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
    // Creates missing folders and replaces an existing file. The stream is a temporary that closes
    // at the end of the statement, so the text is on disk before the next load reads it.
    void Write(const std::string& rel, const std::string& text) {
        fs::path p = fs::path(_dir) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    /// The board template and a track made of two instances of it that name each other.
    void WriteTrack() {
        Write("Data/notes.txt", "hello notes");
        // An empty "ref" means the object the file describes. Each instance of this board must
        // therefore find its own label.
        Write("Prefabs/Board.json", R"({
            "components": [
                { "type": "Label", "fields": { "text": "+5" } },
                { "type": "TwinBoard", "fields": { "AddNumber": 5, "text": { "ref": "", "component": "Label" } } }
            ]
        })");
        // Paths in "ref" start at this file's root, even inside a child: Left names its sibling
        // simply as "Right", which is defined only after it. Left overrides the template's number
        // 5 with 3, while Right keeps 5 but is inactive and has its board disabled. A reference
        // list takes entries with or without a component class, and null.
        Write("Prefabs/Track.json", R"({
            "name": "Track", "tag": "Track", "layer": "Enemy",
            "components": [
                { "type": "AllKinds", "fields": {
                    "i": 7, "f": 1.5, "b": true, "s": "hi", "v3": [1, 2, 3], "c": "#FF000080",
                    "ints": [4, 5], "names": ["x"],
                    "self": { "ref": "" },
                    "childTransform": { "ref": "Right" },
                    "boards": [ { "ref": "Left" }, { "ref": "Right", "component": "TwinBoard" }, null ],
                    "notes": { "asset": "Data/notes" } } }
            ],
            "children": [
                { "template": "Prefabs/Board", "name": "Left",
                  "components": [ { "type": "TwinBoard", "fields": { "AddNumber": 3, "otherBoard": { "ref": "Right" } } } ] },
                { "template": "Prefabs/Board", "name": "Right", "position": [2, 0, 0], "active": false,
                  "components": [ { "type": "TwinBoard", "enabled": false,
                                    "fields": { "otherBoard": { "ref": "Left", "component": "TwinBoard" } } } ] },
                { "name": "Deep", "rotation": [0, 90, 0], "scale": 2,
                  "children": [ { "name": "Leaf", "components": [ { "type": "Label" } ] } ] }
            ]
        })");
    }

    std::string _dir;
    std::string _originalRoot;
};

TEST_F(ContentFiles, TemplatesBuildFromFilesWithReferencesAssetsAndInstanceOverrides) {
    WriteTrack();
    LogCapture cap;
    SceneObject* track = Resources::Load<SceneObject>("Prefabs/Track");
    ASSERT_NE(track, nullptr);
    // The log is checked before the details, so a problem in the test's own files is reported by
    // its message and not by a puzzling value later on.
    EXPECT_EQ(cap.Count(LogLevel::Error), 0u) << (cap.Entries().empty() ? "" : cap.Entries()[0].text);
    EXPECT_TRUE(track->IsTemplate());
    // The second load must return the same pointer, not an equal object built again.
    EXPECT_EQ(Resources::Load<SceneObject>("Prefabs/Track"), track) << "cached";
    EXPECT_EQ(g_boardAwakes, 0) << "a template never comes to life";
    EXPECT_EQ(track->tag(), "Track");
    // The file gives the layer by name, and "Enemy" has to resolve to number 8.
    EXPECT_EQ(track->layer(), 8);

    SceneObject& left = track->transform().Find("Left")->gameObject();
    SceneObject& right = track->transform().Find("Right")->gameObject();
    auto* lb = left.GetComponent<TwinBoard>();
    auto* rb = right.GetComponent<TwinBoard>();
    ASSERT_TRUE(lb && rb);
    // Three are the template's two listed components and the transform; a fourth would mean that
    // the override was added as a second board.
    EXPECT_EQ(left.Components().size(), 3u) << "an override changes the instance's component, adds none";
    EXPECT_EQ(lb->AddNumber, 3) << "overridden";
    EXPECT_EQ(rb->AddNumber, 5) << "from the board template";
    EXPECT_TRUE(lb->otherBoard == rb);
    EXPECT_TRUE(rb->otherBoard == lb);
    // References inside a nested template are remapped for each instance, just as cloning does it.
    EXPECT_TRUE(lb->text == left.GetComponent<Label>())
        << "the instance's own label, not the board template's";
    EXPECT_EQ(lb->text->text, "+5");
    EXPECT_FALSE(right.activeSelf());
    EXPECT_FALSE(rb->enabled());
    EXPECT_TRUE(Near(right.transform().localPosition(), {2, 0, 0}));
    Transform* deep = track->transform().Find("Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(deep->localRotation() == Quaternion::Euler(0, 90, 0));
    // The single number 2 in the file sets all three axes.
    EXPECT_TRUE(Near(deep->localScale(), {2, 2, 2}));
    // Find accepts a path with slashes, which reaches below the direct children.
    EXPECT_NE(track->transform().Find("Deep/Leaf"), nullptr);

    auto* k = track->GetComponent<AllKinds>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->i, 7);
    EXPECT_EQ(k->f, 1.5f);
    EXPECT_TRUE(k->b);
    EXPECT_EQ(k->s, "hi");
    EXPECT_TRUE(k->v3 == Vector3(1, 2, 3));
    // The last two digits of #FF000080 are alpha: hex 80 is 128, so 128 / 255, about 0.502.
    EXPECT_NEAR(k->c.a, 128.0f / 255.0f, 1e-3);
    EXPECT_EQ(k->ints, (std::vector<int>{4, 5}));
    EXPECT_EQ(k->names, (std::vector<std::string>{"x"}));
    EXPECT_TRUE(k->self == track);
    EXPECT_TRUE(k->childTransform == &right.transform());
    // The null entry keeps its place in the list; dropping it would leave two elements and shift
    // whatever followed.
    ASSERT_EQ(k->boards.size(), 3u);
    // This entry names an object without a component class, so the list's element type decides
    // which component is taken.
    EXPECT_TRUE(k->boards[0] == lb);
    EXPECT_TRUE(k->boards[1] == rb);
    EXPECT_FALSE(k->boards[2]);
    ASSERT_TRUE(k->notes);
    EXPECT_EQ(k->notes->text, "hello notes");
    // An asset reference goes through the same cache as a direct load, so both give one object.
    EXPECT_EQ(k->notes.Get(), Resources::Load<TextAsset>("Data/notes"));

    // A live clone of the loaded template remaps the same way.
    SceneObject* clone = Instantiate(*track);
    auto* cl = clone->transform().Find("Left")->gameObject().GetComponent<TwinBoard>();
    auto* cr = clone->transform().Find("Right")->gameObject().GetComponent<TwinBoard>();
    EXPECT_TRUE(cl->otherBoard == cr);
    // The right child is inactive and has not woken, but its number is already there when the left
    // board wakes.
    EXPECT_EQ(cl->twinNumberAtAwake, 5);
    EXPECT_EQ(cr->awakes, 0) << "the inactive child stays asleep";
    EXPECT_TRUE(clone->GetComponent<AllKinds>()->notes == k->notes) << "an asset is shared, not cloned";
}

TEST_F(ContentFiles, SceneFilesBuildRootsThatReferToEachOtherAndComeToLife) {
    WriteTrack();
    // Gate refers to an object below Other, which comes later in the file, and that object refers
    // back. This works only if the references are resolved after all the roots have been built.
    Write("Scenes/Level.json", R"({ "objects": [
        { "name": "Gate", "components": [ { "type": "TwinBoard",
            "fields": { "AddNumber": 9, "otherBoard": { "ref": "Other/Sub", "component": "TwinBoard" } } } ] },
        { "name": "Other", "children": [ { "name": "Sub", "components": [ { "type": "TwinBoard",
            "fields": { "otherBoard": { "ref": "Gate" } } } ] } ] },
        { "template": "Prefabs/Board", "name": "FromTemplate", "position": [0, 0, 5] }
    ] })");
    // Ties a scene name to a content path without the extension; loading by name works only after
    // this.
    SceneRegistry::RegisterFile("Level", "Scenes/Level");
    LogCapture cap;
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Level"));
    EXPECT_EQ(cap.Count(LogLevel::Error), 0u) << (cap.Entries().empty() ? "" : cap.Entries()[0].text);
    Scene& scene = SceneRegistry::ActiveScene();
    EXPECT_EQ(scene.name(), "Level");
    // Only top-level objects count as roots; Sub lies below Other and is not one.
    ASSERT_EQ(scene.rootCount(), 3);
    auto* gate = SceneObject::Find("Gate")->GetComponent<TwinBoard>();
    auto* sub = SceneObject::Find("Other/Sub")->GetComponent<TwinBoard>();
    ASSERT_TRUE(gate && sub);
    EXPECT_TRUE(gate->otherBoard == sub) << "a reference to a root defined later";
    EXPECT_TRUE(sub->otherBoard == gate);
    EXPECT_EQ(sub->twinNumberAtAwake, 9) << "Awake ran after every reference was in place";
    SceneObject* fromTemplate = SceneObject::Find("FromTemplate");
    ASSERT_NE(fromTemplate, nullptr);
    // An instance placed in a scene is an ordinary live object, although it came from a template
    // file.
    EXPECT_FALSE(fromTemplate->IsTemplate());
    EXPECT_TRUE(Near(fromTemplate->transform().position(), {0, 0, 5}));
    // One wake each for Gate, Sub and the board from the template file; the loaded template itself
    // must add none.
    EXPECT_EQ(g_boardAwakes, 3);
}

// One broken file and what has to survive of it. `part` is searched for in the same log entry as
// the file's name.
struct BadCase {
    const char* name;
    const char* json;        // the file Prefabs/Bad.json
    const char* part;        // a piece of the logged error besides the file name
    // Only the last row overrides this, because text that is not JSON leaves nothing to build.
    bool stillLoads = true;  // the rest of the template is built
};

// Each file has a single fault next to a good board, so the test shows both that the fault is
// reported and that it does not take its neighbours down with it.
TEST_F(ContentFiles, ProblemsInAFileAreLoggedWithItsNameAndNeverCrash) {
    // Every good part of a broken file still loads: the root's board keeps "AddNumber": 7.
    const BadCase cases[] = {
        {"unknown component class",
         R"({"components": [{"type": "NoSuchThing"}, {"type": "TwinBoard", "fields": {"AddNumber": 7}}]})",
         "NoSuchThing"},
        {"unknown field", R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7, "nope": 1}}]})",
         "nope"},
        {"wrong field type",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7, "isUsing": "yes"}}]})",
         "isUsing"},
        {"wrong vector length",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}},
                            {"type": "AllKinds", "fields": {"v3": [1, 2]}}]})",
         "v3"},
        {"missing reference target",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7, "otherBoard": {"ref": "Missing"}}}]})",
         "Missing"},
        {"reference target without the class",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7, "otherBoard": {"ref": "Plain"}}}],
             "children": [{"name": "Plain"}]})",
         "Plain"},
        {"missing asset",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}},
                            {"type": "AllKinds", "fields": {"notes": {"asset": "Nope/none"}}}]})",
         "Nope/none"},
        {"reference that is not an object",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7, "otherBoard": 5}}]})",
         "otherBoard"},
        {"reference path that is not text",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7, "otherBoard": {"ref": 5}}}]})",
         "otherBoard"},
        {"reference list that is not a list",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}},
                            {"type": "AllKinds", "fields": {"boards": {"ref": ""}}}]})",
         "boards"},
        {"component entry that is not an object",
         R"({"components": [5, {"type": "TwinBoard", "fields": {"AddNumber": 7}}]})", "components"},
        {"enabled that is not a flag",
         R"({"components": [{"type": "TwinBoard", "enabled": "yes", "fields": {"AddNumber": 7}}]})",
         "enabled"},
        {"fields that are not an object",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}}, {"type": "Label", "fields": [1]}]})",
         "fields"},
        {"unknown template for a child",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}}],
             "children": [{"template": "Prefabs/None"}]})",
         "Prefabs/None"},
        {"child template path that is not text",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}}], "children": [{"template": 5}]})",
         "template"},
        {"child name that is not text",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}}], "children": [{"name": 5}]})",
         "name"},
        {"child that is not an object",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}}], "children": [5]})", "object"},
        {"a template that includes itself",
         R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 7}}],
             "children": [{"template": "Prefabs/Bad"}]})",
         "Prefabs/Bad"},
        {"not JSON at all", R"({"components": [)", "Prefabs/Bad", false},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case, so the cached template of the previous case
        // must go first.
        Resources::UnloadUnusedAssets();
        Write("Prefabs/Bad.json", c.json);
        LogCapture cap;
        SceneObject* bad = Resources::Load<SceneObject>("Prefabs/Bad");
        // One fault may be logged more than once, so this asks for at least one error; it also
        // guarantees the entry that the message below prints.
        ASSERT_GE(cap.Count(LogLevel::Error), 1u);
        // One error must hold both the file's path and the part. For the template that includes
        // itself and for the text that is not JSON, the part is the path itself, so there the
        // second search adds nothing.
        bool named = false;
        for (const LogEntry& e : cap.Entries())
            if (e.level == LogLevel::Error && e.text.find("Prefabs/Bad") != std::string::npos &&
                e.text.find(c.part) != std::string::npos)
                named = true;
        EXPECT_TRUE(named) << cap.Entries()[0].text;
        if (!c.stillLoads) {
            EXPECT_EQ(bad, nullptr);
            continue;
        }
        ASSERT_NE(bad, nullptr);
        auto* board = bad->GetComponent<TwinBoard>();
        ASSERT_NE(board, nullptr);
        // The good board has the value 7 wherever it stands in the file, before the fault or after
        // it.
        EXPECT_EQ(board->AddNumber, 7);
        // The broken template still clones and comes to life.
        SceneObject* live = Instantiate(*bad);
        ASSERT_NE(live, nullptr);
        // Exactly one wake: the damage elsewhere in the file must not keep the clone asleep or
        // wake it twice.
        EXPECT_EQ(live->GetComponent<TwinBoard>()->awakes, 1);
        DestroyImmediate(live);
    }
}

TEST_F(ContentFiles, NumbersAreReadByTheStoredRecordsRules) {
    // A value of the wrong kind, with a fraction for an integer, or out of the field's range is an
    // error naming the file and the field, and the field keeps its value; never a silent conversion.
    struct Case {
        const char* fields;  // AllKinds fields
        const char* field;   // the field named in the error
    };
    // The values are chosen so that a silent conversion would look harmless: 4294967306 is 2^32 +
    // 10 and wraps to 10, 2.9 truncates to 2, and true turns into 1. In the list cases the first
    // element is good, yet the list as a whole must be refused.
    const Case cases[] = {
        {R"("i": 1e10)", "AllKinds.i"},
        {R"("i": 4294967306)", "AllKinds.i"},
        {R"("i": 2.9)", "AllKinds.i"},
        {R"("i": true)", "AllKinds.i"},
        {R"("i": "3")", "AllKinds.i"},
        {R"("f": 1e300)", "AllKinds.f"},
        {R"("f": true)", "AllKinds.f"},
        {R"("b": 1)", "AllKinds.b"},
        {R"("ints": [1, 4e9])", "AllKinds.ints"},
        {R"("ints": [1, 2.5])", "AllKinds.ints"},
        {R"("v3": [1e300, 0, 0])", "AllKinds.v3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        Resources::UnloadUnusedAssets();
        // The case's field is placed after a good one, "s", which must load although its neighbour
        // is refused.
        Write("Prefabs/Numbers.json",
              std::string(R"({"name": "N", "components": [{"type": "AllKinds", "fields": {"s": "kept", )") +
                  c.fields + "}}]}");
        LogCapture cap;
        SceneObject* t = Resources::Load<SceneObject>("Prefabs/Numbers");
        ASSERT_NE(t, nullptr);
        // Exactly one: the fault must be neither missed nor reported a second time on the way up.
        ASSERT_EQ(cap.Count(LogLevel::Error), 1u);
        // The message starts with the file and the object's name, so the object can be found in a
        // large file.
        EXPECT_TRUE(cap.HasPart(LogLevel::Error, "Prefabs/Numbers: N ")) << cap.Entries()[0].text;
        EXPECT_TRUE(cap.HasPart(LogLevel::Error, std::string(c.field) + ": ")) << cap.Entries()[0].text;
        // A freshly built component supplies the expected values, so the test follows if a default
        // changes.
        const AllKinds defaults;
        auto* k = t->GetComponent<AllKinds>();
        EXPECT_EQ(k->s, "kept") << "the other fields load";
        // All these fields are compared in each case, not just the faulty one, which also catches
        // a bad value that lands in the wrong field.
        EXPECT_EQ(k->i, defaults.i);
        EXPECT_EQ(k->f, defaults.f);
        EXPECT_EQ(k->b, defaults.b);
        EXPECT_EQ(k->ints, defaults.ints);
        EXPECT_TRUE(Near(k->v3, defaults.v3));
    }
    // Whole numbers written another way are still whole numbers.
    Resources::UnloadUnusedAssets();
    // 3.0 and 1e2 have no fraction and are in range, so they are read as the integers 3 and 100;
    // what counts is the value, not the way it is written.
    Write("Prefabs/Numbers.json",
          R"({"components": [{"type": "AllKinds", "fields": {"i": 3.0, "ints": [1e2]}}]})");
    LogCapture cap;
    SceneObject* t = Resources::Load<SceneObject>("Prefabs/Numbers");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Error), 0u);
    EXPECT_EQ(t->GetComponent<AllKinds>()->i, 3);
    EXPECT_EQ(t->GetComponent<AllKinds>()->ints, std::vector<int>{100});
}

TEST_F(ContentFiles, ObjectKeysFollowTheSameRules) {
    // These keys belong to the object and not to a component, but break the same rules. 1e39 is a
    // valid double beyond the float range, and 2.9 is refused as a layer instead of becoming 2.
    const std::pair<const char*, const char*> cases[] = {
        {R"("layer": 1e10)", "integer out of range"}, {R"("layer": 2.9)", "expected an integer"},
        {R"("active": 1)", "expected a boolean"},     {R"("position": [1e39, 0, 0])", "float range"},
        {R"("scale": 1e39)", "number out of range"},  {R"("rotation": [0, 1e300, 0])", "float range"},
    };
    for (auto [key, part] : cases) {
        SCOPED_TRACE(key);
        Resources::UnloadUnusedAssets();
        Write("Prefabs/Keys.json", std::string(R"({"name": "K", )") + key + "}");
        LogCapture cap;
        SceneObject* t = Resources::Load<SceneObject>("Prefabs/Keys");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(cap.Count(LogLevel::Error), 1u);
        // After the file come the object's name and a colon, with no class name, since no
        // component is involved.
        EXPECT_TRUE(cap.HasPart(LogLevel::Error, "Prefabs/Keys: K: ")) << cap.Entries()[0].text;
        EXPECT_TRUE(cap.HasPart(LogLevel::Error, part)) << cap.Entries()[0].text;
        // The refused key leaves the object as it would be without it: layer 0, active, at the
        // origin, with a scale of 1.
        EXPECT_EQ(t->layer(), 0);
        EXPECT_TRUE(t->activeSelf());
        EXPECT_TRUE(Near(t->transform().localPosition(), {0, 0, 0}));
        EXPECT_TRUE(Near(t->transform().localScale(), {1, 1, 1}));
    }
}

TEST_F(ContentFiles, ALaterEntryForTheSameComponentSetsItsListWhole) {
    // Two entries of one class on one object change the same component; each list field ends as the
    // later entry wrote it, shorter or longer, without writing past the end of the list.
    struct Case {
        const char* first;
        const char* second;
        // This is the length of the second list alone; the first must leave no trace.
        std::size_t expected;
    };
    // The first case shrinks the list from 3 to 1, where leftovers could stay behind. The second
    // grows it from 1 to 4, where the extra elements need room before their references are filled
    // in.
    const Case cases[] = {
        {R"([{"ref": ""}, {"ref": ""}, {"ref": ""}])", R"([{"ref": ""}])", 1},
        {R"([{"ref": ""}])", R"([{"ref": ""}, null, {"ref": ""}, {"ref": ""}])", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Resources::UnloadUnusedAssets();
        // The board entry comes first in the file and is the component that each empty "ref" in
        // the lists resolves to.
        Write("Prefabs/Lists.json", std::string(R"({"components": [{"type": "TwinBoard"},
            {"type": "AllKinds", "fields": {"boards": )") +
                                        c.first + R"(}},
            {"type": "AllKinds", "fields": {"boards": )" +
                                        c.second + "}}]}");
        LogCapture cap;
        SceneObject* t = Resources::Load<SceneObject>("Prefabs/Lists");
        ASSERT_NE(t, nullptr);
        // The message is built only when the check fails, which means that there is at least one
        // entry to index.
        EXPECT_EQ(cap.Count(LogLevel::Error), 0u) << cap.Entries()[0].text;
        ASSERT_EQ(t->GetComponents<AllKinds>().size(), 1u) << "both entries change one component";
        auto* k = t->GetComponent<AllKinds>();
        ASSERT_EQ(k->boards.size(), c.expected);
        // The first and the last element are both checked, so references at either end of the
        // resized list must have been resolved.
        EXPECT_TRUE(k->boards[0] == t->GetComponent<TwinBoard>());
        EXPECT_TRUE(k->boards.back() == t->GetComponent<TwinBoard>());
    }
}

TEST_F(ContentFiles, NestingIsLimitedWithOneErrorNamingTheFile) {
    // Wraps `innermost` in the given number of objects, each the only child of the one around it.
    // Two levels around a leaf make three objects in a row.
    auto nested = [](int levels, const std::string& innermost) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += R"({"name": "L", "children": [)";
        s += innermost;
        for (int i = 0; i < levels; ++i) s += "]}";
        return s;
    };
    // Far too deep for any file: refused whole before anything is built.
    Write("Prefabs/Deep.json", nested(20000, "{}"));
    {
        LogCapture cap;
        EXPECT_EQ(Resources::Load<SceneObject>("Prefabs/Deep"), nullptr);
        ASSERT_GE(cap.Count(LogLevel::Error), 1u);
        // The quoted path marks an error about the whole file; errors about one object inside a
        // file use the path followed by a colon.
        EXPECT_TRUE(cap.HasPart(LogLevel::Error, "'Prefabs/Deep'")) << cap.Entries()[0].text;
        EXPECT_TRUE(cap.HasPart(LogLevel::Error, "nests deeper than")) << cap.Entries()[0].text;
    }
    // Deep through templates: each file is fine, the object they make together is not.
    const auto limit = static_cast<int>(Template::kMaxDepth);
    // Inner is a chain of limit / 2 + 1 objects, and Outer puts limit / 2 more above it. With a
    // limit of 8, for example, that is 5 below 4, so 9 levels in all and one too many, while each
    // file alone stays well below the limit.
    Write("Prefabs/Inner.json", nested(limit / 2, R"({"name": "Leaf"})"));
    Write("Prefabs/Outer.json", nested(limit / 2, R"({"template": "Prefabs/Inner"})"));
    LogCapture cap;
    SceneObject* inner = Resources::Load<SceneObject>("Prefabs/Inner");
    SceneObject* outer = Resources::Load<SceneObject>("Prefabs/Outer");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    // One error for the whole overflow, not one for each object that lies too deep.
    ASSERT_EQ(cap.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "Prefabs/Outer: ")) << cap.Entries()[0].text;
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "objects nest deeper than " + std::to_string(limit) + " levels"))
        << cap.Entries()[0].text;
    // Following the first child is enough, since no object here has more than one.
    auto height = [](const Transform* t) {
        int levels = 0;
        for (; t; t = t->childCount() ? t->GetChild(0) : nullptr) ++levels;
        return levels;
    };
    EXPECT_EQ(height(&inner->transform()), limit / 2 + 1);
    // With the example limit of 8, Outer keeps its own 4 levels. The nested template is dropped as
    // a whole and not cut off at the limit.
    EXPECT_EQ(height(&outer->transform()), limit / 2) << "the copy that would pass the limit is left out";
    SceneObject* live = Instantiate(*outer);
    ASSERT_NE(live, nullptr);
    DestroyImmediate(live);
}

TEST_F(ContentFiles, LoadAllOfAFolderAndOfAFile) {
    // Enemy_2 is written before Enemy_1 on purpose, so the order checked below comes from sorting
    // by name and not from the order of creation.
    Write("Prefabs/Level/Enemy_2.json",
          R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 2}}]})");
    Write("Prefabs/Level/Enemy_1.json",
          R"({"components": [{"type": "TwinBoard", "fields": {"AddNumber": 1}}]})");
    Write("Prefabs/Level/readme.txt", "not a template");
    auto templates = Resources::LoadAll<SceneObject>("Prefabs/Level");
    // The text file in the folder is skipped when templates are asked for.
    ASSERT_EQ(templates.size(), 2u);
    // The files give no "name", so each object takes the name of its file.
    EXPECT_EQ(templates[0]->name(), "Enemy_1");
    EXPECT_EQ(templates[1]->name(), "Enemy_2");
    EXPECT_EQ(templates[1]->GetComponent<TwinBoard>()->AddNumber, 2);
    EXPECT_EQ(templates[0], Resources::Load<SceneObject>("Prefabs/Level/Enemy_1")) << "shares the cache";
    auto texts = Resources::LoadAll<TextAsset>("Prefabs/Level/");
    // Asked for as text, the two JSON files count as well as the readme, and the trailing slash on
    // the folder makes no difference.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2]->text, "not a template");
    // A path that names a file and not a folder gives a list holding just that file.
    EXPECT_EQ(Resources::LoadAll<SceneObject>("Prefabs/Level/Enemy_2").size(), 1u);
    EXPECT_TRUE(Resources::LoadAll<SceneObject>("Prefabs/Nothing").empty());
}

TEST_F(ContentFiles, MissingPathsAndWrongClassesReadNull) {
    Write("Data/notes.txt", "hello");
    LogCapture cap;
    EXPECT_EQ(Resources::Load<SceneObject>("Prefabs/Nothing"), nullptr);
    EXPECT_EQ(Resources::Load<TextAsset>("Data/none"), nullptr);
    EXPECT_EQ(Resources::Load<SceneObject>("Data/notes"), nullptr) << "a text file is no template";
    EXPECT_EQ(Resources::Load<TextAsset>(""), nullptr);
    // Checked first because the next line compares two loads, and two nulls would also be equal.
    ASSERT_NE(Resources::Load<TextAsset>("Data/notes"), nullptr);
    // Slashes at either end are ignored, so both spellings lead to one cached asset.
    EXPECT_EQ(Resources::Load<TextAsset>("/Data/notes/"), Resources::Load<TextAsset>("Data/notes"));
    // A path that does not exist, or holds another kind of asset, is an ordinary null answer and
    // must not be logged as an error.
    EXPECT_EQ(cap.Count(LogLevel::Error), 0u);
}

Routine AwaitLoad(std::shared_ptr<ResourceRequest> req, TextAsset** out, int* frame) {
    // The request is taken by value, so the suspended coroutine keeps it alive by itself. The two
    // output pointers are not protected that way: the variables behind them must outlive the
    // routine.
    co_await *req;
    *out = req->Get<TextAsset>();
    *frame = Time::frameCount();
}

// It has no behaviour of its own; a routine needs a component to run on.
struct LoaderHost : Behaviour {};

TEST_F(ContentFiles, AsynchronousLoadsAreDoneAtTheEndOfTheFrame) {
    Write("Data/notes.txt", "async text");
    auto* host = SceneObject::Create("loader")->AddComponent<LoaderHost>();
    TextAsset* got = nullptr;
    int resumedIn = -1;
    std::shared_ptr<ResourceRequest> req, missing;
    // Starts true, so the check for false fails if the render hook never ran.
    bool doneInLateUpdate = true;
    // The loads start in the input stage, early in the frame, which leaves later stages in which
    // they could finish too soon. The hook captures the locals by reference.
    int hook = Engine::AddHook(FrameStage::Input, [&] {
        req = Resources::LoadAsync<TextAsset>("Data/notes");
        missing = Resources::LoadAsync<TextAsset>("Data/none");
        host->StartRoutine(AwaitLoad(req, &got, &resumedIn));
    });
    // Samples the request late in the same frame, after the input hook has created it.
    Engine::AddHook(FrameStage::Render, [&] { doneInLateUpdate = req && req->isDone(); });
    Engine::Frame(0.02);
    // Without this the second frame would start the loads again, replace the requests under test
    // and start another routine.
    Engine::RemoveHook(hook);
    ASSERT_TRUE(req && missing);
    EXPECT_FALSE(doneInLateUpdate) << "not done before the end of the frame";
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->progress(), 1.0f);
    ASSERT_NE(req->Get<TextAsset>(), nullptr);
    EXPECT_EQ(req->Get<TextAsset>()->text, "async text");
    EXPECT_EQ(req->asset(), Resources::Load<TextAsset>("Data/notes"));
    // A request for a missing file still completes, with a null asset, so a routine waiting on it
    // does not hang.
    EXPECT_TRUE(missing->isDone());
    EXPECT_EQ(missing->asset(), nullptr);
    EXPECT_EQ(got, nullptr) << "the waiting routine resumes in a later frame";
    Engine::Frame(0.02);
    EXPECT_EQ(got, req->Get<TextAsset>());
    // Frames count from 0 after the reset, so the routine that began to wait in frame 0 continues
    // in frame 1.
    EXPECT_EQ(resumedIn, 1);
}

TEST_F(ContentFiles, UnloadAssetDropsOneAssetAndALaterLoadReadsItAgain) {
    WriteTrack();
    // Replaces the text written by WriteTrack, so that the versions before and after the unload
    // can be told apart.
    Write("Data/notes.txt", "first");
    TextAsset* notes = Resources::Load<TextAsset>("Data/notes");
    ASSERT_NE(notes, nullptr);
    Ref<TextAsset> ref(notes);
    Resources::UnloadAsset(notes);
    // The handle notices that its target is gone, but the raw pointer `notes` dangles from here on
    // and must not be used.
    EXPECT_FALSE(ref) << "handles to an unloaded asset read null";
    Write("Data/notes.txt", "second");
    TextAsset* again = Resources::Load<TextAsset>("Data/notes");
    ASSERT_NE(again, nullptr) << "an unloaded asset is read from disk again";
    // "second" proves that the file was read again and not served from the cache.
    EXPECT_EQ(again->text, "second");

    SceneObject* track = Resources::Load<SceneObject>("Prefabs/Track");
    ASSERT_NE(track, nullptr);
    Ref<SceneObject> trackRef(track);
    Ref<TextAsset> againRef(again);
    LogCapture cap;
    Resources::UnloadAsset(track);
    // A template is a tree of objects, not a single asset, so the call logs an error and leaves it
    // loaded.
    EXPECT_TRUE(cap.HasPart(LogLevel::Error, "UnloadAsset may only be used on individual assets"));
    EXPECT_TRUE(trackRef) << "a template is not unloaded singly";
    // Handles do not count as use: both assets are dropped here although `trackRef` and `againRef`
    // still refer to them, and both then read null.
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(trackRef);
    EXPECT_FALSE(againRef);
}

}  // namespace
