/*
 * Turns the tree under each root canvas into a flat draw list, which rendering and hit-testing
 * then share. Update sorts the roots, sizes the screen-space ones and sends a Walker down each
 * tree; the Walker hands matrix, alpha and hit blocking from parent to child and appends graphics
 * as it meets them. Mesh rebuilds are only noted during the walk and run after it. Everything
 * lives in one static LayoutState, so a raycast sees the geometry of the last pass until Update
 * runs again.
 */
#include "canvas/UILayout.h"

#include <algorithm>

#include "base/StaticReset.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "canvas/EventSystem.h"
#include "canvas/Graphic.h"
#include "canvas/GridLayoutGroup.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace platform {
namespace {

// Bits rather than plain values, so the roles found on one object can be merged into a single
// mask.
enum KindBits : uint8_t { kGraphic = 1, kGroup = 2, kGrid = 4 };

struct LayoutState {
    std::vector<UIDrawItem> items;
    std::vector<Ref<Graphic>> previous;                   // drawn by the last pass, to clear their depth
    std::vector<std::pair<Ref<Graphic>, Rect>> rebuilds;  // found by the walk, built after it
    // Roles depend on the class alone, so this cache is the one container that a reset leaves
    // filled.
    std::vector<std::pair<const ComponentType*, uint8_t>> kinds;
    uint64_t passes = 0;
    int inputHook = 0, renderHook = 0;
    bool running = false;
};

LayoutState& State() {
    static LayoutState s;
    static ResetHook reset([] {
        // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
        if (s.inputHook) Engine::RemoveHook(s.inputHook);
        if (s.renderHook) Engine::RemoveHook(s.renderHook);
        s.inputHook = s.renderHook = 0;
        s.items.clear();
        s.previous.clear();
        s.rebuilds.clear();
        s.passes = 0;
        s.running = false;
    });
    return s;
}

/// The UI roles of a component's class, looked up once per class.
uint8_t KindOf(LayoutState& s, const Component& c) {
    const ComponentType* t = &c.Type();
    // A linear search by type address; the dynamic casts below run only the first time a class is
    // met.
    for (auto& [type, bits] : s.kinds)
        if (type == t) return bits;
    uint8_t bits = 0;
    if (dynamic_cast<const Graphic*>(&c)) bits |= kGraphic;
    if (dynamic_cast<const CanvasGroup*>(&c)) bits |= kGroup;
    if (dynamic_cast<const GridLayoutGroup*>(&c)) bits |= kGrid;
    s.kinds.emplace_back(t, bits);
    return bits;
}

// Compares the exact type, so a class derived from RectTransform would not count here.
bool IsRect(const Transform& t) { return &t.Type() == &TypeOf<RectTransform>(); }

}  // namespace

struct UILayout::Walker {
    LayoutState& s;
    Canvas* root;
    bool onScreen;
    int sortingOrder;
    bool rebuild;

    // alpha and blocks are passed by value: a group changes them for its own object and its
    // descendants, never for siblings.
    void Visit(Transform& t, const Matrix4x4& parentM, const Rect& parentRect, bool parentIsRect, float alpha,
               bool blocks, bool isRoot, const Matrix4x4* rootM) {
        SceneObject& go = t.gameObject();
        if (!go.activeInHierarchy()) return;
        const bool isRect = IsRect(t);
        auto* rt = isRect ? static_cast<RectTransform*>(&t) : nullptr;
        Rect rect;
        if (rt) {
            // A root, or an element under a plain Transform, has no parent rectangle to resolve
            // anchors against, so its own rect is used and its position is left alone.
            if (isRoot || !parentIsRect) {
                rect = rt->rect();
            } else {
                rect = rt->RectForParentSize(parentRect.size());
                const Vector2 xy = rt->LocalPositionIn(parentRect);
                Vector3 p = rt->localPosition();
                if (p.x != xy.x || p.y != xy.y) rt->SetLocalPosition({xy.x, xy.y, p.z});
            }
        }
        // Must follow the position update above, because it reads localPosition. The root takes
        // the canvas matrix in place of its own transform.
        const Matrix4x4 m =
            isRoot ? *rootM : parentM * Matrix4x4::TRS(t.localPosition(), t.localRotation(), t.localScale());

        // Groups are applied in a first loop of their own, so they affect graphics on the same
        // object whatever the component order. With an inherited alpha of 0.5, a group of 0.4
        // gives 0.2, or 0.4 if it ignores its parents.
        uint8_t present = 0;
        for (auto& c : go.Components()) {
            const uint8_t k = KindOf(s, *c);
            if (!k || c->IsDestroyed()) continue;
            present |= k;
            if (k & kGroup) {
                auto* g = static_cast<CanvasGroup*>(c);
                if (!g->enabled()) continue;
                if (g->ignoreParentGroups())
                    alpha = g->alpha(), blocks = g->blocksRaycasts();
                else
                    alpha *= g->alpha(), blocks = blocks && g->blocksRaycasts();
            }
        }
        if (present & kGraphic && rt) {
            for (auto& c : go.Components()) {
                if (!(KindOf(s, *c) & kGraphic) || c->IsDestroyed()) continue;
                auto* g = static_cast<Graphic*>(c);
                if (!g->enabled()) continue;
                Add(*g, m, rect, alpha, blocks);
            }
        }
        // Runs before the children are visited, so their rectangles are computed from the places
        // the grid has just given them.
        if (present & kGrid && rt) {
            for (auto& c : go.Components())
                if ((KindOf(s, *c) & kGrid) && !c->IsDestroyed() && static_cast<Behaviour*>(c)->enabled())
                    static_cast<GridLayoutGroup*>(c)->LayoutChildren(rect.size());
        }
        const auto& children = t.Children();
        for (std::size_t i = 0; i < children.size(); ++i)
            Visit(*children[i], m, rect, rt != nullptr, alpha, blocks, false, nullptr);
    }

    void Add(Graphic& g, const Matrix4x4& m, const Rect& rect, float alpha, bool blocks) {
        UIDrawItem item;
        item.graphic = Ref<Graphic>(&g);
        item.graphicPtr = &g;
        item.canvas = root;
        item.localToScreen = m;
        item.alpha = alpha;
        item.blocksRaycasts = blocks;
        item.onScreen = onScreen;
        item.sortingOrder = sortingOrder;
        // Without a projection the corners and bounds keep their defaults; Hits rejects such items
        // before reading them.
        if (onScreen) {
            const Vector3 local[4] = {{rect.xMin(), rect.yMin(), 0},
                                      {rect.xMin(), rect.yMax(), 0},
                                      {rect.xMax(), rect.yMax(), 0},
                                      {rect.xMax(), rect.yMin(), 0}};
            // Starts inverted, so the first corner replaces both limits. A rotated rectangle gets
            // a box larger than itself, which is why Hits tests the quad as well.
            Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
            for (int i = 0; i < 4; ++i) {
                item.corners[i] = m.MultiplyPoint(local[i]).xy();
                lo = Vector2::Min(lo, item.corners[i]);
                hi = Vector2::Max(hi, item.corners[i]);
            }
            item.bounds = Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
        }
        // Taken before the push, so the depth equals the index the item is about to get.
        g._depth = static_cast<int>(s.items.size());
        g._inheritedAlpha = alpha;
        s.items.push_back(item);
        // Built after the walk: a mesh fill is user code and must not see the walk half done.
        const auto& rt = static_cast<const RectTransform&>(g.transform());
        if (rebuild &&
            (g._verticesDirty || g._meshRect != rect || g._meshDimensions != rt.dimensionsVersion()))
            s.rebuilds.emplace_back(Ref<Graphic>(&g), rect);
    }
};

namespace {

/// Sets a screen-space root canvas's own rectangle (and, at the scene root, its placement).
void DriveScreenCanvas(Canvas& c, RectTransform& rt, Vector2 screen) {
    // Size is in canvas units, position in pixels. A 1920×1080 screen at scale 2 gives a size of
    // 960×540 centred on (960, 540), and the local scale of 2 set below brings it back to full
    // screen. Each property is written only when it differs, so a steady canvas sees no setter
    // calls.
    const float s = c.scaleFactor();
    const Vector2 size = screen / s;
    if (rt.anchorMin() != Vector2::zero()) rt.SetAnchorMin(Vector2::zero());
    if (rt.anchorMax() != Vector2::zero()) rt.SetAnchorMax(Vector2::zero());
    if (rt.pivot() != Vector2{0.5f, 0.5f}) rt.SetPivot({0.5f, 0.5f});
    if (rt.sizeDelta() != size) rt.SetSizeDelta(size);
    const Vector2 centre = screen * 0.5f;
    if (rt.anchoredPosition() != centre) rt.SetAnchoredPosition(centre);
    if (c.renderMode() == RenderMode::ScreenSpaceOverlay && !rt.parent()) {
        // World coordinates of an overlay canvas's elements are then screen pixels.
        const Vector3 p{centre.x, centre.y, 0};
        if (rt.localPosition() != p) rt.SetLocalPosition(p);
        if (rt.localRotation() != Quaternion::identity()) rt.SetLocalRotation(Quaternion::identity());
        const Vector3 sc{s, s, s};
        if (rt.localScale() != sc) rt.SetLocalScale(sc);
    }
}

// Tests on which side of each edge the point lies; mixed signs mean outside. For corners (0,0),
// (0,2), (2,2), (2,0), point (1,1) gives -2 four times and is inside, while (3,1) gives -6 and +2
// and is outside. Either winding works, so mirrored elements can be hit, and a point on an edge
// counts as inside.
bool InsideQuad(const Vector2 (&c)[4], Vector2 p) {
    bool pos = false, neg = false;
    for (int e = 0; e < 4; ++e) {
        const Vector2 a = c[e], b = c[(e + 1) & 3];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        pos |= cross > 0;
        neg |= cross < 0;
    }
    return !(pos && neg);
}

bool Hits(const UIDrawItem& item, Vector2 p) {
    if (!item.onScreen || !item.blocksRaycasts) return false;
    const Rect& b = item.bounds;
    if (p.x < b.x || p.y < b.y || p.x > b.x + b.width || p.y > b.y + b.height) return false;
    if (!InsideQuad(item.corners, p)) return false;
    // The graphic may have been destroyed or disabled since the pass, so it is resolved again
    // through the reference.
    Graphic* g = item.graphic.TryGet();
    return g && g->raycastTarget() && g->isActiveAndEnabled();
}

// Call only after Hits accepted the item: graphicPtr is dereferenced here without a check.
RaycastResult ResultOf(const UIDrawItem& item, std::size_t index, Vector2 p) {
    RaycastResult r;
    r.graphic = item.graphic;
    r.gameObject = Ref<SceneObject>(&item.graphicPtr->gameObject());
    r.screenPosition = p;
    r.depth = static_cast<int>(index);
    r.sortingOrder = item.sortingOrder;
    return r;
}

}  // namespace

void UILayout::Update(bool rebuildMeshes) {
    LayoutState& s = State();
    if (s.running) return;  // a layout callback asking for a layout mid-pass gets this one
    s.running = true;
    ++s.passes;
    // Graphics drawn last time go back to -1 first; those still drawn get a new depth in the walk,
    // and the rest stay at -1.
    for (auto& r : s.previous)
        if (Graphic* g = r.TryGet()) g->_depth = -1;
    s.previous.clear();
    s.items.clear();

    // Root canvases in draw order.
    std::vector<Canvas*> roots;
    for (const Ref<Canvas>& r : Canvas::EnabledCanvases())
        if (Canvas* c = r.TryGet(); c && c->isActiveAndEnabled() && c->isRootCanvas() &&
                                    dynamic_cast<RectTransform*>(&c->transform()))
            roots.push_back(c);
    // Overlay canvases sort last and so end up on top, even above a camera canvas with a higher
    // sortingOrder. Ties in sortingOrder go to the canvas enabled later.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        const int ra = a->renderMode() == RenderMode::ScreenSpaceOverlay,
                  rb = b->renderMode() == RenderMode::ScreenSpaceOverlay;
        if (ra != rb) return ra < rb;
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() < b->sortingOrder();
        return a->_enableSeq < b->_enableSeq;
    });

    const Vector2 screen = Screen::size();
    for (Canvas* c : roots) {
        auto& rt = static_cast<RectTransform&>(c->transform());
        if (c->renderMode() != RenderMode::WorldSpace) {
            // The scaler comes first, because DriveScreenCanvas divides the screen size by the
            // scale factor, and the matrix is asked for once the rectangle is set.
            if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->enabled())
                c->SetScaleFactor(scaler->ScaleFor(screen));
            DriveScreenCanvas(*c, rt, screen);
        }
        Matrix4x4 rootM;
        const bool onScreen = c->CanvasToScreenMatrix(rootM);
        // The tree is walked even without a projection, so its graphics still get depths and
        // rebuilt meshes.
        if (!onScreen) rootM = Matrix4x4::identity();
        Walker w{s, c, onScreen, c->sortingOrder(), rebuildMeshes};
        w.Visit(rt, rootM, Rect(), false, 1.0f, true, true, &rootM);
    }
    s.previous.reserve(s.items.size());
    for (auto& item : s.items) s.previous.push_back(item.graphic);
    // Moved out so the loop owns its list. References are resolved one by one, since an earlier
    // rebuild may have destroyed a later graphic. running is still true here, so an Update called
    // from a mesh fill returns at once.
    auto rebuilds = std::move(s.rebuilds);
    s.rebuilds.clear();
    for (auto& [ref, rect] : rebuilds)
        if (Graphic* g = ref.TryGet()) g->RebuildFor(rect);
    s.running = false;
}

const std::vector<UIDrawItem>& UILayout::DrawList() { return State().items; }

uint64_t UILayout::PassCount() { return State().passes; }

RaycastResult UILayout::Raycast(Vector2 p) {
    const auto& items = State().items;
    // Walks from the end, where the top-most item is. Decrementing inside the condition keeps the
    // unsigned index from wrapping on an empty list.
    for (std::size_t i = items.size(); i-- > 0;)
        if (Hits(items[i], p)) return ResultOf(items[i], i, p);
    return {};
}

void UILayout::RaycastAll(Vector2 p, std::vector<RaycastResult>& out) {
    const auto& items = State().items;
    for (std::size_t i = items.size(); i-- > 0;)
        if (Hits(items[i], p)) out.push_back(ResultOf(items[i], i, p));
}

void UILayout::EnsureHooks() {
    LayoutState& s = State();
    // An id of 0 means not registered; the reset puts both back to 0 so the next call adds them
    // again.
    if (s.inputHook == 0)
        s.inputHook = Engine::AddHook(
            FrameStage::Input,
            [] {
                // Meshes are left alone here: dirty ones stay dirty and are picked up by the
                // render pass of the frame.
                if (EventSystem::QueuedCount() > 0) Update(false);
                EventSystem::DeliverQueued();
            },
            HookOrder::LayoutAndPointer);
    if (s.renderHook == 0)
        s.renderHook = Engine::AddHook(
            FrameStage::Render, [] { Update(true); }, HookOrder::UILayout);
}

}  // namespace platform
