#include "replay/ReplayBatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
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
    using std::isfinite;
    return isfinite(s.position.x) && isfinite(s.position.y) && isfinite(s.position.z) && isfinite(s.rotation.x) &&
           isfinite(s.rotation.y) && isfinite(s.rotation.z) && isfinite(s.rotation.w) && isfinite(s.scale.x) &&
           isfinite(s.scale.y) && isfinite(s.scale.z);
}

/// Bytes of blocks kept for the next recording at most.
constexpr std::size_t kSpareBytesMax = std::size_t(64) << 20;

}  // namespace

ReplayBatch::Block::Block(std::size_t samples) {
    const std::size_t wanted = std::max<std::size_t>(samples, 1) * sizeof(Sample);
    const std::size_t bytes = (wanted + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    // Not value-initialised: a fresh block is written once, by the rows, not cleared first.
    _data = static_cast<Sample*>(::operator new(bytes));
    _size = bytes / sizeof(Sample);
}

ReplayBatch::Block::Block(Block&& other) noexcept
    : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)) {}

ReplayBatch::Block& ReplayBatch::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        this->~Block();
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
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
        Block block(kBlockBytes / sizeof(Sample));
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

Sample* ReplayBatch::Place(std::size_t count) {
    if (count == 0) return nullptr;
    if (_blocks.empty() || _blocks.back().size() - _usedInLast < count) {
        auto& spare = Spare();
        // A kept block that holds the row, else a new one (a row larger than a block gets its own).
        auto fits = std::find_if(spare.rbegin(), spare.rend(), [&](const Block& b) { return b.size() >= count; });
        if (fits != spare.rend()) {
            _blocks.push_back(std::move(*fits));
            spare.erase(std::next(fits).base());
        } else {
            _blocks.emplace_back(count);
        }
        _usedInLast = 0;
    }
    Sample* at = _blocks.back().data() + _usedInLast;
    _usedInLast += count;
    return at;
}

void ReplayBatch::SetOrigin(Transform* origin) {
    _origin = platform::Ref<Transform>(origin);
    _hasOrigin = origin != nullptr;
}

int ReplayBatch::Add(Transform& source, Transform& target, Space space, Shown shown) {
    Member m;
    m.source = platform::Ref<Transform>(&source);
    m.target = platform::Ref<Transform>(&target);
    m.space = space;
    m.shown = shown;
    m.firstRow = RowCount();
    _members.push_back(m);
    return MemberCount() - 1;
}

void ReplayBatch::Leave(int member) {
    if (member >= 0 && member < MemberCount()) _members[static_cast<std::size_t>(member)].gone = true;
}

void ReplayBatch::Reserve(std::size_t rows) { _rows.reserve(rows); }

Transform* ReplayBatch::Target(int member) const {
    if (member < 0 || member >= MemberCount()) return nullptr;
    return _members[static_cast<std::size_t>(member)].target.TryGet();
}

const Sample* ReplayBatch::At(int row, int member) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    const Row& r = _rows[static_cast<std::size_t>(row)];
    if (member < 0 || static_cast<std::size_t>(member) >= r.count) return nullptr;
    return &r.samples[static_cast<std::size_t>(member)];
}

std::size_t ReplayBatch::Bytes() const {
    std::size_t bytes = _rows.capacity() * sizeof(Row);
    for (const Block& b : _blocks) bytes += b.bytes();
    return bytes;
}

// ---- recording ----------------------------------------------------------------------------------

void ReplayBatch::Take(const Member& m, const Sample* previous, const Transform* origin, const Origin& originRow,
                      Sample& out) const {
    const Transform* t = m.gone ? nullptr : m.source.TryGet();
    if (!t) {
        out = previous ? *previous : Sample{};
        out.shown = false;
        return;
    }
    Sample& s = out;
    s.position = t->localPosition();
    s.rotation = t->localRotation();
    s.scale = t->localScale();
    if (m.space == Space::World) {
        // Up the hierarchy as Transform::position, rotation and lossyScale go, stopping at the origin.
        const Transform* p = t->parent();
        for (; p && p != origin; p = p->parent()) {
            s.position = p->localRotation() * Vector3::Scale(p->localScale(), s.position) + p->localPosition();
            s.rotation = p->localRotation() * s.rotation;
            s.scale = Vector3::Scale(p->localScale(), s.scale);
        }
        if (origin && !p) {  // not below the origin: the world placement, seen from the origin
            s.position = originRow.toWorld.inverse().MultiplyPoint3x4(s.position);
            s.rotation = Quaternion::Inverse(originRow.rotation) * s.rotation;
            auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
            const Vector3 os = originRow.scale;
            s.scale = {div(s.scale.x, os.x), div(s.scale.y, os.y), div(s.scale.z, os.z)};
        }
    }
    s.shown = m.shown == Shown::WhileAlive || t->gameObject().activeSelf();
    if (!Finite(s)) {
        const bool shown = s.shown;
        s = previous ? *previous : Sample{};
        s.shown = shown && previous;
    }
}

void ReplayBatch::Recording(float time) {
    if (!std::isfinite(time) || (!_rows.empty() && !(time > _rows.back().time))) return;
    const Transform* origin = _origin.TryGet();
    const Row* previous = _rows.empty() ? nullptr : &_rows.back();
    Row row;
    row.time = time;
    if (origin) {
        row.origin.toWorld = origin->localToWorldMatrix();
        row.origin.rotation = origin->rotation();
        row.origin.scale = origin->lossyScale();
    }
    row.count = _members.size();
    Sample* samples = Place(row.count);
    row.samples = samples;
    const std::size_t before = previous ? previous->count : 0;
    for (std::size_t j = 0; j < row.count; ++j)
        Take(_members[j], j < before ? &previous->samples[j] : nullptr, origin, row.origin, samples[j]);
    _rows.push_back(row);
}

// ---- reading ------------------------------------------------------------------------------------

std::size_t ReplayBatch::RowAt(float time) const {
    auto after = std::upper_bound(_rows.begin(), _rows.end(), time,
                                  [](float t, const Row& r) { return t < r.time; });
    return static_cast<std::size_t>(after - _rows.begin()) - 1;
}

Sample ReplayBatch::Placed(std::size_t row, int member) const {
    const Row& r = _rows[row];
    Sample s = r.samples[static_cast<std::size_t>(member)];
    if (_hasOrigin && _members[static_cast<std::size_t>(member)].space == Space::World) {
        s.position = r.origin.toWorld.MultiplyPoint3x4(s.position);
        s.rotation = r.origin.rotation * s.rotation;
        s.scale = Vector3::Scale(r.origin.scale, s.scale);
    }
    return s;
}

template <class Get>
Sample ReplayBatch::Interpolate(std::size_t first, float time, Get get) const {
    if (first >= _rows.size()) return Sample{};
    const std::size_t last = _rows.size() - 1;
    if (!(time > _rows[first].time)) {  // NaN lands here too
        Sample s = get(first);
        if (!(time >= _rows[first].time)) s.shown = false;  // not there yet
        return s;
    }
    if (time >= _rows[last].time) return get(last);
    const std::size_t i = RowAt(time);
    // The automatic tangents of SampleCurves, over this member's own rows first..last.
    const Sample a = get(i);
    const auto v0 = Values(a), v1 = Values(get(i + 1));
    const float t0 = _rows[i].time, t1 = _rows[i + 1].time;
    const bool hasBefore = i > first, hasAfter = i + 1 < last;
    const auto vb = hasBefore ? Values(get(i - 1)) : v0;
    const auto va = hasAfter ? Values(get(i + 2)) : v1;
    const float tb = hasBefore ? _rows[i - 1].time : t0;
    const float ta = hasAfter ? _rows[i + 2].time : t1;
    std::array<float, kChannels> out{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        const float m0 = (v1[c] - vb[c]) / (t1 - tb);
        const float m1 = (va[c] - v0[c]) / (ta - t0);
        out[c] = HermiteBetween(t0, v0[c], m0, t1, v1[c], m1, time);
    }
    return FromValues(out, a.shown);
}

Sample ReplayBatch::Read(int member, float time) const {
    if (member < 0 || member >= MemberCount()) return Sample{};
    return Interpolate(static_cast<std::size_t>(_members[static_cast<std::size_t>(member)].firstRow), time,
                       [&](std::size_t row) { return Placed(row, member); });
}

// ---- playback -----------------------------------------------------------------------------------

void ReplayBatch::Start() {
    platform::Ref<ReplayBatch> self(this);
    _subscription.Join(
        ReplayManager::Ins(),
        [self](float t) {
            if (ReplayBatch* b = self.TryGet()) b->Replay(t);
        },
        [self] {
            if (ReplayBatch* b = self.TryGet()) b->OnReplayStart();
        },
        [self](float time) {
            if (ReplayBatch* b = self.TryGet()) b->Recording(time);
        });
}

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
    for (int j = 0; j < MemberCount(); ++j) {
        const Member& m = _members[static_cast<std::size_t>(j)];
        Transform* target = m.target.TryGet();
        if (!target || static_cast<std::size_t>(m.firstRow) >= _rows.size()) continue;
        const Sample s = Read(j, t);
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
    _members.push_back(Member{platform::Ref<platform::Renderer>(&renderer), -1});
    return MemberCount() - 1;
}

std::size_t ReplayColorBatch::Bytes() const {
    return _rows.capacity() * sizeof(Row) + _values.capacity() * sizeof(Values);
}

void ReplayColorBatch::Recording(float time) {
    if (!std::isfinite(time) || (!_rows.empty() && !(time > _rows.back().time))) return;
    const Row* previous = _rows.empty() ? nullptr : &_rows.back();
    const std::size_t before = previous ? previous->count : 0;
    Row row{time, _values.size(), _members.size()};
    if (_values.capacity() - _values.size() < row.count)  // a recording only grows: by a quarter at a time
        _values.reserve(_values.size() + std::max(row.count * 64, _values.size() / 4));
    for (std::size_t j = 0; j < row.count; ++j) {
        Member& m = _members[j];
        platform::Renderer* r = m.renderer.TryGet();
        platform::Material* mat = r ? r->material() : nullptr;
        Values v{};
        bool got = false;
        if (mat) {
            const platform::Color a = mat->GetColor("_Color"), b = mat->GetColor("_SColor");
            v = {a.r, a.g, a.b, b.r, b.g, b.b};
            got = std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
        }
        if (!got && m.firstRow >= 0 && j < before) v = _values[previous->first + j];  // its last colours
        if (got && m.firstRow < 0) m.firstRow = RowCount();
        _values.push_back(v);
    }
    _rows.push_back(row);
}

bool ReplayColorBatch::Read(int member, float time, platform::Color& color, platform::Color& sColor) const {
    if (member < 0 || member >= MemberCount()) return false;
    const int firstRow = _members[static_cast<std::size_t>(member)].firstRow;
    if (firstRow < 0 || static_cast<std::size_t>(firstRow) >= _rows.size()) return false;
    const std::size_t first = static_cast<std::size_t>(firstRow), last = _rows.size() - 1;
    auto get = [&](std::size_t row) { return _values[_rows[row].first + static_cast<std::size_t>(member)]; };
    Values out{};
    if (!(time > _rows[first].time)) {  // NaN lands here too
        out = get(first);
    } else if (time >= _rows[last].time) {
        out = get(last);
    } else {
        auto after = std::upper_bound(_rows.begin(), _rows.end(), time,
                                      [](float t, const Row& r) { return t < r.time; });
        const std::size_t i = static_cast<std::size_t>(after - _rows.begin()) - 1;
        // The automatic tangents of SampleCurves, over this member's own rows first..last.
        const Values v0 = get(i), v1 = get(i + 1);
        const float t0 = _rows[i].time, t1 = _rows[i + 1].time;
        const bool hasBefore = i > first, hasAfter = i + 1 < last;
        const Values vb = hasBefore ? get(i - 1) : v0;
        const Values va = hasAfter ? get(i + 2) : v1;
        const float tb = hasBefore ? _rows[i - 1].time : t0;
        const float ta = hasAfter ? _rows[i + 2].time : t1;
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

void ReplayColorBatch::Start() {
    platform::Ref<ReplayColorBatch> self(this);
    _subscription.Join(
        ReplayManager::Ins(),
        [self](float t) {
            if (ReplayColorBatch* b = self.TryGet()) b->Replay(t);
        },
        [self] {
            if (ReplayColorBatch* b = self.TryGet()) b->OnReplayStart();
        },
        [self](float time) {
            if (ReplayColorBatch* b = self.TryGet()) b->Recording(time);
        });
}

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
