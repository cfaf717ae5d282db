/*
 * Checks canvas layout from anchors to screen pixels: rectangles, canvas scaling, group alpha,
 * grids, meshes, text and enum loading from JSON. A typical test builds objects under the
 * fixture's canvas, changes properties, runs Canvas::ForceUpdateCanvases() or Frame() to carry the
 * changes down the hierarchy, then compares corners, meshes or raycast hits with numbers worked
 * out by hand. Those numbers rest on a 1080 x 1920 screen, whose centre is pixel (540, 960),
 * unless the test resizes it. World corners can be read as pixels while the canvas is an overlay;
 * the camera and world canvas tests go through UILayout::Raycast instead.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "canvas/GridLayoutGroup.h"
#include "canvas/Text.h"
#include "canvas/VertexHelper.h"
#include "math/Math.h"
#include "render/Camera.h"
#include "tween/Tween.h"

using namespace platform;
using namespace uitest;

namespace {

/// Bottom-left and top-right corners of an element in world space (screen pixels on an overlay canvas).
struct Box2 {
    Vector2 min, max;
};
// Corners 0 and 2 are diagonal opposites, so these two describe the whole box as long as the
// element is not rotated.
Box2 WorldBox(SceneObject* o) {
    Vector3 c[4];
    RT(o).GetWorldCorners(c);
    return {c[0].xy(), c[2].xy()};
}

// Checks each side separately and prints the object's name, so a failure tells which edge moved.
// Tests that divide by a scale factor pass a wider tolerance for float rounding.
void ExpectBox(SceneObject* o, Vector2 min, Vector2 max, float tol = 1e-3f) {
    Box2 b = WorldBox(o);
    EXPECT_NEAR(b.min.x, min.x, tol) << o->name();
    EXPECT_NEAR(b.min.y, min.y, tol) << o->name();
    EXPECT_NEAR(b.max.x, max.x, tol) << o->name();
    EXPECT_NEAR(b.max.y, max.y, tol) << o->name();
}

using UiLayout = UiTest;

// ---- rectangles ------------------------------------------------------------------------------------

TEST_F(UiLayout, AnchoredAndStretchedRectsLandOnTheirScreenPixels) {
    // Place lists anchor min, anchor max, pivot, anchored position and size delta. For the first
    // case the anchor point is (540, 960), the pivot lands on (550, 980), and half of 200 x 100 on
    // each side gives 450..650 by 930..1030.
    struct Case {
        const char* name;
        Place place;
        Vector2 min, max;  // expected screen corners at 1080 x 1920
    };
    // With split anchors the size delta is added to the anchor span. "Full stretch, shrunk" is
    // 1080 - 40 = 1040 wide about the centre, so x runs 20..1060. In the top strip the pivot is
    // the top edge, so 1920 - 10 = 1910 is the top and 200 below it is 1710.
    const Case cases[] = {
        {"centred, moved",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {200, 100}},
         {450, 930},
         {650, 1030}},
        {"top-right corner", {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {100, 50}}, {975, 1865}, {1075, 1915}},
        {"bottom-left corner", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {64, 32}}, {0, 0}, {64, 32}},
        {"full stretch, shrunk", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}}, {20, 30}, {1060, 1890}},
        {"horizontal band", {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-100, 50}}, {50, 935}, {1030, 985}},
        {"top strip, pivot top", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 200}}, {0, 1710}, {1080, 1910}},
    };
    std::vector<SceneObject*> objects;
    // Objects are pushed in case order, because the loop below pairs objects[i] with cases[i].
    // They are siblings that share a single layout pass.
    for (const Case& c : cases) objects.push_back(MakeUI(c.name, canvasObject, c.place));
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(RT(canvasObject).sizeDelta(), (Vector2{1080, 1920})) << "the canvas is the size of the screen";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectBox(objects[i], cases[i].min, cases[i].max);
        Rect r = RT(objects[i]).rect();
        EXPECT_NEAR(r.width, cases[i].max.x - cases[i].min.x, 1e-3f);
        EXPECT_NEAR(r.height, cases[i].max.y - cases[i].min.y, 1e-3f);
    }
}

TEST_F(UiLayout, OffsetsAndNestingFollowTheParentsRectangle) {
    SceneObject* panel = MakeUI("panel", canvasObject, Place{{0, 0}, {1, 1}});
    // Offsets are measured from the matching anchor corner: the minimum from (0, 0), the maximum
    // from (1080, 1920). Negative maximum offsets therefore pull the top-right corner inwards, to
    // (1050, 1880).
    RT(panel).SetOffsetMin({10, 20});
    RT(panel).SetOffsetMax({-30, -40});
    SceneObject* corner = MakeUI("corner", panel, Place{{0, 0}, {0, 0}, {0, 0}, {5, 5}, {10, 10}});
    // The anchors cover the right half of the panel, not of the screen: the panel is 1040 wide
    // from x = 10, so the left edge is 10 + 520 = 530.
    SceneObject* half = MakeUI("half", panel, Place{{0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    Canvas::ForceUpdateCanvases();
    ExpectBox(panel, {10, 20}, {1050, 1880});
    ExpectBox(corner, {15, 25}, {25, 35});
    ExpectBox(half, {530, 20}, {1050, 1880});

    // A hidden screen: both offsets moved by the reference width keeps the size, off to the right.
    RT(panel).SetOffsetMin({1080, 0});
    RT(panel).SetOffsetMax({1080, 0});
    EXPECT_EQ(RT(panel).offsetMin(), (Vector2{1080, 0}));
    Canvas::ForceUpdateCanvases();
    ExpectBox(panel, {1080, 0}, {2160, 1920});
    SCOPED_TRACE("children follow a resized parent at the next layout");
    // The corner was not touched since the first layout; its offset of 5 is simply applied to the
    // panel's new origin at (1080, 0).
    ExpectBox(corner, {1085, 5}, {1095, 15});
}

TEST_F(UiLayout, SettersPlaceTheElementAtOnceAndTheSizeCanBeSetAlongOneAxis) {
    // Settles the canvas size first, because the positions below are read without another update
    // and depend on the parent's rectangle.
    Canvas::ForceUpdateCanvases();
    SceneObject* badge =
        MakeUI("badge", canvasObject, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {80, 40}});
    // The centre anchor is (540, 960), so the pivot must be at (640, 760) as soon as the setter
    // returns.
    RT(badge).SetAnchoredPosition({100, -200});
    EXPECT_NEAR(badge->transform().position().x, 640, 1e-3f) << "no layout pass needed to read the position";
    EXPECT_NEAR(badge->transform().position().y, 760, 1e-3f);
    RT(badge).SetAnchoredPosition3D({0, 0, 7});
    EXPECT_EQ(RT(badge).anchoredPosition3D(), (Vector3{0, 0, 7}));

    SceneObject* strip =
        MakeUI("strip", canvasObject, Place{{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {}, {0, 50}});
    // The call takes a final width, not a delta. The anchors already span 1080 units, so the
    // stored size delta has to become 200 - 1080 = -880 to leave a rectangle 200 wide.
    RT(strip).SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 200);
    EXPECT_EQ(RT(strip).anchorMin(), (Vector2{0, 0.5f})) << "anchors kept";
    EXPECT_NEAR(RT(strip).rect().width, 200, 1e-3f);
    EXPECT_NEAR(RT(strip).sizeDelta().x, 200 - 1080, 1e-3f);
}

// ---- the canvas scaler -------------------------------------------------------------------------

TEST_F(UiLayout, ScalerMatchesWidthOrHeightOnAnotherScreen) {
    struct Case {
        const char* name;
        ScreenMatchMode mode;
        float match;
        float scale;  // expected for a 1080 x 1080 screen and a 1080 x 1920 reference
    };
    // The width ratio is 1080 / 1080 = 1 and the height ratio 1080 / 1920 = 0.5625. Halfway is
    // their geometric mean, sqrt(1 * 0.5625) = 0.75, where an arithmetic mean would give 0.78125.
    // Expand takes the smaller ratio, so the whole reference area fits; Shrink takes the larger.
    const Case cases[] = {
        {"match width", ScreenMatchMode::MatchWidthOrHeight, 0, 1.0f},
        {"match height", ScreenMatchMode::MatchWidthOrHeight, 1, 0.5625f},
        {"halfway (geometric)", ScreenMatchMode::MatchWidthOrHeight, 0.5f, 0.75f},
        {"expand", ScreenMatchMode::Expand, 0, 0.5625f},
        {"shrink", ScreenMatchMode::Shrink, 0, 1.0f},
    };
    auto* scaler = canvasObject->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1080, 1920});
    SceneObject* corner =
        MakeUI("corner", canvasObject, Place{{1, 1}, {1, 1}, {0.5f, 0.5f}, {-100, -100}, {100, 100}});
    Image* cornerImage = corner->AddComponent<Image>();
    SceneObject* full = MakeUI("full", canvasObject, Place{{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}});
    // The screen changes after the objects exist, so each update in the loop has to resize the
    // canvas and move children that were created for another size.
    Screen::SetSize(1080, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scaler->SetScreenMatchMode(c.mode);
        scaler->SetMatchWidthOrHeight(c.match);
        Canvas::ForceUpdateCanvases();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
        // At scale 0.5625 the canvas is 1080 / 0.5625 = 1920 units wide, though it still covers
        // 1080 pixels.
        EXPECT_NEAR(RT(canvasObject).sizeDelta().x, 1080 / c.scale, 1e-2f) << "canvas units = pixels / scale";
        EXPECT_NEAR(RT(canvasObject).sizeDelta().y, 1080 / c.scale, 1e-2f);
        // The inset of 100 canvas units shrinks with the scale. At 0.5625 the centre is 1080 -
        // 56.25 = 1023.75, and the box reaches 28.125 pixels to each side of it.
        const float centre = 1080 - 100 * c.scale;
        ExpectBox(corner, {centre - 50 * c.scale, centre - 50 * c.scale},
                  {centre + 50 * c.scale, centre + 50 * c.scale}, 1e-2f);
        ExpectBox(full, {0, 0}, {1080, 1080}, 1e-2f);
        // In canvas units the corner box keeps its size, 100 units in from the corner.
        const float half = 540 / c.scale;
        // This rectangle has its origin at the canvas centre. At scale 0.5625 half the canvas is
        // 960 units, so the left edge is 960 - 100 - 50 = 810.
        const Rect cr = cornerImage->canvasRect();
        EXPECT_NEAR(cr.x, half - 150, 1e-2f);
        EXPECT_NEAR(cr.y, half - 150, 1e-2f);
        EXPECT_NEAR(cr.width, 100, 1e-3f);
    }
    // On the reference screen the scale is 1 whichever axis is matched.
    Screen::SetSize(1080, 1920);
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(canvas->scaleFactor(), 1.0f, 1e-6f);
}

TEST_F(UiLayout, CameraCanvasMapsLikeAnOverlayButKeepsItsWorldPlacement) {
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    // No scaler is attached, so the factor set here stays in force: 1080 x 1920 pixels become 540
    // x 960 canvas units.
    canvas->SetScaleFactor(2);
    canvasObject->transform().SetPosition({0, 0, 100});
    Image* img = Box("img", canvasObject, {10, 0}, {20, 20});
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(canvasObject->transform().position(), (Vector3{0, 0, 100})) << "placement left to the scene";
    EXPECT_EQ(RT(canvasObject).sizeDelta(), (Vector2{540, 960}));
    // The box spans canvas x 0..20, screen pixels 540..580 at scale 2.
    RaycastResult hit = UILayout::Raycast({540 + 39, 960});
    // Stops the test on a miss, before the hit's graphic is looked at. The probes around it lie
    // one pixel inside the right edge (579), one outside it (581) and one outside the left edge
    // (539).
    ASSERT_TRUE(hit.isValid());
    EXPECT_EQ(hit.graphic.TryGet(), img);
    EXPECT_FALSE(UILayout::Raycast({540 + 41, 960}).isValid());
    EXPECT_FALSE(UILayout::Raycast({540 - 1, 960}).isValid());
}

TEST_F(UiLayout, WorldCanvasReachesTheScreenThroughItsCamera) {
    canvas->SetRenderMode(RenderMode::WorldSpace);
    // A world canvas is not resized to the screen, so the test has to give it a size; the
    // assertion after the update confirms that 100 x 100 survives.
    RT(canvasObject).SetSizeDelta({100, 100});
    canvasObject->transform().SetPosition({30, 40, 0});
    Image* img = Box("img", canvasObject, {}, {100, 100});
    Canvas::ForceUpdateCanvases();
    EXPECT_FALSE(UILayout::Raycast({540, 960}).isValid())
        << "no camera: the canvas does not reach the screen";
    EXPECT_EQ(RT(canvasObject).sizeDelta(), (Vector2{100, 100})) << "a world canvas keeps its own size";

    // One world unit per pixel, centred on the screen.
    SceneObject* camObj = SceneObject::Create("cam");
    camObj->transform().SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetOrthographic(true);
    // Orthographic size is half the visible height, so 960 shows 1920 world units over 1920
    // pixels, which is the one-to-one mapping the probes below depend on.
    cam->SetOrthographicSize(960);
    canvas->SetWorldCamera(Ref<Camera>(cam));
    Canvas::ForceUpdateCanvases();
    // The canvas centre (30, 40) appears at pixel (570, 1000), so the image covers 520..620 by
    // 950..1050. This probe, (619, 951), is just inside the lower right corner; the next one, x =
    // 622, is just past the right edge.
    EXPECT_EQ(UILayout::Raycast({540 + 30 + 49, 960 + 40 - 49}).graphic.TryGet(), img);
    EXPECT_FALSE(UILayout::Raycast({540 + 30 + 52, 960 + 40}).isValid());
    const Vector3 projected = cam->WorldToScreenPoint(img->transform().position());
    EXPECT_NEAR(projected.x, 570, 1e-2f) << "the same projection as the camera's own";
}

// ---- canvas groups -----------------------------------------------------------------------------

TEST_F(UiLayout, GroupAlphaMultipliesDownTheHierarchy) {
    SceneObject* screen = MakeUI("screen", canvasObject, Place{{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}});
    SceneObject* panel = MakeUI("panel", screen);
    Image* icon = MakeUI("icon", panel)->AddComponent<Image>();
    // This image sits on the same object as the outer group, which checks that a group also
    // affects graphics on its own object and not just its descendants.
    Image* top = screen->AddComponent<Image>();
    auto* outer = screen->AddComponent<CanvasGroup>();
    auto* inner = panel->AddComponent<CanvasGroup>();
    outer->SetAlpha(0.5f);
    inner->SetAlpha(0.4f);
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(top->inheritedAlpha(), 0.5f, 1e-6f);
    // The factors multiply along the parent chain: 0.5 * 0.4 = 0.2. The static lookup on the next
    // line has to agree with the value the graphic received in the update.
    EXPECT_NEAR(icon->inheritedAlpha(), 0.2f, 1e-6f);
    EXPECT_NEAR(CanvasGroup::InheritedAlpha(icon->transform()), 0.2f, 1e-6f);

    inner->SetIgnoreParentGroups(true);
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(icon->inheritedAlpha(), 0.4f, 1e-6f) << "a group that ignores its parents starts afresh";
    // The ignore flag is cleared first, so the disabled state is tested alone. With the inner 0.4
    // out of the product, only the outer 0.5 remains.
    inner->SetIgnoreParentGroups(false);
    inner->SetEnabled(false);
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(icon->inheritedAlpha(), 0.5f, 1e-6f) << "a disabled group counts for nothing";

    // The clamp happens in the setter, so the value is read back without a canvas update.
    outer->SetAlpha(1.7f);
    EXPECT_EQ(outer->alpha(), 1.0f) << "alpha is clamped";
}

TEST_F(UiLayout, FadeTweensTheGroupAlpha) {
    auto* group = MakeUI("screen", canvasObject)->AddComponent<CanvasGroup>();
    group->SetAlpha(0);
    Tweens::Fade(Ref<CanvasGroup>(group), 1, 0.5f).SetEase(Ease::Linear);
    // Fifteen frames must cover about half of the 0.5 second fade, which assumes that a frame
    // advances roughly 1/60 second. One such frame is 1/30 of the fade, about 0.033, and the
    // tolerance of 0.04 absorbs being one frame off.
    for (int i = 0; i < 15; ++i) Frame();
    EXPECT_NEAR(group->alpha(), 0.5f, 0.04f);
    // 35 frames in total run past the end of the fade, so the value must be exactly 1 and not
    // merely close to it.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(group->alpha(), 1.0f);
}

// ---- grid layout ---------------------------------------------------------------------------------

TEST_F(UiLayout, GridPlacesChildrenInCells) {
    struct Case {
        const char* name;
        GridCorner corner;
        GridConstraint constraint;
        // Used by FixedColumnCount. Flexible cases also pass 2 but fit as many columns as the
        // width allows, so the number must not affect them.
        int count;
        TextAnchor align;
        // The order is left, right, top, bottom: in the first case 10 moves the block in from the
        // left and 20 moves it down from the top.
        RectOffset padding;
        Vector2 spacing;
        int probe;  // child whose cell is checked
        Vector2
            expectedMin;  // its bottom-left corner in the grid's local space (grid 400 x 300, pivot centre)
    };
    // First case: 390 units remain after padding, so three columns of 100 with gaps of 10 fit.
    // Child 4 is in row 1, column 1: x = -200 + 10 + 110 = -80, and its bottom is 150 - 20 - 55 -
    // 50 = 25. In the last case alignment puts the two-row block at the top, y 50..150, while the
    // start corner makes child 0 begin in its lower row, at y = 50.
    const Case cases[] = {
        {"flexible rows of three",
         GridCorner::UpperLeft,
         GridConstraint::Flexible,
         2,
         TextAnchor::UpperLeft,
         {10, 0, 20, 0},
         {10, 5},
         4,
         {-80, 25}},
        {"two fixed columns",
         GridCorner::UpperLeft,
         GridConstraint::FixedColumnCount,
         2,
         TextAnchor::UpperLeft,
         {},
         {},
         3,
         {-100, 50}},
        {"from the upper right",
         GridCorner::UpperRight,
         GridConstraint::Flexible,
         2,
         TextAnchor::UpperLeft,
         {},
         {},
         0,
         {100, 100}},
        {"upper right, second row",
         GridCorner::UpperRight,
         GridConstraint::Flexible,
         2,
         TextAnchor::UpperLeft,
         {},
         {},
         4,
         {100, 50}},
        {"centred block",
         GridCorner::UpperLeft,
         GridConstraint::Flexible,
         2,
         TextAnchor::MiddleCenter,
         {},
         {},
         0,
         {-200, 0}},
        {"from the lower left",
         GridCorner::LowerLeft,
         GridConstraint::Flexible,
         2,
         TextAnchor::UpperLeft,
         {},
         {},
         0,
         {-200, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* gridObj =
            MakeUI("grid", canvasObject, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {400, 300}});
        auto* grid = gridObj->AddComponent<GridLayoutGroup>();
        grid->SetCellSize({100, 50});
        grid->SetSpacing(c.spacing);
        grid->SetPadding(c.padding);
        grid->SetStartCorner(c.corner);
        grid->SetConstraint(c.constraint);
        grid->SetConstraintCount(c.count);
        grid->SetChildAlignment(c.align);
        std::vector<SceneObject*> cells;
        // Five children fill more than one row whether two, three or four columns fit, so the
        // probes can reach a second row.
        for (int i = 0; i < 5; ++i) cells.push_back(MakeUI("cell" + std::to_string(i), gridObj));
        Canvas::ForceUpdateCanvases();
        Rect r = RT(cells[c.probe]).rect();
        Vector3 lp = cells[c.probe]->transform().localPosition();
        EXPECT_NEAR(r.width, 100, 1e-4f);
        EXPECT_NEAR(r.height, 50, 1e-4f);
        // The local position is that of the child's pivot, and the rectangle's x is the distance
        // from pivot to left edge. Their sum gives the edge whatever pivot the cell has.
        EXPECT_NEAR(lp.x + r.x, c.expectedMin.x, 1e-3f);
        EXPECT_NEAR(lp.y + r.y, c.expectedMin.y, 1e-3f);
        // Same place on the screen: the grid sits at the screen centre.
        Box2 b = WorldBox(cells[c.probe]);
        EXPECT_NEAR(b.min.x, 540 + c.expectedMin.x, 1e-3f);
        EXPECT_NEAR(b.min.y, 960 + c.expectedMin.y, 1e-3f);
        // Removes the grid and its cells at once, so the next case starts on an empty canvas.
        DestroyImmediate(gridObj);
    }
}

TEST_F(UiLayout, GridSkipsInactiveChildren) {
    SceneObject* gridObj =
        MakeUI("grid", canvasObject, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {300, 300}});
    auto* grid = gridObj->AddComponent<GridLayoutGroup>();
    grid->SetCellSize({100, 100});
    SceneObject* a = MakeUI("a", gridObj);
    SceneObject* b = MakeUI("b", gridObj);
    SceneObject* c = MakeUI("c", gridObj);
    // The grid's left edge is 540 - 150 = 390. If the inactive child kept its slot, c would start
    // at 590 instead of 490.
    b->SetActive(false);
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(WorldBox(a).min.x, 390, 1e-3f);
    EXPECT_NEAR(WorldBox(c).min.x, 490, 1e-3f) << "c takes the second cell";
}

// ---- meshes ------------------------------------------------------------------------------------

TEST(VertexHelperTest, QuadsBecomeTwoTrianglesOverTheirOwnVertices) {
    VertexHelper vh;
    UIVertex q[4];
    // Each x equals the index within the quad, so vertex 6 of the mesh, which is vertex 2 of the
    // second quad, can be recognised by x = 2.
    for (int i = 0; i < 4; ++i) q[i].position = {float(i), 0, 0};
    vh.AddUIVertexQuad(q);
    vh.AddUIVertexQuad(q);
    EXPECT_EQ(vh.currentVertCount(), 8);
    // A quad is split along the diagonal from vertex 0 to vertex 2. The second quad repeats the
    // pattern with 4 added, because its vertices follow the first four and none are shared.
    const std::vector<uint32_t> expected{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    EXPECT_EQ(vh.indices(), expected);
    UIMesh mesh;
    vh.FillMesh(mesh);
    EXPECT_EQ(mesh.triangleCount(), 4u);
    EXPECT_EQ(mesh.vertices[6].position.x, 2);
    EXPECT_EQ(mesh.vertices[6].normal, Vector3{}) << "unset members stay zero";

    UIVertex three[3];
    EXPECT_THROW(vh.AddUIVertexQuad(std::span<const UIVertex>(three, 3)), std::invalid_argument);
    // Valid indices are 0 to 7 after two quads. The index count checked next stays at 2 * 6 = 12,
    // so the check must come before anything is stored.
    EXPECT_THROW(vh.AddTriangle(0, 1, 8), std::out_of_range) << "no vertex 8 yet";
    EXPECT_EQ(vh.currentIndexCount(), 12) << "a refused triangle adds nothing";
    vh.Clear();
    EXPECT_EQ(vh.currentVertCount(), 0);
}

/// A graphic that draws one thin quad per point, as a chart would.
struct Bars : Graphic {
    // A plain field: changing it does not mark the mesh stale, so whoever writes it must also call
    // SetVerticesDirty().
    int bars = 1;
    // Appends to the helper without clearing it, so it needs an empty one on each rebuild. Corners
    // go bottom-left, top-left, top-right, bottom-right, which makes vertex 0 the lower left
    // corner that the test below reads.
    void OnPopulateMesh(VertexHelper& vh) override {
        const Rect r = meshRect();
        for (int i = 0; i < bars; ++i) {
            UIVertex q[4];
            // Bars start one unit apart and are half a unit wide, which leaves gaps between them.
            // Nothing stops a large count from running past the right edge of the rectangle.
            const float x = r.xMin() + i;
            q[0].position = {x, r.yMin(), 0};
            q[1].position = {x, r.yMax(), 0};
            q[2].position = {x + 0.5f, r.yMax(), 0};
            q[3].position = {x + 0.5f, r.yMin(), 0};
            vh.AddUIVertexQuad(q);
        }
    }
};

TEST_F(UiLayout, MeshRebuildsOnceAFrameWhenDirtyOrResized) {
    SceneObject* o =
        MakeUI("chart", canvasObject, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100}});
    auto* bars = o->AddComponent<Bars>();
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 1) << "built for its first frame";
    EXPECT_EQ(bars->mesh().triangleCount(), 2u);
    EXPECT_EQ(bars->mesh().vertices[0].position, (Vector3{-100, -50, 0}));

    for (int i = 0; i < 10; ++i) {
        bars->bars = i + 1;
        bars->SetVerticesDirty();
    }
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 2) << "ten changes, one rebuild";
    EXPECT_EQ(bars->mesh().triangleCount(), 20u);
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 2) << "nothing changed";

    RT(o).SetSizeDelta({200, 100});
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 2) << "setting the same size is no change";
    // The size ends where it began, so a comparison of old and new size at the end of the frame
    // would see no change. The expected rebuild shows that the change is recorded when it is made.
    RT(o).SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 199);
    RT(o).SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 200);
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 3) << "a size set and set back within the frame still rebuilds, once";
    RT(o).SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 4);
    EXPECT_EQ(bars->mesh().vertices[0].position.x, -150);
    RT(o).SetAnchorMax({1, 0.5f});
    RT(o).SetAnchorMin({0, 0.5f});
    // Three setters in one frame lead to a single rebuild. The width becomes 1080 - 80 = 1000, so
    // the left edge is at -500 from the central pivot.
    RT(o).SetSizeDelta({-80, 100});
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 5);
    EXPECT_EQ(bars->mesh().vertices[0].position.x, -500) << "stretched over the 1080 canvas, 80 narrower";
    // The chart itself is not touched here. Its width follows the canvas to 1280 - 80 = 1200,
    // which moves the left edge to -600.
    Screen::SetSize(1280, 1920);
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 6) << "a stretched rect follows its parent's new size";
    EXPECT_EQ(bars->mesh().vertices[0].position.x, -600);

    o->SetActive(false);
    // Marks the mesh stale while the object is inactive; the unchanged count shows that the frame
    // passes over it. A depth of -1 means it has no place in the drawing order.
    bars->SetVerticesDirty();
    Frame();
    EXPECT_EQ(bars->rebuildCount(), 6) << "an inactive graphic is not drawn, not rebuilt";
    EXPECT_EQ(bars->depth(), -1);
}

TEST_F(UiLayout, DefaultMeshIsTheRectInTheGraphicsColour) {
    Image* img = Box("img", canvasObject, {}, {40, 20});
    img->SetColor(Color::red());
    Canvas::ForceUpdateCanvases();
    const UIMesh& m = img->mesh();
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.vertices[0].position, (Vector3{-20, -10, 0}));
    EXPECT_EQ(m.vertices[2].position, (Vector3{20, 10, 0}));
    EXPECT_EQ(m.vertices[1].color, (Color32{255, 0, 0, 255}));
    // The draw list maps the mesh to the screen.
    const auto& items = UILayout::DrawList();
    ASSERT_EQ(items.size(), 1u);
    // The image is centred on the canvas, so its matrix adds (540, 960) to local points: (20, 10)
    // becomes (560, 970).
    EXPECT_EQ(items[0].localToScreen.MultiplyPoint(m.vertices[2].position), (Vector3{560, 970, 0}));
}

TEST_F(UiLayout, FilledImageShowsAFraction) {
    struct Case {
        FillMethod method;
        // Chooses the side from which the image fills: 0 is left or bottom, 1 is right or top.
        int origin;
        Vector2 min, max;  // local rect of the quad for a 200 x 100 image at fill 0.25
        // Texture coordinates are cut along with the quad, so the picture is cropped and not
        // squeezed. Filling a quarter from the right keeps x 50..100 and u 0.75..1.
        float u0, u1, v0, v1;
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0, {-100, -50}, {-50, 50}, 0, 0.25f, 0, 1},
        {FillMethod::Horizontal, 1, {50, -50}, {100, 50}, 0.75f, 1, 0, 1},
        {FillMethod::Vertical, 0, {-100, -50}, {100, -25}, 0, 1, 0, 0.25f},
        {FillMethod::Vertical, 1, {-100, 25}, {100, 50}, 0, 1, 0.75f, 1},
    };
    for (const Case& c : cases) {
        // Gives each combination of method and origin its own number in the failure message.
        SCOPED_TRACE(int(c.method) * 2 + c.origin);
        Image* img = Box("img", canvasObject, {}, {200, 100});
        img->SetType(ImageType::Filled);
        img->SetFillMethod(c.method);
        img->SetFillOrigin(c.origin);
        img->SetFillAmount(0.25f);
        // Builds the mesh directly, so these cases need no canvas update.
        img->Rebuild();
        const auto& v = img->mesh().vertices;
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].position.xy(), c.min);
        EXPECT_EQ(v[2].position.xy(), c.max);
        EXPECT_FLOAT_EQ(v[0].uv0.x, c.u0);
        EXPECT_FLOAT_EQ(v[2].uv0.x, c.u1);
        EXPECT_FLOAT_EQ(v[0].uv0.y, c.v0);
        EXPECT_FLOAT_EQ(v[2].uv0.y, c.v1);
        img->SetFillAmount(0);
        img->Rebuild();
        EXPECT_TRUE(img->mesh().vertices.empty()) << "nothing shown at 0";
        DestroyImmediate(&img->gameObject());
    }
}

TEST_F(UiLayout, TextMeasuresNarrowAndWideCharactersAndAligns) {
    SceneObject* o =
        MakeUI("label", canvasObject, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {400, 200}});
    auto* t = o->AddComponent<Text>();
    t->SetFontSize(20);
    t->SetText("ab\n设置");
    // Width is that of the longest line, counted by character and not by byte: each wide character
    // takes the full font size, 2 * 20 = 40. The narrow pair measures 22, or 0.55 of the font size
    // per character. Height is 20 per line.
    EXPECT_FLOAT_EQ(t->preferredWidth(), 40) << "two wide characters";
    EXPECT_FLOAT_EQ(t->preferredHeight(), 40);
    EXPECT_FLOAT_EQ(Text::MeasureLine("ab", 20), 22);
    t->SetAlignment(TextAnchor::MiddleCenter);
    auto lines = t->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ab");
    // The block of two lines is centred vertically, from -20 to 20, and each line is then centred
    // by its own width: 22 starts at -11, 40 at -20.
    EXPECT_EQ(lines[0].box, Rect(-11, 0, 22, 20));
    EXPECT_EQ(lines[1].box, Rect(-20, -20, 40, 20));
    t->SetAlignment(TextAnchor::LowerRight);
    // The rectangle spans -200..200 by -100..100, so the last line ends at the right edge, 200 -
    // 40 = 160, and rests on the bottom at -100.
    EXPECT_EQ(t->Lines()[1].box, Rect(160, -100, 40, 20));
    t->SetText("");
    EXPECT_EQ(t->preferredHeight(), 0);
}

// ---- data files ----------------------------------------------------------------------------------

TEST_F(UiLayout, EnumsLoadByNameAndABadNameIsReported) {
    // Has to exist before the template is built, as the error is logged during the build.
    LogCapture log;
    // In these nested braces, a list whose elements are all pairs starting with a string becomes a
    // JSON object, and other lists become arrays. That is why sizeDelta and padding load as number
    // arrays. "Shrunk" is deliberately not a valid mode, and startCorner is given as a number to
    // cover that form too.
    nlohmann::json def = {
        {"name", "Root"},
        {"rect", {{"sizeDelta", {10, 10}}}},
        {"components",
         {{{"type", "Canvas"}, {"fields", {{"renderMode", "ScreenSpaceCamera"}, {"sortingOrder", 3}}}},
          {{"type", "CanvasScaler"},
           {"fields", {{"uiScaleMode", "ScaleWithScreenSize"}, {"screenMatchMode", "Shrunk"}}}},
          {{"type", "GridLayoutGroup"}, {"fields", {{"padding", {1, 2, 3, 4}}, {"startCorner", 3}}}}}}};
    SceneObject* t = Template::Build(def, "test");
    ASSERT_NE(t, nullptr);
    auto* c = t->GetComponent<Canvas>();
    EXPECT_EQ(c->renderMode(), RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(c->sortingOrder(), 3);
    EXPECT_EQ(t->GetComponent<CanvasScaler>()->uiScaleMode(), CanvasScaleMode::ScaleWithScreenSize);
    // The bad name is reported and skipped: the field stays at MatchWidthOrHeight, and the
    // components and fields after it still load.
    EXPECT_EQ(t->GetComponent<CanvasScaler>()->screenMatchMode(), ScreenMatchMode::MatchWidthOrHeight)
        << "kept";
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "unknown screen match mode 'Shrunk'"));
    auto* g = t->GetComponent<GridLayoutGroup>();
    EXPECT_EQ(g->padding(), (RectOffset{1, 2, 3, 4}));
    EXPECT_EQ(g->startCorner(), GridCorner::LowerRight);
    // The template was built without naming the test canvas as its parent, so the test destroys
    // the object itself.
    DestroyImmediate(t);
}

}  // namespace
