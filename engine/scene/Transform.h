#pragma once
// Transform hierarchy: local position, rotation and scale relative to the parent; world values are
// derived on demand (left-handed, y up, z forward, as the rest of the engine).
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/Quaternion.h"
#include "math/Rect.h"
#include "math/Vector.h"
#include "scene/Component.h"

namespace platform {

struct Matrix4x4;

enum class Space { World, Self };

class Transform : public Component {
public:
    // Local values.
    Vector3 localPosition() const { return _localPosition; }
    void SetLocalPosition(const Vector3& p) {
        _localPosition = p;
        Note();
    }
    Quaternion localRotation() const { return _localRotation; }
    void SetLocalRotation(const Quaternion& q) {
        _localRotation = q;
        Note();
    }
    Vector3 localScale() const { return _localScale; }
    void SetLocalScale(const Vector3& s) {
        _localScale = s;
        Note();
    }
    /// Local rotation as Euler angles in degrees (z, then x, then y).
    Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) {
        _localRotation = Quaternion::Euler(e);
        Note();
    }

    // World values.
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    /// World scale, ignoring rotation and shear.
    Vector3 lossyScale() const;
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;

    /// Moves by `t`, in world axes or the transform's own.
    void Translate(const Vector3& t, Space space = Space::Self);
    /// Rotates by Euler angles in degrees, about the transform's own axes or the world's.
    void Rotate(const Vector3& euler, Space space = Space::Self);
    /// Turns the forward axis towards a world point.
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::up());

    // Hierarchy.
    Transform* parent() const { return _parent; }
    /// Reparents; `worldPositionStays` keeps the world placement (else the local values are kept).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return static_cast<int>(_children.size()); }
    /// Child by sibling index; nullptr when out of range.
    Transform* GetChild(int index) const;
    /// Descendant at a "/"-separated path of child names relative to this transform, or nullptr.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform& parent) const;
    const std::vector<Transform*>& Children() const { return _children; }

    void Fields(FieldVisitor& v) override;

    // Change notes, for a cache of poses composed from local values (the physics world keeps the
    // colliders of a swarm in its body's space and looks again only at what changed).
    /// From now on a change of this transform's local values or parent is noted (for good).
    void Watch() const { _watched = true; }
    /// The watched transforms whose local values or parent changed since the last call, each
    /// once. There is one taker: what it takes, nobody else sees.
    static std::vector<Transform*> TakeNoted();

    // Change counts, for any number of readers that look often at many transforms of which few
    // change (a replay's recording): a reader keeps the count it saw and compares, reading a
    // compact array instead of the transform.
    /// From now on each change of this transform's local values or parent, or of its object's own
    /// active flag (SceneObject::SetActive), moves ChangeCount(SlotIndex()) on (for good).
    void CountChanges() const {
        if (!_counted) StartCounting();
    }
    /// The change count of the counted transform in object slot `slot` (Object::SlotIndex); 0
    /// for a slot never counted. A slot handed on to a new transform counts on from where the
    /// old one left it. A destroyed tree counts as a parent change of its root only.
    static uint32_t ChangeCount(uint32_t slot) {
        return slot < _changeCounts.size() ? _changeCounts[slot] : 0;
    }

    /// A reader that learns which counted transforms changed from the transforms themselves,
    /// instead of comparing the counts of all it watches: each move of a count lists the slot,
    /// once until some reader takes the list. Any number of readers; each sees every move made
    /// after it began (a slot may come twice when several readers take in turn).
    class ChangeReader {
    public:
        ChangeReader();
        ~ChangeReader();
        ChangeReader(const ChangeReader&) = delete;
        ChangeReader& operator=(const ChangeReader&) = delete;
        /// The slots (Object::SlotIndex) whose count moved since the last call, or since the
        /// reader began, into `out`. False, with `out` empty, when the reader lost track (it let
        /// far more pile up than there are counted transforms, while another reader kept taking):
        /// then any counted transform may have changed since its last call.
        bool Take(std::vector<uint32_t>& out);

    private:
        friend class Transform;
        uint64_t _at;  // the place in the list it has read up to
    };

    ~Transform() override;

private:
    friend class SceneObject;
    friend class Engine;
    friend class TemplateBuilder;
    void Note() {
        if (_counted) CountChange(_slot);
        if (_watched && !_noted) NoteNow();
    }
    void NoteNow();
    void StartCounting() const;
    /// Moves a counted slot's count on and lists the slot for the change readers.
    static void CountChange(uint32_t slot) {
        ++_changeCounts[slot];
        if (_listedIn[slot] != _listRound) List(slot);
    }
    static void List(uint32_t slot);
    mutable bool _watched = false;
    bool _noted = false;
    mutable bool _counted = false;
    static inline std::vector<uint32_t> _changeCounts;
    // The change list: slots whose count moved, from place _listBase on (places only grow). A
    // round ends at each Take; a slot is listed once a round (_listedIn: the round it was last).
    static inline std::vector<uint32_t> _listedIn;
    static inline std::vector<uint32_t> _changeList;
    static inline uint64_t _listBase = 0;
    static inline uint32_t _listRound = 1;
    static inline std::vector<ChangeReader*> _readers;
    Vector3 _localPosition{};
    Quaternion _localRotation = Quaternion::identity();
    Vector3 _localScale{1, 1, 1};
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
};

/// The layout rectangle of a UI element: anchors in the parent's rectangle, a pivot, and the
/// offsets of its corners. The anchored position is the pivot's offset from the anchor reference point.
///
/// Placement. When the parent is a RectTransform, the x and y of localPosition follow the layout:
/// every setter below re-derives them at once, and the UI layout pass re-derives them each frame
/// (the parent's size may have changed). Move such an element through its anchored position or
/// offsets; a localPosition x or y written directly is replaced at the next layout. The z of
/// localPosition stays the element's own. A root RectTransform keeps its localPosition as set (a
/// screen-overlay canvas's root is placed by its canvas instead).
class RectTransform : public Transform {
public:
    enum class Axis { Horizontal, Vertical };
    enum class Edge { Left, Right, Top, Bottom };

    Vector2 anchorMin() const { return _anchorMin; }
    void SetAnchorMin(const Vector2& v);
    Vector2 anchorMax() const { return _anchorMax; }
    void SetAnchorMax(const Vector2& v);
    Vector2 pivot() const { return _pivot; }
    void SetPivot(const Vector2& v);
    /// Pivot position relative to the anchors, in the parent's units.
    Vector2 anchoredPosition() const { return _anchoredPosition; }
    void SetAnchoredPosition(const Vector2& v);
    /// Anchored position with the local z.
    Vector3 anchoredPosition3D() const {
        return {_anchoredPosition.x, _anchoredPosition.y, localPosition().z};
    }
    void SetAnchoredPosition3D(const Vector3& v);
    /// Size minus the anchors' span.
    Vector2 sizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(const Vector2& v);
    /// Lower-left corner relative to the lower-left anchor.
    Vector2 offsetMin() const;
    void SetOffsetMin(const Vector2& v);
    /// Upper-right corner relative to the upper-right anchor.
    Vector2 offsetMax() const;
    void SetOffsetMax(const Vector2& v);
    /// The rectangle in local space (relative to the pivot), given the parent's size.
    Rect rect() const;

    /// Sets the size along one axis to `size` units, keeping the anchors and the pivot's place.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    /// Anchors one axis to a parent edge and places the element `inset` units inside it with `size`.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    /// Corners of rect() in local space: bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 corners[4]) const;
    /// The same corners in world space (screen pixels for a screen-overlay canvas's elements).
    void GetWorldCorners(Vector3 corners[4]) const;

    /// rect() for a parent rectangle of `parentSize` (the layout pass passes sizes down).
    Rect RectForParentSize(Vector2 parentSize) const;
    /// The local x and y that place the pivot in a parent rectangle `parentRect` (parent's local space).
    Vector2 LocalPositionIn(const Rect& parentRect) const;
    /// Re-derives the local x and y from the anchors when the parent is a RectTransform.
    void SyncLocalPosition();
    /// Counts changes of the anchors, pivot or size made through the setters (a change and its
    /// undoing count twice); the UI layer rebuilds a graphic's mesh when it moved.
    uint32_t dimensionsVersion() const { return _dimensionsVersion; }

    void Fields(FieldVisitor& v) override;

private:
    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _anchoredPosition{};
    Vector2 _sizeDelta{100, 100};
    uint32_t _dimensionsVersion = 0;
};

}  // namespace platform
