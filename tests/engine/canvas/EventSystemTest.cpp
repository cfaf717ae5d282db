/*
 * Sends presses, moves, scrolls and selection changes through the event system and checks which
 * handlers hear them, in what order and with what data. The handler components write "name:event"
 * entries into the shared g_journal and keep copies of the event data; a test then compares the
 * whole journal or filters it with Only. The fixture empties the journal before each test, and
 * longer tests empty it again between steps. Tests that call UILayout::Raycast directly bring the
 * canvases up to date first with Canvas::ForceUpdateCanvases.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "canvas/Binding.h"
#include "canvas/Button.h"
#include "canvas/CanvasGroup.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"

using namespace platform;
using namespace uitest;

namespace {

std::vector<std::string> g_journal;

// The entry starts with the object's name, as in "A:click", so calls on different objects can be
// told apart and their order compared.
void Note(const Component& c, const char* what) { g_journal.push_back(c.name() + ":" + what); }

/// Journal entries that end in `suffix`.
std::vector<std::string> Only(const std::string& suffix) {
    std::vector<std::string> out;
    // Matches the bare ending, so "select" would pick up "deselect" entries too; pass ":select" to
    // tell them apart. The size check comes first because the unsigned subtraction would wrap for
    // entries shorter than the suffix. Journal order is kept.
    for (auto& e : g_journal)
        if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e);
    return out;
}

/// Pointer events without dragging.
struct Recorder : Behaviour,
                  IPointerEnterHandler,
                  IPointerExitHandler,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler {
    // lastClick is kept apart from last because a touch sends its exit events after the click, and
    // those overwrite last.
    PointerEventData last, lastClick;
    void OnPointerEnter(PointerEventData& e) override { Note(*this, "enter"), last = e; }
    void OnPointerExit(PointerEventData& e) override { Note(*this, "exit"), last = e; }
    void OnPointerDown(PointerEventData& e) override { Note(*this, "down"), last = e; }
    void OnPointerUp(PointerEventData& e) override { Note(*this, "up"), last = e; }
    void OnPointerClick(PointerEventData& e) override { Note(*this, "click"), last = lastClick = e; }
};

struct Dragger : Behaviour,
                 IInitializePotentialDragHandler,
                 IBeginDragHandler,
                 IDragHandler,
                 IEndDragHandler {
    // When set, the handler clears useDragThreshold before the drag starts, so a move of one pixel
    // is enough. DragThresholdSettings switches it per case.
    bool noThreshold = false;
    // Whole events are kept in order of arrival because the tests check the position, delta and
    // dragging flag of particular ones, not just how many came.
    std::vector<PointerEventData> begins, drags, ends;
    void OnInitializePotentialDrag(PointerEventData& e) override {
        if (noThreshold) e.useDragThreshold = false;
    }
    void OnBeginDrag(PointerEventData& e) override { Note(*this, "begin"), begins.push_back(e); }
    void OnDrag(PointerEventData& e) override { Note(*this, "drag"), drags.push_back(e); }
    void OnEndDrag(PointerEventData& e) override { Note(*this, "end"), ends.push_back(e); }
};

// Takes both drops and scrolls. last holds whichever came later, so a test must read the drop's
// data before it sends a scroll.
struct Dropper : Behaviour, IDropHandler, IScrollHandler {
    PointerEventData last;
    void OnDrop(PointerEventData& e) override { Note(*this, "drop"), last = e; }
    void OnScroll(PointerEventData& e) override { Note(*this, "scroll"), last = e; }
};

// Hears the events that go to the selected object, wherever the pointer is. moved keeps the
// direction as a vector, (-1, 0) for a move to the left.
struct Selectee : Behaviour, ISelectHandler, IDeselectHandler, IUpdateSelectedHandler, IMoveHandler {
    Vector2 moved;
    void OnSelect(BaseEventData&) override { Note(*this, "select"); }
    void OnDeselect(BaseEventData&) override { Note(*this, "deselect"); }
    void OnUpdateSelected(BaseEventData&) override { Note(*this, "update"); }
    void OnMove(AxisEventData& e) override { Note(*this, "move"), moved = e.moveVector; }
};

/// A screen with entry points for data files.
struct ScreenProbe : Behaviour, IBindable {
    // The start values differ from what the tests send (7 for count, false for flag, "hi" for
    // said), so a call that did not arrive is noticed.
    int closed = 0, count = 0;
    bool flag = true;
    std::string said;
    void CloseUI() {
        ++closed;
        // The journal entry lets a test compare when this call ran relative to listeners added in
        // code; the counter alone could not show that.
        Note(*this, "CloseUI");
    }
    void SetCount(int n) { count = n; }
    void SetFlag(bool b) { flag = b; }
    void Say(const std::string& s) { said = s; }
    // Data files and persistent calls refer to the methods by these strings. EntryPointNames
    // returns them in this order with the built-in SetEnabled after them, and
    // BadPersistentCallsAreReportedAndTheOthersRun compares that list, so adding or reordering
    // entries here changes its expected value.
    void Bindings(BindingVisitor& v) override {
        v("CloseUI", this, &ScreenProbe::CloseUI);
        v("SetCount", this, &ScreenProbe::SetCount);
        v("SetFlag", this, &ScreenProbe::SetFlag);
        v("Say", this, &ScreenProbe::Say);
    }
};

class Events : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The journal is a global and outlives a test, so entries from the test before must go.
        g_journal.clear();
        // FailScreen names ScreenProbe as a component type in its data, so the type has to be
        // registered before Template::Build reads it.
        RegisterComponent<ScreenProbe>();
    }

    /// A full-screen element with an image.
    SceneObject* FullScreen(const std::string& name, SceneObject* parent) {
        // Anchors in opposite corners with a zero size delta make the element as large as its
        // parent, whatever that size is.
        SceneObject* o = MakeUI(name, parent, Place{{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}});
        o->AddComponent<Image>();
        return o;
    }
    /// A box with an image at `centre` (canvas units from the centre), returned as its object.
    SceneObject* BoxAt(const std::string& name, SceneObject* parent, Vector2 centre,
                       Vector2 size = {200, 200}) {
        return &Box(name, parent, centre, size)->gameObject();
    }
    // Turns an offset from the screen centre into a pointer position. BoxAt takes the same
    // offsets, so a box placed at {300, 700} is tapped with At({300, 700}), which is (840, 1660).
    static Vector2 At(Vector2 fromCentre) { return Vector2{540, 960} + fromCentre; }
};

// ---- hit-testing -----------------------------------------------------------------------------------

TEST_F(Events, TopMostRaycastTargetInDrawOrderIsHit) {
    struct Case {
        const char* name;
        std::function<void(SceneObject* a, SceneObject* a1, SceneObject* b)> change;
        const char* expected;  // nullptr: nothing
    };
    const Case cases[] = {
        {"later sibling over the earlier one's child", [](auto, auto, auto) {}, "B"},
        {"not a raycast target",
         [](auto, auto, SceneObject* b) { b->GetComponent<Image>()->SetRaycastTarget(false); }, "A1"},
        {"inactive", [](auto, auto, SceneObject* b) { b->SetActive(false); }, "A1"},
        {"graphic disabled", [](auto, auto, SceneObject* b) { b->GetComponent<Image>()->SetEnabled(false); },
         "A1"},
        {"group does not block",
         [](auto, auto, SceneObject* b) { b->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); }, "A1"},
        {"transparent group still blocks",
         [](auto, auto, SceneObject* b) { b->AddComponent<CanvasGroup>()->SetAlpha(0); }, "B"},
        {"child drawn over its parent",
         [](auto, SceneObject* a1, SceneObject* b) {
             // B must go and A1 must stop taking hits before A can be reached, since both are
             // drawn over it.
             b->SetActive(false);
             a1->GetComponent<Image>()->SetRaycastTarget(false);
         },
         "A"},
        {"earlier sibling after a reorder",
         [](auto, auto, SceneObject* b) { b->transform().SetAsFirstSibling(); }, "A1"},
        {"parent group off, top one gone",
         [](SceneObject* a, auto, SceneObject* b) {
             b->SetActive(false);
             // The group on A also covers its child A1, so with B gone nothing is left to hit.
             a->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
         },
         nullptr},
        {"a group that ignores its parents blocks on its own",
         [](SceneObject* a, SceneObject* a1, SceneObject* b) {
             b->SetActive(false);
             a->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
             // A's group still lets rays through, but A1's own group no longer takes that over
             // from its parent, so A1 is hit again while A is not.
             a1->AddComponent<CanvasGroup>()->SetIgnoreParentGroups(true);
         },
         "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* a = BoxAt("A", canvasObject, {0, 0});
        SceneObject* a1 = BoxAt("A1", a, {0, 0}, {100, 100});
        SceneObject* b = BoxAt("B", canvasObject, {50, 0});
        c.change(a, a1, b);
        Canvas::ForceUpdateCanvases();
        // The point lies in all three boxes: A spans -100 to 100 across, A1 -50 to 50 and B -50 to
        // 150, so x = 25 leaves the choice to draw order and the case's change. The update comes
        // after the change, because the hit test is to see the new state.
        RaycastResult hit = UILayout::Raycast(At({25, 0}));
        if (c.expected) {
            ASSERT_TRUE(hit.isValid());
            EXPECT_EQ(hit.gameObject->name(), c.expected);
            EXPECT_EQ(hit.depth, hit.graphic->depth());
        } else {
            EXPECT_FALSE(hit.isValid());
        }
        // The boxes must be gone before the next case builds its own, or the old ones would still
        // lie under the same point and take hits.
        DestroyImmediate(a);
        DestroyImmediate(b);
    }
}

// One pair of overlapping boxes on two canvases goes through the ordering rules in turn. With
// equal sorting orders the canvas enabled later wins; order 5 then lifts the first canvas;
// switching that canvas to camera mode puts it below the overlay although its order is still 5.
TEST_F(Events, CanvasesAreHitBySortingOrderAndOverlayAboveCamera) {
    SceneObject* second = SceneObject::CreateUI("Second");
    auto* secondCanvas = second->AddComponent<Canvas>();
    BoxAt("first box", canvasObject, {});
    BoxAt("second box", second, {});
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(UILayout::Raycast(At({})).gameObject->name(), "second box")
        << "same order: enabled later is on top";
    canvas->SetSortingOrder(5);
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(UILayout::Raycast(At({})).gameObject->name(), "first box");
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(UILayout::Raycast(At({})).gameObject->name(), "second box")
        << "an overlay draws over camera canvases";
    std::vector<RaycastResult> all;
    // RaycastAll lists hits from the top down, so index 1 is the box that the single Raycast does
    // not report.
    UILayout::RaycastAll(At({}), all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].gameObject->name(), "first box");
    // With the upper canvas disabled, the hit falls through to the camera canvas.
    secondCanvas->SetEnabled(false);
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(UILayout::Raycast(At({})).gameObject->name(), "first box");
}

// ---- routing ------------------------------------------------------------------------------------

TEST_F(Events, TapOnAChildReachesTheNearestHandlingParent) {
    SceneObject* menu = FullScreen("Menu", canvasObject);
    auto* menuRec = menu->AddComponent<Recorder>();
    // The hint has a Text but no handler of its own. It takes the hit, and the press has to climb
    // to Menu to find a Recorder.
    SceneObject* hint =
        MakeUI("mTips", menu, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -300}, {600, 80}});
    hint->AddComponent<Text>()->SetText("Tap to play");
    SceneObject* settings = BoxAt("mBtnSetting", menu, {300, 700}, {120, 120});
    auto* settingsRec = settings->AddComponent<Recorder>();

    Tap(At({0, -300}));
    EXPECT_EQ(Only("down"), (std::vector<std::string>{"Menu:down"}));
    EXPECT_EQ(Only("click"), (std::vector<std::string>{"Menu:click"}));
    // The event keeps two objects apart: the raycast result names what was hit, the hint, while
    // pointerPress names the object whose handler took the press, the menu.
    EXPECT_EQ(menuRec->lastClick.pointerCurrentRaycast.gameObject.TryGet(), hint) << "the text was hit";
    EXPECT_EQ(menuRec->lastClick.pointerPress.TryGet(), menu);
    EXPECT_EQ(menuRec->lastClick.position, At({0, -300}));

    g_journal.clear();
    // The settings button lies inside the menu and has a Recorder, so the search for a click
    // handler stops there and the menu gets no click. Enter events do not stop at the first
    // handler, as the check further down shows.
    Tap(At({300, 700}));
    EXPECT_EQ(Only("click"), (std::vector<std::string>{"mBtnSetting:click"}))
        << "the control takes its own tap";
    EXPECT_EQ(settingsRec->lastClick.clickCount, 1);
    EXPECT_EQ(Only("enter"), (std::vector<std::string>{"mBtnSetting:enter", "Menu:enter"}))
        << "a new touch enters the control and every parent";
}

// The boxes are 200 wide and centred at -200 and 200, so they cover -300 to -100 and 100 to 300
// and do not overlap.
TEST_F(Events, ClickNeedsPressAndReleaseOnTheSameHandler) {
    SceneObject* a = BoxAt("A", canvasObject, {-200, 0});
    SceneObject* b = BoxAt("B", canvasObject, {200, 0});
    a->AddComponent<Recorder>();
    b->AddComponent<Recorder>();

    Pointer(PointerAction::Down, At({-200, 0}));
    Pointer(PointerAction::Up, At({200, 0}));
    EXPECT_TRUE(Only("click").empty());
    EXPECT_EQ(Only("up"), (std::vector<std::string>{"A:up"})) << "the release goes to what took the press";

    g_journal.clear();
    Pointer(PointerAction::Down, At({-200, 0}));
    Pointer(PointerAction::Move, At({200, 0}));
    // -210 is inside A again. Where the pointer went in between does not matter, as nothing here
    // handles drags and so nothing cancels the press; the object under the release decides.
    Pointer(PointerAction::Move, At({-210, 5}));
    Pointer(PointerAction::Up, At({-210, 5}));
    EXPECT_EQ(Only("click"), (std::vector<std::string>{"A:click"})) << "back on it before the release";
}

// Press and drag belong to different objects here: the item takes the press, and its parent list
// takes the drag. Starting the drag must therefore end the item's press early, with an up event
// and no click.
TEST_F(Events, DragBeginsAtTheThresholdAndCancelsTheClickBelow) {
    SceneObject* list = FullScreen("list", canvasObject);
    auto* drag = list->AddComponent<Dragger>();
    SceneObject* item = BoxAt("item", list, {});
    item->AddComponent<Recorder>();
    const Vector2 press = At({});

    Pointer(PointerAction::Down, press);
    Pointer(PointerAction::Move, press + Vector2{9, 0});
    EXPECT_TRUE(drag->begins.empty()) << "9 pixels are below the threshold";
    // The distance is measured from the press, so two short moves add up. The limit itself counts:
    // exactly 10 pixels start the drag with the default threshold of 10.
    Pointer(PointerAction::Move, press + Vector2{10, 0});
    ASSERT_EQ(drag->begins.size(), 1u);
    ASSERT_EQ(drag->drags.size(), 1u) << "the drag starts with the move that crossed the threshold";
    EXPECT_EQ(drag->begins[0].position, (press + Vector2{10, 0}));
    EXPECT_EQ(drag->begins[0].pressPosition, press);
    // The previous event was at 9 and this one is at 10, so the delta is 1. The 9 pixels moved
    // before the drag began are not handed over.
    EXPECT_EQ(drag->drags[0].delta, (Vector2{1, 0})) << "movement since the previous event";
    EXPECT_EQ(Only("up"), (std::vector<std::string>{"item:up"}))
        << "the press below ends when the drag starts";

    Pointer(PointerAction::Move, press + Vector2{64, 0});
    ASSERT_EQ(drag->drags.size(), 2u);
    // From 10 to 64 is 54.
    EXPECT_EQ(drag->drags[1].delta, (Vector2{54, 0}));
    EXPECT_TRUE(drag->drags[1].dragging);
    Pointer(PointerAction::Up, press + Vector2{64, 0});
    EXPECT_EQ(drag->ends.size(), 1u);
    // The release at 64 is still inside the item, which reaches 100 from its centre, so without
    // the drag this would have been a click.
    EXPECT_TRUE(Only("click").empty());
    EXPECT_EQ(Only("up").size(), 1u) << "no second up";
}

TEST_F(Events, DragThresholdSettings) {
    struct Case {
        const char* name;
        int threshold;
        bool noThreshold;
        float move;
        bool drags;
    };
    // The pairs 9.9 against 10 and 10 against 10 pin the comparison down: reaching the threshold
    // is enough. The last case keeps the threshold at 10 and lets the handler switch it off for
    // its own drag.
    const Case cases[] = {
        {"default, short", 10, false, 9.9f, false},
        {"default, long", 10, false, 10, true},
        {"larger threshold", 30, false, 25, false},
        {"zero threshold", 0, false, 1, true},
        {"handler turns the threshold off", 10, true, 1, true},
    };
    SceneObject* area = FullScreen("area", canvasObject);
    auto* drag = area->AddComponent<Dragger>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The component and the event system are shared by the cases, so recorded drags, the
        // handler's flag and the threshold are set anew each time, before the press.
        drag->begins.clear();
        drag->noThreshold = c.noThreshold;
        eventSystem->SetPixelDragThreshold(c.threshold);
        Pointer(PointerAction::Down, At({}));
        Pointer(PointerAction::Move, At({0, c.move}));
        EXPECT_EQ(drag->begins.size(), c.drags ? 1u : 0u);
        // The release ends the drag or the press, so the next case starts with a fresh one.
        Pointer(PointerAction::Up, At({0, c.move}));
    }
}

TEST_F(Events, DropGoesWhereTheDragEndsAndScrollBubbles) {
    SceneObject* src = BoxAt("src", canvasObject, {-300, 0});
    src->AddComponent<Dragger>();
    SceneObject* bin = BoxAt("bin", canvasObject, {300, 0});
    auto* binRec = bin->AddComponent<Dropper>();
    // The label covers the middle of the bin and has no handler, so the drop and the scroll both
    // hit it first and must climb to the bin.
    SceneObject* label = BoxAt("label", bin, {}, {50, 50});
    (void)label;
    Pointer(PointerAction::Down, At({-300, 0}));
    // This move of 300 pixels starts the drag on src; the next one carries it over the bin.
    Pointer(PointerAction::Move, At({0, 0}));
    Pointer(PointerAction::Move, At({300, 0}));
    Pointer(PointerAction::Up, At({300, 0}));
    EXPECT_EQ(Only("drop"), (std::vector<std::string>{"bin:drop"}));
    EXPECT_EQ(binRec->last.pointerDrag.TryGet(), src);
    // The source hears the end last, so by then the drop target has already run.
    EXPECT_EQ(g_journal.back(), "src:end") << "end drag after the drop";

    // QueueScroll just puts the scroll in the queue; it is delivered when the next frame runs.
    EventSystem::QueueScroll(At({300, 0}), {0, -3});
    Frame();
    EXPECT_EQ(g_journal.back(), "bin:scroll");
    EXPECT_EQ(binRec->last.scrollDelta, (Vector2{0, -3}));
}

// P holds A and B side by side, and A holds A1. Enter and exit go to the hit object and its
// parents, from the inside outwards, except for parents that the old and the new position share.
TEST_F(Events, EnterAndExitFollowTheHierarchy) {
    SceneObject* p = BoxAt("P", canvasObject, {}, {800, 800});
    SceneObject* a = BoxAt("A", p, {-200, 0});
    SceneObject* a1 = BoxAt("A1", a, {}, {100, 100});
    SceneObject* b = BoxAt("B", p, {200, 0});
    for (SceneObject* o : {p, a, a1, b}) o->AddComponent<Recorder>();

    Pointer(PointerAction::Move, At({-200, 0}), kMousePointerId);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"A1:enter", "A:enter", "P:enter"}));
    g_journal.clear();
    Pointer(PointerAction::Move, At({200, 0}), kMousePointerId);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"A1:exit", "A:exit", "B:enter"}))
        << "the shared parent stays";
    EXPECT_TRUE(eventSystem->IsPointerOverGameObject(kMousePointerId));
    g_journal.clear();
    // P reaches 400 from the centre, so 600 is outside everything. The exits come in the order in
    // which the objects were entered: P was entered on the first move and B on the second.
    Pointer(PointerAction::Move, At({0, 600}), kMousePointerId);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"P:exit", "B:exit"}));
    EXPECT_FALSE(eventSystem->IsPointerOverGameObject(kMousePointerId));

    g_journal.clear();
    // Tap sends a touch, which has no position before the press. Enter, down, up, click and exit
    // therefore all belong to this one tap, and the exits come after the click.
    Tap(At({-200, 0}));
    EXPECT_EQ(g_journal, (std::vector<std::string>{"A1:enter", "A:enter", "P:enter", "A1:down", "A1:up",
                                                   "A1:click", "A1:exit", "A:exit", "P:exit"}))
        << "a touch enters on press and leaves on release";
}

TEST_F(Events, SecondTapSoonAfterCountsAsADoubleClick) {
    auto* rec = BoxAt("A", canvasObject, {})->AddComponent<Recorder>();
    Tap(At({}));
    Tap(At({}));
    EXPECT_EQ(rec->lastClick.clickCount, 2);
    // The idle frames let enough time pass that the third tap no longer belongs to the series, so
    // its count starts again at 1.
    for (int i = 0; i < 30; ++i) Frame();
    Tap(At({}));
    EXPECT_EQ(rec->lastClick.clickCount, 1);
}

/// Publishes each drag's movement for the frame, as the HUD does for the steering.
struct DragSurface : Behaviour, IBeginDragHandler, IDragHandler {
    // Static, so that Steering can read it without a reference to the surface. It also outlives a
    // test, which is why the test zeroes it before sending input.
    static inline Vector2 moved;
    void OnBeginDrag(PointerEventData&) override {}
    // Adds up instead of assigning, so several drag events within one frame would be summed and
    // none lost.
    void OnDrag(PointerEventData& e) override { moved = moved + e.delta; }
    // Clears the movement after the frame's Update calls have read it. Clearing it in Update would
    // make the result depend on which component ran first.
    void LateUpdate() override { moved = Vector2::zero(); }
};
struct Steering : Behaviour {
    std::vector<float> seen;
    // Takes one sample per frame, so a frame without movement shows up as 0 and not as a gap.
    void Update() override { seen.push_back(DragSurface::moved.x); }
};

TEST_F(Events, PointerEventsArriveBeforeTheFramesUpdates) {
    FullScreen("UI_Game", canvasObject)->AddComponent<DragSurface>();
    auto* steering = SceneObject::Create("steer")->AddComponent<Steering>();
    DragSurface::moved = Vector2::zero();
    // Pointer runs a frame for each event, so three events and the final Frame give four samples.
    // The press moves nothing, the move to 20 passes the threshold and is delivered at once, 74 -
    // 20 gives 54, and the idle frame gives 0.
    Pointer(PointerAction::Down, At({}));
    Pointer(PointerAction::Move, At({20, 0}));
    Pointer(PointerAction::Move, At({74, 0}));
    Frame();
    EXPECT_EQ(steering->seen, (std::vector<float>{0, 20, 54, 0}))
        << "each frame's Update sees that frame's drag, and the next frame starts from zero";
}

// ---- controls -----------------------------------------------------------------------------------

TEST_F(Events, GroupsRuleHitsAndInteraction) {
    struct Case {
        const char* name;
        std::function<void(CanvasGroup&)> set;
        // Both expected counts matter: with 0 and 0 the tap was swallowed by the button and did
        // not reach the background either.
        int buttonClicks, backClicks;
    };
    const Case cases[] = {
        {"transparent group still catches the tap", [](CanvasGroup& g) { g.SetAlpha(0); }, 1, 0},
        {"blocksRaycasts off lets it through", [](CanvasGroup& g) { g.SetBlocksRaycasts(false); }, 0, 1},
        {"not interactable: hit but no click", [](CanvasGroup& g) { g.SetInteractable(false); }, 0, 0},
    };
    SceneObject* back = FullScreen("back", canvasObject);
    back->AddComponent<Recorder>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_journal.clear();
        SceneObject* screen = FullScreen("screen", canvasObject);
        // The screen's own image would catch a tap that passes the button, so it is taken out of
        // hit testing and just the button stands between the tap and the background.
        screen->GetComponent<Image>()->SetRaycastTarget(false);
        auto* group = screen->AddComponent<CanvasGroup>();
        auto* button = BoxAt("button", screen, {})->AddComponent<Button>();
        int clicks = 0;
        // The listener refers to a local variable. The screen and its button are destroyed at the
        // end of the same round, before that variable goes out of scope.
        button->onClick.Add([&] { ++clicks; });
        c.set(*group);
        Tap(At({}));
        EXPECT_EQ(clicks, c.buttonClicks);
        EXPECT_EQ(Only("back:click").size(), std::size_t(c.backClicks));
        DestroyImmediate(screen);
    }
}

TEST_F(Events, ButtonTintFollowsThePointerAndPressSelects) {
    Image* img = Box("btn", canvasObject, {}, {200, 100});
    auto* button = img->gameObject().AddComponent<Button>();
    // The button tints the graphic it is given here, and that image is the one whose colour the
    // test reads.
    button->SetTargetGraphic(Ref<Graphic>(img));
    Frame();
    EXPECT_EQ(img->rendererColor(), button->colors().normalColor);
    Pointer(PointerAction::Down, At({}));
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Pressed);
    EXPECT_EQ(img->rendererColor(), button->colors().pressedColor);
    // The press alone selects the button, before the release. That is why the state after the
    // release is Selected and not the normal one.
    EXPECT_EQ(eventSystem->currentSelectedGameObject(), &img->gameObject());
    Pointer(PointerAction::Up, At({}));
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Selected);
    // 500 is far above the button, whose half height is 50, and nothing else is there to select.
    Tap(At({0, 500}));
    EXPECT_EQ(eventSystem->currentSelectedGameObject(), nullptr) << "a press elsewhere deselects";
    // No frame runs before the colour is read, so the tint has to change within the call itself.
    button->SetInteractable(false);
    EXPECT_EQ(img->rendererColor(), button->colors().disabledColor);
}

TEST_F(Events, ToggleNotifiesOnlyWhenAskedTo) {
    SceneObject* o = BoxAt("mBtnAutio", canvasObject, {});
    auto* toggle = o->AddComponent<Toggle>();
    Image* check = Box("Checkmark", o, {}, {50, 50});
    toggle->SetGraphic(Ref<Graphic>(check));
    std::vector<bool> heard;
    toggle->onValueChanged.Add([&](bool on) { heard.push_back(on); });

    // A new toggle is on, so this is a real change of state and the empty list proves that the
    // notice was held back, not that nothing happened.
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(check->rendererColor().a, 0.0f) << "the checkmark follows even without notice";
    toggle->SetIsOn(false);
    EXPECT_TRUE(heard.empty()) << "no change, no notice";
    toggle->SetIsOn(true);
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    EXPECT_EQ(check->rendererColor().a, 1.0f);

    // The checkmark lies over the toggle's centre and takes the hit, although it is hidden by an
    // alpha of 0 or shown by 1. The click climbs from it to its parent, the toggle.
    Tap(At({}));
    EXPECT_FALSE(toggle->isOn()) << "a click flips it (the checkmark's tap reaches the toggle)";
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    toggle->SetInteractable(false);
    // The toggle was off and stays off, and the count of two notices shows that the tap did not
    // switch it on and back.
    Tap(At({}));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(Events, ToggleBindingGetsTheNewStateUnlessTheDataFixesOne) {
    auto* probe = canvasObject->AddComponent<ScreenProbe>();
    auto* toggle = BoxAt("t", canvasObject, {})->AddComponent<Toggle>();
    // The first call has no argument in the data, so it receives the toggle's new state. The
    // second carries a 7 of its own and receives that.
    toggle->onValueChangedPersistent.Add(Ref<Object>(probe), "SetFlag");
    toggle->onValueChangedPersistent.Add(Ref<Object>(probe), "SetCount", 7);
    Tap(At({}));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(probe->flag);
    EXPECT_EQ(probe->count, 7);
    toggle->onValueChangedPersistent.Clear();
    // The tap turns the toggle on, so passing the state would set the flag to true. Seeing false
    // proves that the fixed argument was used.
    toggle->onValueChangedPersistent.Add(Ref<Object>(probe), "SetFlag", false);
    Tap(At({}));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_FALSE(probe->flag) << "the data's own argument wins";
}

// ---- persistent bindings ------------------------------------------------------------------------

nlohmann::json FailScreen() {
    // The three onClick lists run in parallel, one position per call. The first call is CloseUI on
    // the ScreenProbe with null, as it takes no argument; the second is SetActive on Panel with
    // false. The lists must stay equally long and in the same order.
    return {{"name", "UI_Fail"},
            {"rect", {{"sizeDelta", {400, 300}}}},
            {"components", {{{"type", "ScreenProbe"}}}},
            {"children",
             {{{"name", "mBtnRestart"},
               {"rect", {{"sizeDelta", {200, 100}}}},
               {"components",
                {{{"type", "Image"}},
                 {{"type", "Button"},
                  {"fields",
                   {{"onClickTargets", {{{"ref", ""}, {"component", "ScreenProbe"}}, {{"ref", "Panel"}}}},
                    {"onClickMethods", {"CloseUI", "SetActive"}},
                    {"onClickArgs", {nullptr, false}}}}}}}},
              {{"name", "Panel"}, {"rect", {{"sizeDelta", {10, 10}}}}}}}};
}

TEST_F(Events, DataBoundClickCallsTheClonesOwnEntryPoint) {
    LogCapture log;
    SceneObject* tmpl = Template::Build(FailScreen(), "UI/UI_Fail");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // Two clones of one template show whether a binding still points at the template or at the
    // other clone. They sit 1000 apart vertically, so a tap on one button cannot reach the other.
    SceneObject* first = Instantiate(*tmpl, &canvasObject->transform());
    SceneObject* second = Instantiate(*tmpl, &canvasObject->transform());
    RT(first).SetAnchoredPosition({0, 500});
    RT(second).SetAnchoredPosition({0, -500});
    auto* button = first->transform().Find("mBtnRestart")->gameObject().GetComponent<Button>();
    button->onClick.Add([] { g_journal.push_back("code listener"); });

    Tap(At({0, 500}));
    auto* p1 = first->GetComponent<ScreenProbe>();
    auto* p2 = second->GetComponent<ScreenProbe>();
    EXPECT_EQ(p1->closed, 1);
    EXPECT_EQ(p2->closed, 0) << "the binding was remapped to each clone";
    // The template's own probe must stay untouched, which rules out a binding that was copied
    // without being redirected.
    EXPECT_EQ(tmpl->GetComponent<ScreenProbe>()->closed, 0);
    EXPECT_FALSE(first->transform().Find("Panel")->gameObject().activeSelf())
        << "built-in SetActive with false";
    EXPECT_TRUE(second->transform().Find("Panel")->gameObject().activeSelf());
    EXPECT_EQ(g_journal, (std::vector<std::string>{"UI_Fail(Clone):CloseUI", "code listener"}))
        << "data calls run before code listeners";
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // The second button is tapped too, to show that its binding works and that it leads to its own
    // screen.
    Tap(At({0, -500}));
    EXPECT_EQ(p2->closed, 1);
    DestroyImmediate(tmpl);
}

TEST_F(Events, BadPersistentCallsAreReportedAndTheOthersRun) {
    auto* probe = canvasObject->AddComponent<ScreenProbe>();
    SceneObject* gone = SceneObject::Create("gone");
    auto* button = BoxAt("mBtnRestart", canvasObject, {})->AddComponent<Button>();
    auto& calls = button->onClickPersistent;
    // Five calls are wrong in five different ways: a lost target, an unknown name, an argument of
    // the wrong type, one too many and one too few. The last two calls are good and must run all
    // the same.
    calls.Add(Ref<Object>(gone), "SetActive", true);
    calls.Add(Ref<Object>(probe), "Vanish");
    calls.Add(Ref<Object>(probe), "SetCount", "three");
    calls.Add(Ref<Object>(probe), "CloseUI", 1);
    // A toggle would fill in its new state here, but a button click has no value to pass, so the
    // missing argument is an error.
    calls.Add(Ref<Object>(probe), "SetFlag");
    calls.Add(Ref<Object>(probe), "Say", "hi");
    calls.Add(Ref<Object>(probe), "SetEnabled", false);
    // Destroyed after the call was added, so the stored reference is valid at first and found
    // empty when the click runs.
    DestroyImmediate(gone);
    LogCapture log;
    button->Press();
    const char* problems[] = {"onClick call 0: the target is missing",
                              "onClick call 1: 'Vanish' is not an entry point",
                              "onClick call 2: 'SetCount' needs a whole number argument",
                              "onClick call 3: 'CloseUI' takes no argument",
                              "onClick call 4: 'SetFlag' needs a true or false argument"};
    for (const char* p : problems) EXPECT_TRUE(log.HasPart(LogLevel::Error, p)) << p;
    // Exactly one error per bad call; this also shows that the two good calls logged none.
    EXPECT_EQ(log.Count(LogLevel::Error), std::size(problems));
    EXPECT_EQ(probe->said, "hi") << "good calls after bad ones still run";
    EXPECT_FALSE(probe->enabled()) << "built-in SetEnabled";
    // A call with an argument too many is refused as a whole, not run with the argument dropped.
    EXPECT_EQ(probe->closed, 0);

    const auto names = EntryPointNames(*probe);
    EXPECT_EQ(names, (std::vector<std::string>{"CloseUI", "SetCount", "SetFlag", "Say", "SetEnabled"}));
}

// ---- selection and navigation -------------------------------------------------------------------

TEST_F(Events, SelectedObjectGetsUpdatesAndMoves) {
    auto* sel = BoxAt("field", canvasObject, {})->AddComponent<Selectee>();
    eventSystem->SetSelectedGameObject(&sel->gameObject());
    Frame();
    Frame();
    EXPECT_EQ(Only("update").size(), 2u) << "one update-selected per frame";
    // The move carries no position; it reaches the field because that is the selected object.
    EventSystem::QueueMove(MoveDirection::Left);
    Frame();
    EXPECT_EQ(sel->moved, (Vector2{-1, 0}));
    g_journal.clear();
    eventSystem->SetSelectedGameObject(nullptr);
    // Deselection is reported within the call, as no frame runs in between.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"field:deselect"}));
}

// ---- faults --------------------------------------------------------------------------------------

struct Thrower : Behaviour, IPointerClickHandler {
    int calls = 0;
    void OnPointerClick(PointerEventData&) override {
        // Counted before the throw, so the test can tell a handler that ran and failed from one
        // that was not called.
        ++calls;
        throw std::runtime_error("boom");
    }
};

struct SelfDestroyer : Behaviour, IPointerDownHandler, IPointerClickHandler {
    // Removes the object while its own press is being delivered, so the event system must not rely
    // on the press target still being there when the release comes.
    void OnPointerDown(PointerEventData&) override { DestroyImmediate(&gameObject()); }
    void OnPointerClick(PointerEventData&) override { Note(*this, "click"); }
};

TEST_F(Events, FaultyHandlersAreLoggedAndDeliveryGoesOn) {
    LogCapture log;
    auto* thrower = BoxAt("thrower", canvasObject, {-300, 0})->AddComponent<Thrower>();
    BoxAt("doomed", canvasObject, {300, 0})->AddComponent<SelfDestroyer>();
    Tap(At({-300, 0}));
    // The second tap shows that the exception left no half-finished press behind: the handler is
    // called again and logs a second error.
    Tap(At({-300, 0}));
    EXPECT_EQ(thrower->calls, 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "boom"));
    Tap(At({300, 0}));
    EXPECT_TRUE(Only("click").empty()) << "destroyed by its own press: no click";
    // Still two, so the vanished press target caused no error of its own.
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

TEST_F(Events, WithoutAnEventSystemInputIsDroppedWithOneWarning) {
    DestroyImmediate(&eventSystem->gameObject());
    auto* rec = BoxAt("A", canvasObject, {})->AddComponent<Recorder>();
    (void)rec;
    LogCapture log;
    // A pointer only moving over a scene that cannot hear it is dropped without a word.
    EventSystem::QueuePointer(PointerAction::Move, At({}));
    Engine::Frame(1.0 / 60);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    // The queue is emptied although nobody listens. Otherwise it would keep growing, and old
    // events would reach an event system created later.
    EXPECT_EQ(EventSystem::QueuedCount(), 0u);
    Tap(At({}));
    // Tapped twice to show that the warning is not repeated.
    Tap(At({}));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << "a press is worth one warning";
    EXPECT_EQ(EventSystem::QueuedCount(), 0u);
    EXPECT_TRUE(g_journal.empty());
    SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    // Exactly one click arrives: input works again with the new event system, and the two earlier
    // taps are not replayed.
    Tap(At({}));
    EXPECT_EQ(Only("click"), (std::vector<std::string>{"A:click"}));
}

}  // namespace
