/*
 * Stores only local values and derives world values by walking the parent chain on each call, so
 * there is no world cache to invalidate. Changes of local values or parent go through Note, which
 * feeds two static channels: a list of watched transforms emptied by a single taker, and per-slot
 * counts with a change list that several ChangeReaders consume, each from its own place.
 * RectTransform adds anchors, a pivot and a size, and LocalPositionIn turns them into the local x
 * and y that SyncLocalPosition writes.
 */
#include "scene/Transform.h"

#include "math/Math.h"

#include "math/Matrix4x4.h"

#include <algorithm>

#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace platform {

Vector3 Transform::position() const {
    return _parent ? _parent->TransformPoint(_localPosition) : _localPosition;
}

namespace {
std::vector<Transform*>& Noted() {
    static std::vector<Transform*> noted;
    return noted;
}
}  // namespace

void Transform::NoteNow() {
    _noted = true;
    Noted().push_back(this);
}

// Swaps the pending list out and clears each flag, so the next change of a transform is noted
// again. The destructor prunes only the pending list, so use the returned pointers before any of
// those transforms is destroyed.
std::vector<Transform*> Transform::TakeNoted() {
    std::vector<Transform*> out;
    out.swap(Noted());
    for (Transform* t : out) t->_noted = false;
    return out;
}

// Both arrays are indexed by object slot and must grow together, because CountChange indexes them
// unchecked. New entries get round 0 while rounds start at 1, so the first change of a new slot is
// listed.
void Transform::StartCounting() const {
    if (_changeCounts.size() <= _slot) {
        _changeCounts.resize(std::size_t(_slot) + 1, 0);
        _listedIn.resize(std::size_t(_slot) + 1, 0);
    }
    _counted = true;
}

void Transform::List(uint32_t slot) {
    _listedIn[slot] = _listRound;
    if (_readers.empty()) return;  // a reader that begins starts a new round
    _changeList.push_back(slot);
    // Each round lists a slot once, so this grows past the counted slots only while a reader lets
    // rounds go by unread and another takes: then the lagging readers lose track (the furthest
    // keeps its place) rather than the list growing without bound.
    if (_changeList.size() <= 2 * _changeCounts.size() + 4096) return;
    // Cuts the list at the place of the reader that is furthest on. Readers behind that place end
    // up below _listBase, which is how Take detects that they lost track.
    uint64_t furthest = _listBase;
    for (const ChangeReader* r : _readers) furthest = std::max(furthest, r->_at);
    const uint64_t end = _listBase + _changeList.size();
    if (furthest == _listBase) furthest = end;  // nobody has read any of it: all of it goes
    _changeList.erase(_changeList.begin(), _changeList.begin() + std::ptrdiff_t(furthest - _listBase));
    _listBase = furthest;
}

// Starts at the current end of the list, so changes made before the reader began are not reported
// to it.
Transform::ChangeReader::ChangeReader() : _at(_listBase + _changeList.size()) {
    _readers.push_back(this);
    ++_listRound;  // what was listed before without a reader is listed again from now on
}

Transform::ChangeReader::~ChangeReader() {
    _readers.erase(std::find(_readers.begin(), _readers.end(), this));
}

// Places are absolute and _listBase is the place of the first entry kept: with base 10 and four
// entries the end is 14, and a reader at 12 gets the last two. A reader below the base gets false
// and continues from the end.
bool Transform::ChangeReader::Take(std::vector<uint32_t>& out) {
    out.clear();
    const uint64_t end = _listBase + _changeList.size();
    const bool kept = _at >= _listBase;
    if (kept) out.assign(_changeList.begin() + std::ptrdiff_t(_at - _listBase), _changeList.end());
    _at = end;
    ++_listRound;
    // What every reader has read goes.
    uint64_t least = end;
    // A reader that lost track counts as standing at the base, since its older place no longer
    // exists in the list.
    for (const ChangeReader* r : _readers) least = std::min(least, std::max(r->_at, _listBase));
    if (least == end) {
        _listBase = end;
        _changeList.clear();
    } else if (least - _listBase >= _changeList.size() / 2) {
        // Erasing from the front shifts the rest, so it waits until at least half of the list has
        // been read.
        _changeList.erase(_changeList.begin(), _changeList.begin() + std::ptrdiff_t(least - _listBase));
        _listBase = least;
    }
    return kept;
}

// A pending note holds a raw pointer to this transform, so it must leave the list before the
// memory goes.
Transform::~Transform() {
    if (_noted) {
        auto& noted = Noted();
        noted.erase(std::remove(noted.begin(), noted.end(), this), noted.end());
    }
}

void Transform::SetPosition(const Vector3& p) {
    _localPosition = _parent ? _parent->InverseTransformPoint(p) : p;
    Note();
}

Quaternion Transform::rotation() const {
    Quaternion q = _localRotation;
    // Each ancestor multiplies from the left, so the root's rotation is applied last.
    for (const Transform* t = _parent; t; t = t->_parent) q = t->_localRotation * q;
    return q;
}

void Transform::SetRotation(const Quaternion& q) {
    // Cancels the parent's world rotation, so that composing it again in rotation() yields q.
    _localRotation = _parent ? Quaternion::Inverse(_parent->rotation()) * q : q;
    Note();
}

Vector3 Transform::lossyScale() const {
    Vector3 s = _localScale;
    for (const Transform* t = _parent; t; t = t->_parent) s = Vector3::Scale(t->_localScale, s);
    return s;
}

Matrix4x4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 m = Matrix4x4::TRS(_localPosition, _localRotation, _localScale);
    return _parent ? _parent->localToWorldMatrix() * m : m;
}

// Applies scale, then rotation, then translation, and passes the result up to the parent;
// InverseTransformPoint has to undo these in the opposite order.
Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 v = _localRotation * Vector3::Scale(_localScale, p) + _localPosition;
    return _parent ? _parent->TransformPoint(v) : v;
}

// Starts from the root, so the point is in the parent's space before this level is undone. An axis
// with zero scale has no inverse and yields 0.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 local = _parent ? _parent->InverseTransformPoint(p) : p;
    Vector3 v = Quaternion::Inverse(_localRotation) * (local - _localPosition);
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {div(v.x, _localScale.x), div(v.y, _localScale.y), div(v.z, _localScale.z)};
}

Vector3 Transform::TransformVector(const Vector3& v) const {
    Vector3 r = _localRotation * Vector3::Scale(_localScale, v);
    return _parent ? _parent->TransformVector(r) : r;
}

// Both branches move in world space. TransformDirection only rotates, so scale does not change the
// distance moved along the transform's own axes.
void Transform::Translate(const Vector3& t, Space space) {
    if (space == Space::World)
        SetPosition(position() + t);
    else
        SetPosition(position() + TransformDirection(t));
}

void Transform::Rotate(const Vector3& euler, Space space) {
    Quaternion e = Quaternion::Euler(euler);
    // Multiplying on the right turns about the transform's own axes; the world case multiplies the
    // world rotation on the left.
    if (space == Space::Self)
        _localRotation = _localRotation * e, Note();
    else
        SetRotation(e * rotation());
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    Vector3 d = worldPoint - position();
    // A point within about 1e-6 units gives no usable direction, so the rotation is kept.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    for (Transform* t = parent; t; t = t->_parent)
        if (t == this) return;  // would make a cycle
    Vector3 wp;
    Quaternion wr;
    Vector3 ws;
    // Must be read before the reparenting, while the old parent chain still defines the world
    // values.
    if (worldPositionStays) wp = position(), wr = rotation(), ws = lossyScale();
    gameObject().ReparentInternal(parent);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = _parent ? _parent->lossyScale() : Vector3::one();
        auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
        // Divides the old world scale by the new parent's: a world scale of 2 under a parent of
        // scale 4 becomes 0.5. A zero parent scale gives 0. The field is written directly, and the
        // Note below covers it.
        _localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    Note();
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return *t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return _children[static_cast<std::size_t>(index)];
}

// Empty parts are skipped, so "a//b" equals "a/b" and an empty path returns this transform. Only
// the first child with a matching name is followed: if it lacks the rest of the path, a later
// sibling of the same name is not tried.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->_children)
            if (c->gameObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
    const auto& sib = gameObject().SiblingList();
    auto it = std::find(sib.begin(), sib.end(), this);
    return it == sib.end() ? 0 : static_cast<int>(it - sib.begin());
}

// The index applies to the list after removal: index 2 for A in [A, B, C] gives [B, C, A]. Values
// out of range are clamped, which SetAsLastSibling relies on. Sibling order is not noted as a
// change.
void Transform::SetSiblingIndex(int index) {
    auto& sib = gameObject().SiblingList();
    auto it = std::find(sib.begin(), sib.end(), this);
    if (it == sib.end()) return;
    sib.erase(it);
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& parent) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &parent) return true;
    return false;
}

void Transform::Fields(FieldVisitor& v) {
    v("localPosition", _localPosition);
    v("localRotation", _localRotation);
    v("localScale", _localScale);
    Note();  // the visitor may have written them
}

// ---- RectTransform -----------------------------------------------------------------------------

void RectTransform::SetAnchoredPosition3D(const Vector3& v) {
    _anchoredPosition = {v.x, v.y};
    Vector3 p = localPosition();
    p.z = v.z;
    SetLocalPosition(p);
    // The position just set still carries the old x and y; under a RectTransform parent this
    // replaces them from the new anchored position.
    SyncLocalPosition();
}

void RectTransform::SetAnchorMin(const Vector2& v) {
    // Compared before the assignment, so setting an equal value does not move the version.
    if (v != _anchorMin) ++_dimensionsVersion;
    _anchorMin = v;
    SyncLocalPosition();
}

void RectTransform::SetAnchorMax(const Vector2& v) {
    if (v != _anchorMax) ++_dimensionsVersion;
    _anchorMax = v;
    SyncLocalPosition();
}

void RectTransform::SetPivot(const Vector2& v) {
    if (v != _pivot) ++_dimensionsVersion;
    _pivot = v;
    SyncLocalPosition();
}

// No sync is needed here, because LocalPositionIn does not depend on the element's own size.
void RectTransform::SetSizeDelta(const Vector2& v) {
    if (v != _sizeDelta) ++_dimensionsVersion;
    _sizeDelta = v;
}

void RectTransform::SetAnchoredPosition(const Vector2& v) {
    _anchoredPosition = v;
    SyncLocalPosition();
}

// Asks the parent for its rect, which in turn asks its own parent, up the chain. With no parent,
// or one that is a plain Transform, the screen size stands in.
static Vector2 ParentSize(const Transform* parent) {
    if (auto* pr = dynamic_cast<const RectTransform*>(parent)) return pr->rect().size();
    return Screen::size();
}

// With anchors 0 to 1, a parent width of 1080 and a sizeDelta of -40, the width is 1040; a pivot
// of 0.5 puts the left edge at -520.
Rect RectTransform::RectForParentSize(Vector2 ps) const {
    Vector2 size{_sizeDelta.x + (_anchorMax.x - _anchorMin.x) * ps.x,
                 _sizeDelta.y + (_anchorMax.y - _anchorMin.y) * ps.y};
    return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::rect() const { return RectForParentSize(ParentSize(parent())); }

// For a parent rectangle from x = -540 with width 1080 and both anchors at 1, the reference is
// 540, so an anchored x of -60 gives a local x of 480.
Vector2 RectTransform::LocalPositionIn(const Rect& pr) const {
    // The anchor reference point: the pivot's place between the two anchors.
    float ax = _anchorMin.x + (_anchorMax.x - _anchorMin.x) * _pivot.x;
    float ay = _anchorMin.y + (_anchorMax.y - _anchorMin.y) * _pivot.y;
    return {pr.x + pr.width * ax + _anchoredPosition.x, pr.y + pr.height * ay + _anchoredPosition.y};
}

void RectTransform::SyncLocalPosition() {
    auto* pr = dynamic_cast<const RectTransform*>(parent());
    if (!pr) return;
    Vector2 xy = LocalPositionIn(pr->rect());
    Vector3 p = localPosition();
    // Writes only on a real difference, so repeated syncs do not produce change notes.
    if (p.x != xy.x || p.y != xy.y) SetLocalPosition({xy.x, xy.y, p.z});
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = axis == Axis::Horizontal ? 0 : 1;
    Vector2 ps = ParentSize(parent());
    Vector2 sd = _sizeDelta;
    // Solves the size formula of RectForParentSize for sizeDelta: 500 units wanted in a 1080
    // parent with anchors 0 to 1 gives -580.
    sd[i] = size - ps[i] * (_anchorMax[i] - _anchorMin[i]);
    SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    int i = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    if (_anchorMin[i] != anchor || _anchorMax[i] != anchor || _sizeDelta[i] != size) ++_dimensionsVersion;
    _anchorMin[i] = anchor;
    _anchorMax[i] = anchor;
    _sizeDelta[i] = size;
    // Converts the inset to the pivot's offset from the edge. With inset 10, size 100 and pivot
    // 0.5 this is 60 from the left or bottom and -60 from the right or top.
    _anchoredPosition[i] = end ? -inset - size * (1 - _pivot[i]) : inset + size * _pivot[i];
    SyncLocalPosition();
}

void RectTransform::GetLocalCorners(Vector3 c[4]) const {
    Rect r = rect();
    c[0] = {r.xMin(), r.yMin(), 0};
    c[1] = {r.xMin(), r.yMax(), 0};
    c[2] = {r.xMax(), r.yMax(), 0};
    c[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 c[4]) const {
    GetLocalCorners(c);
    Matrix4x4 m = localToWorldMatrix();
    for (int i = 0; i < 4; ++i) c[i] = m.MultiplyPoint3x4(c[i]);
}

Vector2 RectTransform::offsetMin() const {
    return {_anchoredPosition.x - _sizeDelta.x * _pivot.x, _anchoredPosition.y - _sizeDelta.y * _pivot.y};
}

Vector2 RectTransform::offsetMax() const {
    return {_anchoredPosition.x + _sizeDelta.x * (1 - _pivot.x),
            _anchoredPosition.y + _sizeDelta.y * (1 - _pivot.y)};
}

// Moves the lower-left corner and keeps offsetMax: the size shrinks by the shift, and the pivot
// moves by its (1 - pivot) share. SetOffsetMax mirrors this with the pivot share.
void RectTransform::SetOffsetMin(const Vector2& v) {
    Vector2 off = v - offsetMin();
    SetSizeDelta(_sizeDelta - off);
    _anchoredPosition = _anchoredPosition + Vector2{off.x * (1 - _pivot.x), off.y * (1 - _pivot.y)};
    SyncLocalPosition();
}

void RectTransform::SetOffsetMax(const Vector2& v) {
    Vector2 off = v - offsetMax();
    SetSizeDelta(_sizeDelta + off);
    _anchoredPosition = _anchoredPosition + Vector2{off.x * _pivot.x, off.y * _pivot.y};
    SyncLocalPosition();
}

// Values written by the visitor bypass the setters, so dimensionsVersion does not move for them.
void RectTransform::Fields(FieldVisitor& v) {
    Transform::Fields(v);
    v("anchorMin", _anchorMin);
    v("anchorMax", _anchorMax);
    v("pivot", _pivot);
    v("anchoredPosition", _anchoredPosition);
    v("sizeDelta", _sizeDelta);
}

}  // namespace platform
