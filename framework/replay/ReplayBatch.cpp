#include "replay/ReplayBatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "animation/Animator.h"
#include "physics/Collider.h"
#include "physics/PhysicsBody.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "replay/ReplayManager.h"
#include "replay/SampleCurves.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

namespace Replay {
namespace {

using platform::Quaternion;
using platform::Transform;
using platform::Vector3;
using Sample = ReplayBatch::Sample;

constexpr std::size_t kChannels = 10;  // position x y z, rotation x y z w, scale x y z

std::array<float, kChannels> Values(const Sample& s) {
    return {s.position.x, s.position.y, s.position.z, s.rotation.x, s.rotation.y,
            s.rotation.z, s.rotation.w, s.scale.x,    s.scale.y,    s.scale.z};
}

Sample FromValues(const std::array<float, kChannels>& v, bool shown) {
    Sample s;
    s.position = {v[0], v[1], v[2]};
    s.rotation = {v[3], v[4], v[5], v[6]};
    s.scale = {v[7], v[8], v[9]};
    s.shown = shown;
    return s;
}

bool Finite(const Sample& s) {
    // All ten at once, without a branch each: a float is finite unless its exponent bits are all set.
    bool finite = true;
    for (float x : Values(s)) {
        uint32_t bits;  // std::bit_cast is missing from the web build's library
        std::memcpy(&bits, &x, sizeof bits);
        finite &= (bits & 0x7f800000u) != 0x7f800000u;
    }
    return finite;
}

/// Has the cache lines of [p, p + bytes) fetched (a hint: `p` is never read through).
void Prefetch(const void* p, std::size_t bytes) {
    const auto from = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
    for (uintptr_t a = from; a < reinterpret_cast<uintptr_t>(p) + bytes; a += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(a));
}

/// Bytes of blocks kept for the next recording at most.
constexpr std::size_t kSpareBytesMax = std::size_t(64) << 20;

/// Bit for bit: a -0 where a 0 was is a change, as the curves would read it.
bool SameBits(const Sample& a, const Sample& b) {
    const auto va = Values(a), vb = Values(b);
    return a.shown == b.shown && std::memcmp(va.data(), vb.data(), sizeof va) == 0;
}

}  // namespace

ReplayBatch::Block::Block() {
    // Not value-initialised: a fresh block is written once, by the samples, not cleared first.
    _data = static_cast<Entry*>(::operator new(kBlockBytes));
}

ReplayBatch::Block::Block(Block&& other) noexcept : _data(std::exchange(other._data, nullptr)) {}

ReplayBatch::Block& ReplayBatch::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        this->~Block();
        _data = std::exchange(other._data, nullptr);
    }
    return *this;
}

ReplayBatch::Block::~Block() {
    if (_data) ::operator delete(static_cast<void*>(_data));
}

std::vector<ReplayBatch::Block>& ReplayBatch::Spare() {
    static std::vector<Block> spare;
    return spare;
}

std::size_t ReplayBatch::SpareBytes() {
    std::size_t bytes = 0;
    for (const Block& b : Spare()) bytes += b.bytes();
    return bytes;
}

std::size_t ReplayBatch::ReleaseSpareBlocks() {
    const std::size_t bytes = SpareBytes();
    Spare().clear();
    Spare().shrink_to_fit();
    return bytes;
}

std::size_t ReplayBatch::PrepareSpareBlocks(std::size_t bytes) {
    const std::size_t want = std::min(bytes, kSpareBytesMax);
    std::size_t kept = SpareBytes();
    while (kept < want) {
        Block block;
        std::memset(static_cast<void*>(block.data()), 0, block.bytes());  // brought in now, not while recording
        kept += block.bytes();
        Spare().push_back(std::move(block));
    }
    return kept;
}

ReplayBatch::~ReplayBatch() {
    std::size_t kept = SpareBytes();
    for (Block& b : _blocks) {
        if (kept + b.bytes() > kSpareBytesMax) break;
        kept += b.bytes();
        Spare().push_back(std::move(b));
    }
}

uint32_t ReplayBatch::Store(const Sample& s, uint32_t row, uint32_t previous) {
    const std::size_t in = _storedCount % kEntriesPerBlock;
    if (in == 0) {  // the last block is full (or there is none): a kept one, else a new one
        auto& spare = Spare();
        if (!spare.empty()) {
            _blocks.push_back(std::move(spare.back()));
            spare.pop_back();
        } else {
            _blocks.emplace_back();
        }
    }
    new (_blocks.back().data() + in) Entry{s, row, previous};
    return _storedCount++;
}

void ReplayBatch::SetOrigin(Transform* origin) {
    _origin = platform::Ref<Transform>(origin);
    _hasOrigin = origin != nullptr;
    for (uint32_t j = 0; j < _watch.size(); ++j) MarkStale(j);
    _window.clear();  // placed with or without an origin as it was
}

void ReplayBatch::MarkPending(uint32_t j) {
    Watch& w = _watch[j];
    if (w.state & kPending) return;
    w.state |= kPending;
    _pending.push_back(j);
}

void ReplayBatch::MarkStale(uint32_t j) {
    _watch[j].state |= kStale;
    MarkPending(j);
}

int ReplayBatch::Add(Transform& source, Transform& target, Space space, Shown shown) {
    Member m;
    m.source = platform::Ref<Transform>(&source);
    m.target = platform::Ref<Transform>(&target);
    m.space = space;
    m.shown = shown;
    m.firstRow = RowCount();
    _members.push_back(std::move(m));
    Hot h;
    h.source = platform::Ref<Transform>(&source);
    h.space = space;
    h.shown = shown;
    _hot.push_back(h);
    const auto j = static_cast<uint32_t>(_watch.size());
    _watch.emplace_back();
    MarkStale(j);
    if (space == Space::Local) {
        _watch[j].state |= kLookEachRow;
        _lookEachRow.push_back(j);
    }
    return MemberCount() - 1;
}

void ReplayBatch::Leave(int member) {
    if (member < 0 || member >= MemberCount()) return;
    _hot[static_cast<std::size_t>(member)].gone = true;
    MarkStale(static_cast<uint32_t>(member));
}

void ReplayBatch::Reserve(std::size_t rows) { _rows.reserve(rows); }

Transform* ReplayBatch::Target(int member) const {
    if (member < 0 || member >= MemberCount()) return nullptr;
    return _members[static_cast<std::size_t>(member)].target.TryGet();
}

void ReplayBatch::Seek(const Member& m, std::size_t row) const {
    Cursor& c = m.read;
    if (row >= c.from && row < c.until) return;
    const std::size_t n = m.stored.size();
    std::size_t k;
    if (c.until != 0 && row >= c.until && (c.k + 2 == n || row < m.stored[c.k + 2].row)) {
        k = c.k + 1;  // a step on, as playback goes
    } else {
        auto after = std::upper_bound(m.stored.begin(), m.stored.end(), row,
                                      [](std::size_t r, const Stored& s) { return r < s.row; });
        k = static_cast<std::size_t>(after - m.stored.begin()) - 1;
    }
    c.k = static_cast<uint32_t>(k);
    c.from = m.stored[k].row;
    c.until = k + 1 < n ? m.stored[k + 1].row : kNoRow;
    c.at = m.stored[k].at;
}

const Sample* ReplayBatch::At(int row, int member) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    const Row& r = _rows[static_cast<std::size_t>(row)];
    if (member < 0 || static_cast<std::size_t>(member) >= r.count) return nullptr;
    const Member& m = Indexed(static_cast<std::size_t>(member));
    Seek(m, static_cast<std::size_t>(row));
    return &StoredSample(m.read.at);
}

int ReplayBatch::StoredCount(int member) const {
    if (member < 0 || member >= MemberCount()) return 0;
    return static_cast<int>(_hot[static_cast<std::size_t>(member)].count);
}

const ReplayBatch::Member& ReplayBatch::Indexed(std::size_t j) const {
    const Member& m = _members[j];
    const Hot& h = _hot[j];
    const std::size_t have = m.stored.size();
    if (have == h.count) return m;
    // The entries not indexed yet, from the last back.
    m.stored.resize(h.count);
    uint32_t at = h.lastAt;
    for (std::size_t k = h.count; k-- > have;) {
        m.stored[k] = {EntryAt(at).row, at};
        at = EntryAt(at).previous;
    }
    // A cursor on what was the last stored sample: that one holds only until the next now.
    if (m.read.until == kNoRow) m.read.until = m.stored[m.read.k + 1].row;
    return m;
}

std::size_t ReplayBatch::Bytes() const {
    std::size_t bytes = _rows.capacity() * sizeof(Row) + _links.capacity() * sizeof(Link) +
                        _linkOfSlot.capacity() * sizeof(uint32_t);
    for (const Block& b : _blocks) bytes += b.bytes();
    for (const Member& m : _members) bytes += m.stored.capacity() * sizeof(Stored);
    return bytes;
}

// ---- recording ----------------------------------------------------------------------------------

void ReplayBatch::Chain(uint32_t link) {
    Link& l = _links[link];
    if (_linkOfSlot.size() <= l.slot) _linkOfSlot.resize(std::size_t(l.slot) + 1, kNoLink);
    l.next = _linkOfSlot[l.slot];
    _linkOfSlot[l.slot] = link;
}

void ReplayBatch::Unchain(uint32_t j) {
    const Watch& w = _watch[j];
    for (uint32_t i = w.linksAt; i < w.linksAt + w.linkCount; ++i) {
        uint32_t* at = &_linkOfSlot[_links[i].slot];
        while (*at != kNoLink && *at != i) at = &_links[*at].next;
        if (*at == i) *at = _links[i].next;
    }
}

void ReplayBatch::CollectChanged(uint32_t row) {
    const uint32_t stamp = row + 1;
    _changed.clear();
    auto take = [this, stamp](uint32_t j) {
        Watch& w = _watch[j];
        if (w.takenIn == stamp || (w.state & kSettled)) return;
        w.takenIn = stamp;
        _changed.push_back(j);
    };
    for (uint32_t j : _pending) {
        _watch[j].state &= static_cast<uint8_t>(~kPending);
        take(j);
    }
    _pending.clear();
    if (_changes.Take(_changedSlots)) {
        for (uint32_t slot : _changedSlots) {
            if (slot >= _linkOfSlot.size()) continue;
            for (uint32_t l = _linkOfSlot[slot]; l != kNoLink; l = _links[l].next) take(_links[l].member);
        }
    } else {  // lost track of what changed: everything may have
        for (uint32_t j = 0; j < _watch.size(); ++j) take(j);
    }
    // A Local member: a destroyed parent does not count as a change of the source.
    std::size_t kept = 0;
    for (uint32_t j : _lookEachRow) {
        if (_watch[j].state & kSettled) continue;
        _lookEachRow[kept++] = j;
        const Hot& h = _hot[j];
        if (h.gone || !h.source.TryGet()) take(j);
    }
    _lookEachRow.resize(kept);
}

void ReplayBatch::Take(uint32_t j, const Sample* previous, const Transform* origin, const Origin& originRow,
                       std::optional<platform::Matrix4x4>& toOrigin, Sample& out) {
    const Hot& m = _hot[j];
    Watch& w = _watch[j];
    const Transform* t = m.gone ? nullptr : m.source.TryGet();
    w.state &= static_cast<uint8_t>(~(kStale | kEveryStep));
    if (!t) {
        out = previous ? *previous : Sample{};
        out.shown = false;
        w.state |= kSettled;  // from here on every row is this one
        Unchain(j);
        w.linkCount = 0;
        return;
    }
    // The source and, for a World member, its parents up to the origin: the links.
    _walk.clear();
    auto link = [this](const Transform& l) {
        l.CountChanges();
        _walk.push_back({l.SlotIndex(), reinterpret_cast<uintptr_t>(&l)});
    };
    link(*t);
    Sample& s = out;
    s.position = t->localPosition();
    s.rotation = t->localRotation();
    s.scale = t->localScale();
    if (m.space == Space::World) {
        // Up the hierarchy as Transform::position, rotation and lossyScale go, stopping at the origin.
        const Transform* p = t->parent();
        for (; p && p != origin; p = p->parent()) {
            link(*p);
            s.position = p->localRotation() * Vector3::Scale(p->localScale(), s.position) + p->localPosition();
            s.rotation = p->localRotation() * s.rotation;
            s.scale = Vector3::Scale(p->localScale(), s.scale);
        }
        if (origin && !p) {  // not below the origin: the world placement, seen from the origin
            if (!toOrigin) toOrigin = originRow.toWorld.inverse();
            s.position = toOrigin->MultiplyPoint3x4(s.position);
            s.rotation = Quaternion::Inverse(originRow.rotation) * s.rotation;
            auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
            const Vector3 os = originRow.scale;
            s.scale = {div(s.scale.x, os.x), div(s.scale.y, os.y), div(s.scale.z, os.z)};
            w.state |= kEveryStep;
        }
    }
    s.shown = m.shown == Shown::WhileAlive || t->gameObject().activeSelf();
    if (!Finite(s)) {
        const bool shown = s.shown;
        s = previous ? *previous : Sample{};
        s.shown = shown && previous;
        w.state |= kStale;  // made of the row before: the next row differs even if nothing moves
    }
    if (w.state & (kStale | kEveryStep)) MarkPending(j);
    for (std::size_t i = 0; i < w.ahead.size(); ++i) w.ahead[i] = i < _walk.size() ? _walk[i].address : 0;
    // The same transforms as last time (the usual case): the links stay as they are.
    bool same = _walk.size() == w.linkCount;
    for (std::size_t i = 0; same && i < _walk.size(); ++i) same = _links[w.linksAt + i].slot == _walk[i].slot;
    if (same) return;
    Unchain(j);
    if (_walk.size() != w.linkCount) {
        w.linksAt = static_cast<uint32_t>(_links.size());
        w.linkCount = static_cast<uint16_t>(_walk.size());
        _links.resize(_links.size() + _walk.size());
    }
    for (std::size_t i = 0; i < _walk.size(); ++i) {
        _links[w.linksAt + i] = {_walk[i].slot, j, kNoLink};
        Chain(w.linksAt + static_cast<uint32_t>(i));
    }
}

void ReplayBatch::Recording(float time) {
    if (!std::isfinite(time) || (!_rows.empty() && !(time > _rows.back().time))) return;
    const Transform* origin = _origin.TryGet();
    Row row;
    row.time = time;
    if (origin) {
        row.origin.toWorld = origin->localToWorldMatrix();
        row.origin.rotation = origin->rotation();
        row.origin.scale = origin->lossyScale();
    }
    if (origin != _lastOrigin)  // gone, or another one: every placement is taken anew
        for (uint32_t j = 0; j < _watch.size(); ++j) MarkStale(j);
    _lastOrigin = origin;
    row.count = _members.size();
    const auto at = static_cast<uint32_t>(_rows.size());
    // First which members may have changed, then those alone, with their objects fetched into
    // the cache a few members ahead (their data has mostly left it since the frame moved them).
    CollectChanged(at);
    std::optional<platform::Matrix4x4> toOrigin;
    constexpr std::size_t kAhead = 8;
    const std::size_t n = _changed.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n) {  // first what leads to the objects
            const uint32_t later = _changed[i + 2 * kAhead];
            __builtin_prefetch(&_watch[later]);
            __builtin_prefetch(&_hot[later]);
        }
        if (i + kAhead < n) {  // then the objects and the source's slot
            const uint32_t soon = _changed[i + kAhead];
            for (uintptr_t a : _watch[soon].ahead)
                if (a) Prefetch(reinterpret_cast<const void*>(a), sizeof(Transform));
            const uint32_t slot = _hot[soon].source.Index();
            if (slot < platform::ObjectTable::slots.size()) __builtin_prefetch(&platform::ObjectTable::slots[slot]);
        }
        const uint32_t j = _changed[i];
        Hot& h = _hot[j];
        const bool first = h.count == 0;
        Sample s;
        Take(j, first ? nullptr : &h.last, origin, row.origin, toOrigin, s);
        if (first || !SameBits(s, h.last)) {
            h.lastAt = Store(s, at, first ? kNoEntry : h.lastAt);
            h.last = s;
            ++h.count;
        }
    }
    _rows.push_back(row);
}

// ---- reading ------------------------------------------------------------------------------------

std::size_t ReplayBatch::RowAt(float time) const {
    auto after = std::upper_bound(_rows.begin(), _rows.end(), time,
                                  [](float t, const Row& r) { return t < r.time; });
    return static_cast<std::size_t>(after - _rows.begin()) - 1;
}

void ReplayBatch::PlaceIn(const Origin& origin, Sample& s) {
    s.position = origin.toWorld.MultiplyPoint3x4(s.position);
    s.rotation = origin.rotation * s.rotation;
    s.scale = Vector3::Scale(origin.scale, s.scale);
}

Sample ReplayBatch::Placed(std::size_t row, int member, Sample s) const {
    if (_hasOrigin && _members[static_cast<std::size_t>(member)].space == Space::World)
        PlaceIn(_rows[row].origin, s);
    return s;
}

Sample ReplayBatch::Read(int member, float time) const { return ReadIn(member, time, std::size_t(-1)); }

Sample ReplayBatch::ReadIn(int member, float time, std::size_t segment) const {
    if (member < 0 || member >= MemberCount()) return Sample{};
    const Member& m = Indexed(static_cast<std::size_t>(member));
    const auto first = static_cast<std::size_t>(m.firstRow);
    if (first >= _rows.size() || m.stored.empty()) return Sample{};
    const std::size_t last = _rows.size() - 1;
    if (!(time > _rows[first].time)) {  // NaN lands here too
        Sample s = Placed(first, member, StoredSample(m.stored.front().at));
        if (!(time >= _rows[first].time)) s.shown = false;  // not there yet
        return s;
    }
    if (time >= _rows[last].time) return Placed(last, member, StoredSample(m.stored.back().at));
    const std::size_t i = segment < last ? segment : RowAt(time);
    // Rows i-1 .. i+2 in turn, each from the member's last stored sample at or before it: the
    // cursor is put on the first of them (the next step reads from one row on), the others
    // follow from there, mostly without looking at `stored` (the same sample holds on). The
    // rows read last are kept as read (placed): a step on places only its new row.
    const bool hasBefore = i > first, hasAfter = i + 1 < last;
    const std::size_t from = hasBefore ? i - 1 : i, to = hasAfter ? i + 2 : i + 1;
    Seek(m, from);
    if (_window.size() < _members.size()) _window.resize(_members.size());
    Window& w = _window[static_cast<std::size_t>(member)];
    std::size_t k = m.read.k;
    uint32_t until = m.read.until, at = m.read.at;
    const bool placed = _hasOrigin && m.space == Space::World;
    auto get = [&](std::size_t row) -> const Sample& {
        // Rows from..to take four slots at most, one each: what a row writes is no other's.
        Sample& slot = w.rows[row % w.rows.size()];
        if (row >= w.from && row < w.to) return slot;
        while (row >= until) {
            ++k;
            at = m.stored[k].at;
            until = k + 1 < m.stored.size() ? m.stored[k + 1].row : kNoRow;
        }
        slot = StoredSample(at);
        if (placed) PlaceIn(_rows[row].origin, slot);
        return slot;
    };
    // The automatic tangents of SampleCurves, over this member's own rows first..last.
    std::array<float, kChannels> vb{};
    if (hasBefore) vb = Values(get(i - 1));
    const Sample& a = get(i);
    const bool shown = a.shown;
    const auto v0 = Values(a), v1 = Values(get(i + 1));
    if (!hasBefore) vb = v0;
    const auto va = hasAfter ? Values(get(i + 2)) : v1;
    w.from = static_cast<uint32_t>(from);
    w.to = static_cast<uint32_t>(to + 1);
    const float t0 = _rows[i].time, t1 = _rows[i + 1].time;
    const float tb = hasBefore ? _rows[i - 1].time : t0;
    const float ta = hasAfter ? _rows[i + 2].time : t1;
    std::array<float, kChannels> out{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        const float m0 = (v1[c] - vb[c]) / (t1 - tb);
        const float m1 = (va[c] - v0[c]) / (ta - t0);
        out[c] = HermiteBetween(t0, v0[c], m0, t1, v1[c], m1, time);
    }
    return FromValues(out, shown);
}

// ---- playback -----------------------------------------------------------------------------------

void ReplayBatch::Start() { _subscription.JoinFor(ReplayManager::Ins(), *this); }

void ReplayBatch::OnDestroy() { _subscription.Leave(); }

void ReplayBatch::OnReplayStart() {
    for (const Member& m : _members) {
        Transform* t = m.target.TryGet();
        if (!t) continue;
        platform::SceneObject& go = t->gameObject();
        PrepareToBeDriven(*t, go.GetComponent<platform::PhysicsBody>(), go.GetComponent<platform::Animator>(),
                          go.GetComponent<platform::Collider>());
    }
}

void ReplayBatch::Replay(float t) {
    // One search of the rows for all members.
    const bool inside = !_rows.empty() && t > _rows.front().time && t < _rows.back().time;
    const std::size_t segment = inside ? RowAt(t) : std::size_t(-1);
    for (int j = 0; j < MemberCount(); ++j) {
        const Member& m = _members[static_cast<std::size_t>(j)];
        Transform* target = m.target.TryGet();
        if (!target || static_cast<std::size_t>(m.firstRow) >= _rows.size()) continue;
        const Sample s = ReadIn(j, t, segment);
        if (m.space == Space::Local) {
            target->SetLocalPosition(s.position);
            target->SetLocalRotation(s.rotation);
        } else {
            target->SetPosition(s.position);
            target->SetRotation(s.rotation);
        }
        target->SetLocalScale(s.scale);
        platform::SceneObject& go = target->gameObject();
        if (go.activeSelf() != s.shown) go.SetActive(s.shown);
    }
}

// ---- colours -------------------------------------------------------------------------------------

int ReplayColorBatch::Add(platform::Renderer& renderer) {
    _members.push_back(Member{platform::Ref<platform::Renderer>(&renderer), 0, {}});
    return MemberCount() - 1;
}

int ReplayColorBatch::StoredCount(int member) const {
    if (member < 0 || member >= MemberCount()) return 0;
    return static_cast<int>(_members[static_cast<std::size_t>(member)].stored.size());
}

std::size_t ReplayColorBatch::Bytes() const {
    std::size_t bytes = _times.capacity() * sizeof(float);
    for (const Member& m : _members) bytes += m.stored.capacity() * sizeof(Stored);
    return bytes;
}

void ReplayColorBatch::Recording(float time) {
    if (!std::isfinite(time) || (!_times.empty() && !(time > _times.back()))) return;
    const auto row = static_cast<uint32_t>(_times.size());
    for (Member& m : _members) {
        platform::Renderer* r = m.renderer.TryGet();
        platform::Material* mat = r ? r->material() : nullptr;
        if (!mat) continue;  // its last colours, if any
        // Not changed since the last look (the same material, none of its values set): the same
        // colours, already in hand.
        if (mat->ChangeStamp() == m.seen) continue;
        m.seen = mat->ChangeStamp();
        const platform::Color a = mat->GetColor("_Color"), b = mat->GetColor("_SColor");
        const Values v{a.r, a.g, a.b, b.r, b.g, b.b};
        if (!std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); })) continue;
        // Bit for bit, as the curves would read them.
        if (m.stored.empty() || std::memcmp(m.stored.back().values.data(), v.data(), sizeof v) != 0)
            m.stored.push_back({row, v});
    }
    _times.push_back(time);
}

bool ReplayColorBatch::Read(int member, float time, platform::Color& color, platform::Color& sColor) const {
    if (member < 0 || member >= MemberCount()) return false;
    const auto& stored = _members[static_cast<std::size_t>(member)].stored;
    if (stored.empty()) return false;
    const std::size_t first = stored.front().row, last = _times.size() - 1;
    Values out{};
    if (!(time > _times[first])) {  // NaN lands here too
        out = stored.front().values;
    } else if (time >= _times[last]) {
        out = stored.back().values;
    } else {
        const std::size_t i =
            static_cast<std::size_t>(std::upper_bound(_times.begin(), _times.end(), time) - _times.begin()) -
            1;
        // Rows i-1 .. i+2 in turn, each from the member's last stored colours at or before it.
        const bool hasBefore = i > first, hasAfter = i + 1 < last;
        const std::size_t from = hasBefore ? i - 1 : i;
        std::size_t k = static_cast<std::size_t>(
                            std::upper_bound(stored.begin(), stored.end(), from,
                                             [](std::size_t r, const Stored& s) { return r < s.row; }) -
                            stored.begin()) -
                        1;
        auto get = [&](std::size_t row) {
            while (k + 1 < stored.size() && stored[k + 1].row <= row) ++k;
            return stored[k].values;
        };
        // The automatic tangents of SampleCurves, over this member's own rows first..last.
        Values vb{};
        if (hasBefore) vb = get(i - 1);
        const Values v0 = get(i), v1 = get(i + 1);
        if (!hasBefore) vb = v0;
        const Values va = hasAfter ? get(i + 2) : v1;
        const float t0 = _times[i], t1 = _times[i + 1];
        const float tb = hasBefore ? _times[i - 1] : t0;
        const float ta = hasAfter ? _times[i + 2] : t1;
        for (std::size_t c = 0; c < out.size(); ++c) {
            const float m0 = (v1[c] - vb[c]) / (t1 - tb);
            const float m1 = (va[c] - v0[c]) / (ta - t0);
            out[c] = HermiteBetween(t0, v0[c], m0, t1, v1[c], m1, time);
        }
    }
    color = {out[0], out[1], out[2], 1.0f};
    sColor = {out[3], out[4], out[5], 1.0f};
    return true;
}

void ReplayColorBatch::Start() { _subscription.JoinFor(ReplayManager::Ins(), *this); }

void ReplayColorBatch::OnDestroy() { _subscription.Leave(); }

void ReplayColorBatch::OnReplayStart() {
    for (const Member& m : _members) {
        platform::Renderer* r = m.renderer.TryGet();
        if (!r) continue;
        platform::SceneObject& go = r->gameObject();
        PrepareToBeDriven(go.transform(), go.GetComponent<platform::PhysicsBody>(),
                          go.GetComponent<platform::Animator>(), go.GetComponent<platform::Collider>());
    }
}

void ReplayColorBatch::Replay(float t) {
    for (int j = 0; j < MemberCount(); ++j) {
        platform::Renderer* r = _members[static_cast<std::size_t>(j)].renderer.TryGet();
        platform::Color color, sColor;
        if (!r || !Read(j, t, color, sColor)) continue;
        if (platform::Material* mat = r->material()) {
            mat->SetColor("_Color", color);
            mat->SetColor("_SColor", sColor);
        }
    }
}

}  // namespace Replay
