#pragma once
// The base of every visible UI element: a colour, whether it catches pointers, and a mesh that is
// rebuilt on demand.
//
// Mesh. A derived class fills the mesh in OnPopulateMesh (the base fills one quad over the rect in
// its colour). The mesh is rebuilt by the UI layout pass before rendering when the graphic is drawn
// and, since the last build, SetVerticesDirty was called, its anchors, pivot or size were set to
// new values (even values set back within the frame), or its rectangle came out different (a
// resized parent); any number of changes in one frame cause one rebuild. Rebuild() builds at once.
//
// Drawing. The renderer reads the draw list of the layout pass (UILayout::DrawList()): for each
// drawn graphic, its mesh, the matrix from the graphic's local space to screen pixels and the alpha
// inherited from canvas groups. The colour a vertex is drawn with is its own colour times
// rendererColor() (tints set by controls), with the alpha times the inherited alpha.
#include "canvas/VertexHelper.h"
#include "math/Math.h"
#include "scene/Behaviour.h"
#include "scene/Transform.h"

namespace platform {

class Canvas;
class Texture;

class Graphic : public Behaviour {
public:
    /// The element's colour (vertex colour of the default mesh).
    Color color() const { return _color; }
    /// Sets the colour and marks the mesh for a rebuild when it changed.
    void SetColor(Color c);
    /// True: the element can be hit by pointers (when active, enabled and not blocked by a group).
    bool raycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool on) { _raycastTarget = on; }
    /// Tint multiplied into the mesh colours when drawn (a button's colour tint, a toggle's
    /// checkmark); white by default; not saved.
    Color rendererColor() const { return _rendererColor; }
    void SetRendererColor(Color c) { _rendererColor = c; }

    /// The graphic's rectangle; throws MissingReferenceError on an object without a RectTransform.
    RectTransform& rectTransform() const;
    /// The nearest enabled canvas on this object or a parent, or nullptr.
    Canvas* canvas() const;
    /// Index in the draw list of the last layout pass (higher is drawn later, on top); -1 when the
    /// graphic was not drawn (inactive, disabled, outside any canvas, or created since).
    int depth() const { return _depth; }
    /// Alpha inherited from canvas groups at the last layout pass.
    float inheritedAlpha() const { return _inheritedAlpha; }
    /// The rectangle's bounds in its root canvas's local space (canvas units, origin at the
    /// canvas pivot); the local rect when it is under no canvas.
    Rect canvasRect() const;

    /// Marks the mesh for a rebuild at the next layout pass before rendering.
    void SetVerticesDirty() { _verticesDirty = true; }
    /// Everything that may change the mesh (the layout has nothing to cache yet).
    void SetAllDirty() { _verticesDirty = true; }
    bool verticesDirty() const { return _verticesDirty; }
    /// Fills the mesh now from the current rectangle; an exception from OnPopulateMesh is logged
    /// and leaves an empty mesh.
    void Rebuild();
    /// The mesh of the last build.
    const UIMesh& mesh() const { return _mesh; }
    /// Number of builds so far (each OnPopulateMesh call).
    int rebuildCount() const { return _rebuildCount; }
    /// The texture the mesh samples, or nullptr for a plain colour.
    virtual Texture* mainTexture() const { return nullptr; }

    /// color, raycastTarget.
    void Fields(FieldVisitor& v) override;

protected:
    /// Fills `vh` (already cleared) with the element's mesh in local units (relative to the pivot).
    virtual void OnPopulateMesh(VertexHelper& vh);
    /// The rectangle the mesh is being built for (the local rect of the RectTransform).
    Rect meshRect() const { return _meshRect; }

private:
    friend class UILayout;
    void RebuildFor(const Rect& rect);
    Color _color = Color::white();
    bool _raycastTarget = true;
    Color _rendererColor = Color::white();
    bool _verticesDirty = true;
    UIMesh _mesh;
    Rect _meshRect;
    uint32_t _meshDimensions = 0;  // the RectTransform's dimensionsVersion() at the last build
    int _rebuildCount = 0;
    // Written by the layout pass.
    int _depth = -1;
    float _inheritedAlpha = 1;
};

}  // namespace platform
