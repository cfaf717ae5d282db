#pragma once
// Many recorded objects in one replay component: a batch. Where every ReplayEntity keeps its own
// timelines and takes one call of the manager per step, a batch takes one call for all its
// members and adds each physics step as one row: the step's time and every member's sample.
//
// A member is a source (the object sampled) and a target (the object posed on playback; the same
// object, or a stand-in that outlives the source). Its sample holds:
//   - World members: the source's world position, world rotation and world (lossy) scale. When the
//     batch has an origin they are taken relative to the origin instead, and the origin's own world
//     placement (its matrix, rotation and lossy scale) is stored once per row: a member under the
//     origin then costs only the levels between it and the origin. Reading puts the origin's
//     placement back in front, row by row, so a member reads as its world placement; playback
//     writes that onto the target, the scale as the target's local scale (meant for targets at
//     the root or under unscaled parents, as stand-ins are).
//   - Local members: the source's local position, rotation and scale, written back as the target's.
//   - shown: the source's own active flag (Shown::OwnFlag, as the records keep it), or only whether
//     it still lives (Shown::WhileAlive: for sources that are never switched off, such as the
//     model of an object that a stand-in replays; it saves reading the source's scene object each
//     step); either way off once the source is destroyed or has left (Leave). A member that is not
//     shown keeps its last placement.
// Playback reads every channel with the rules of the timelines (SampleCurves.h): the same cubic
// Hermite spline through the member's own samples with the same automatic tangents, worked out
// when read; exact values at the sample times; the first sample before it, the last after it.
// The shown flag is not interpolated: it is the flag of the last sample at or before the time
// read, and a member reads as not shown before its first sample (it was not there yet). The
// target's active flag is written only when it differs. Playback goes on a step at a time: each
// member keeps its place among its stored samples and the rows it read last, as read (placed),
// so a step on places only the one row it had not read; a jump (SetCursor) searches.
//
// Every member has a sample in every row from its first row to the end, gone or not, and reads
// back exactly so; nothing is thinned. But most members do not move against what they are
// recorded against in most steps (fists inside the swarm, resting bodies and bones), so a row
// stores only the samples that differ, bit for bit, from the member's sample in the row before; a
// row without a stored sample of a member holds its last one, and reading takes it from there (the
// same floats through the same curve arithmetic as if every row had stored it). Which members
// can have changed is known without looking at the others: the transforms a member's placement is
// made of (the source, and for a World member every parent up to the origin or the root) are its
// links, counted (Transform::CountChanges; the source's count moves with its own active flag too),
// and the transforms themselves list the counted ones that changed (Transform::ChangeReader). Each
// row takes that list and samples the members linked to a listed transform, found through an
// index from slot to links; a member that did not move costs nothing. Only a Local member also
// has its source looked up each row (its life: a destroyed parent is not counted as a change of
// its children). A member not below the batch's origin follows the origin's moves and is sampled
// every step. Should the batch lose track of the list (it let far too much pile up while another
// reader took it), it samples every member once.
//
// Storage: the stored samples lie in blocks of many samples each (2 MB, left uninitialised until
// written, so fresh memory is written once and not cleared first), filled in turn, each with its
// row and the place of its member's sample before; recording writes nothing else per sample (and
// reads only a small record per member: its last sample, its source). Each member's index of its
// own stored samples (rows and places) is made from that chain when the member is first read
// after recording, and kept up to date from there. When a batch goes, its blocks are kept, up
// to 64 MB in all, for the next batch that records (plain memory, no handles: they outlive a scene
// and an engine reset). Memory the process has written once is cheap to write again, while fresh
// memory costs a page fault and a cleared page per 4 KB; PrepareSpareBlocks writes blocks ahead,
// at a loading moment, for the first recording.
//
// Rows are appended in time order: a sample at a time not after the last row's is dropped, so a
// second recording into the same batch adds only what lies past the end of the first. A member
// added while recording is sampled from the next row on. Rows are never cleared.
//
// Subscription and lifetime as for ReplayEntity: it joins ReplayManager::Ins() at its start, leaves
// when destroyed; members are held by handle, and a destroyed source or target is never touched.
// On playback start every target is prepared as the ReplayEntity family's objects are
// (PrepareToBeDriven).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "math/Matrix4x4.h"
#include "math/Quaternion.h"
#include "math/Vector.h"
#include "replay/ReplayEntity.h"
#include "scene/Behaviour.h"
#include "scene/Object.h"
#include "scene/Transform.h"

namespace platform {
class Renderer;
struct Color;
}  // namespace platform

namespace Replay {

class ReplayBatch : public platform::Behaviour {
public:
    enum class Space : uint8_t { World, Local };
    enum class Shown : uint8_t { OwnFlag, WhileAlive };

    /// One member's values at one step.
    struct Sample {
        platform::Vector3 position;
        platform::Quaternion rotation;
        platform::Vector3 scale;
        bool shown = false;
    };

    /// World members are taken relative to `origin` from the next row on (nullptr: the world).
    void SetOrigin(platform::Transform* origin);
    /// Adds a member sampled from `source` and played back onto `target`; returns its index.
    int Add(platform::Transform& source, platform::Transform& target, Space space = Space::World,
            Shown shown = Shown::OwnFlag);
    /// The member's source is gone for the recording from now on, even while its object lives.
    void Leave(int member);
    /// Room for `rows` rows in the row index without growing (a recording's expected number of
    /// steps; the samples' blocks are taken as needed).
    void Reserve(std::size_t rows);
    /// Frees the blocks kept from batches gone (see the file comment); returns their bytes.
    static std::size_t ReleaseSpareBlocks();
    /// Bytes of one block of samples.
    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
    /// Writes new blocks until `bytes` (at most the cap) are kept, for the next recording to use;
    /// meant for an idle moment (a block at a time), before a recording that should not pay for
    /// fresh memory. Returns the bytes kept.
    static std::size_t PrepareSpareBlocks(std::size_t bytes);
    /// Bytes of blocks kept from batches gone, ready for the next recording.
    static std::size_t SpareBytes();

    int MemberCount() const { return static_cast<int>(_members.size()); }
    /// Member `member`'s target, or nullptr once destroyed (or for no such member).
    platform::Transform* Target(int member) const;
    int RowCount() const { return static_cast<int>(_rows.size()); }
    /// The member's sample in row `row` (the one stored there, or its last one before); nullptr
    /// when it has none there.
    const Sample* At(int row, int member) const;
    /// Samples stored for member `member`: one for its first row, one for each row where it
    /// differed from the row before (0 for no such member).
    int StoredCount(int member) const;
    /// Row `row`'s time (seconds since the start of the recording).
    float RowTime(int row) const { return _rows[static_cast<std::size_t>(row)].time; }
    /// Member `member` (0..MemberCount()-1) read at `time`, by the rules in the file comment: its
    /// world placement for a World member, its local one for a Local member.
    Sample Read(int member, float time) const;
    /// Bytes of samples held (capacity: rows, blocks, the members' indexes of their samples).
    std::size_t Bytes() const;

    /// Joins the manager's lists (Replay, OnReplayStart, Recording, in that order).
    void Start() override;
    /// One row: every member sampled at `time`.
    void Recording(float time);
    /// Every live target prepared to be driven.
    void OnReplayStart();
    /// Every live target posed as read at `t`.
    void Replay(float t);
    /// Leaves the manager's lists.
    void OnDestroy() override;
    /// Hands the blocks on to the next batch (up to the cap).
    ~ReplayBatch() override;

private:
    /// A stored sample of a member: its row and its place among the batch's stored samples.
    struct Stored {
        uint32_t row;
        uint32_t at;
    };
    /// A counted transform that a member's placement is made of. The links of one slot are
    /// chained (_linkOfSlot, then `next`), so that a slot listed as changed finds its members.
    struct Link {
        uint32_t slot;
        uint32_t member;
        uint32_t next;  // the next link of the same slot, or kNoLink
    };
    static constexpr uint32_t kNoLink = UINT32_MAX;
    /// Reading's place among a member's stored samples: the one in use (stored[k], at place `at`)
    /// and the rows it holds for, [from, until). Playback reads each member a step further each
    /// time, so the cursor stays or moves on by one; a jump (SetCursor) searches.
    struct Cursor {
        uint32_t k = 0;
        uint32_t from = 0;
        uint32_t until = 0;  // 0: not placed yet; kNoRow: the member's last stored sample
        uint32_t at = 0;
    };
    static constexpr uint32_t kNoRow = UINT32_MAX;
    /// The rows [from, to) of a member as read last (placed), row r in rows[r % 4].
    struct Window {
        uint32_t from = 0;
        uint32_t to = 0;
        std::array<Sample, 4> rows;
    };
    /// What a member is, and what it stored; touched when it is read, not while recording.
    struct Member {
        platform::Ref<platform::Transform> source;
        platform::Ref<platform::Transform> target;
        Space space = Space::World;
        Shown shown = Shown::OwnFlag;
        int firstRow = 0;
        // Its stored samples in row order: made from the entries (each names the one before) when
        // first read after recording (Indexed), so that recording writes the entries alone.
        mutable std::vector<Stored> stored;
        mutable Cursor read;  // where reading is in `stored`
    };
    /// What sampling a member needs, in one cache line a member, in member order.
    struct alignas(64) Hot {
        Sample last;          // its last stored sample: every later row holds it until the next
        uint32_t lastAt = 0;  // the place of that sample's entry
        uint32_t count = 0;   // samples stored
        platform::Ref<platform::Transform> source;
        Space space = Space::World;
        Shown shown = Shown::OwnFlag;
        bool gone = false;
    };
    /// What decides whether a member is sampled in a row, and what it is sampled from: kept apart
    /// from Member, small, in member order.
    struct Watch {
        uint32_t linksAt = 0;  // its links: _links[linksAt, linksAt + linkCount)
        uint16_t linkCount = 0;
        uint8_t state = 0;     // kStale | kEveryStep | kLookEachRow | kSettled | kPending
        uint32_t takenIn = 0;  // the last row (counted from 1) it was taken up for sampling in
        // The addresses of its source and the source's parent when last sampled, only to have
        // them fetched into the cache a few samples ahead (a hint: they may be gone since, and
        // are never read through).
        std::array<uintptr_t, 2> ahead{};
    };
    static constexpr uint8_t kStale = 1;        // sampled at the next row whatever changed
    static constexpr uint8_t kEveryStep = 2;    // not below the origin: sampled every row
    static constexpr uint8_t kLookEachRow = 4;  // its source's life is looked up every row
    static constexpr uint8_t kSettled = 8;      // gone and sampled so: every later row repeats it
    static constexpr uint8_t kPending = 16;     // in _pending
    /// The origin's world placement at one row (identity without an origin).
    struct Origin {
        platform::Matrix4x4 toWorld = platform::Matrix4x4::identity();
        platform::Quaternion rotation;
        platform::Vector3 scale{1, 1, 1};
    };
    struct Row {
        float time = 0;
        Origin origin;
        std::size_t count = 0;  // members 0..count-1 have a sample in this row
    };
    /// A stored sample, its row and the place of its member's stored sample before (kNoEntry for
    /// the first).
    struct Entry {
        Sample sample;
        uint32_t row;
        uint32_t previous;
    };
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    /// Entries in one allocation of kBlockBytes; uninitialised until written.
    class Block {
    public:
        Block();
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();
        Entry* data() const { return _data; }
        std::size_t bytes() const { return _data ? kBlockBytes : 0; }

    private:
        Entry* _data = nullptr;
    };
    static constexpr std::size_t kEntriesPerBlock = kBlockBytes / sizeof(Entry);
    /// The blocks kept from batches gone, for the next recording.
    static std::vector<Block>& Spare();

    /// Stores `s` after the last stored sample (in a kept block or a new one when the last is
    /// full); returns its place.
    uint32_t Store(const Sample& s, uint32_t row, uint32_t previous);
    const Entry& EntryAt(uint32_t at) const {
        return _blocks[at / kEntriesPerBlock].data()[at % kEntriesPerBlock];
    }
    const Sample& StoredSample(uint32_t at) const { return EntryAt(at).sample; }
    /// Member `j`'s `stored` made up to date with its entries; the member.
    const Member& Indexed(std::size_t j) const;
    /// Member `j` sampled at the next row whatever changed (it goes on _pending).
    void MarkStale(uint32_t j);
    void MarkPending(uint32_t j);
    /// The members to sample in row `row` into _changed, each once: those pending, those whose
    /// transforms changed since the last row (the slots the transforms listed), the Local members
    /// whose source has gone.
    void CollectChanged(uint32_t row);
    /// Member `j`'s links out of their slots' chains (and back in).
    void Unchain(uint32_t j);
    void Chain(uint32_t link);
    /// Member `j`'s sample of this row into `out` (`previous`: its sample in the row before, or
    /// null), and the transforms it was made of as its links. `toOrigin` is the origin's
    /// inverse matrix of this row, worked out when first needed.
    void Take(uint32_t j, const Sample* previous, const platform::Transform* origin, const Origin& originRow,
              std::optional<platform::Matrix4x4>& toOrigin, Sample& out);
    /// Puts member `m`'s cursor on its stored sample that holds for row `row` (m.firstRow <= row).
    void Seek(const Member& m, std::size_t row) const;
    /// `s` with the origin's placement `origin` put in front.
    static void PlaceIn(const Origin& origin, Sample& s);
    /// Member `member`'s sample `s` as read in row `row`: a World member's with the row's origin
    /// placement put in front.
    Sample Placed(std::size_t row, int member, Sample s) const;
    /// The last row at or before `time`, for a time inside the rows' span.
    std::size_t RowAt(float time) const;
    /// Read, with the row at or before `time` already found (`segment`, or npos: find it when needed).
    Sample ReadIn(int member, float time, std::size_t segment) const;

    platform::Ref<platform::Transform> _origin;
    bool _hasOrigin = false;
    const platform::Transform* _lastOrigin = nullptr;  // the last row's origin; only compared
    std::vector<Member> _members;
    std::vector<Hot> _hot;                // one per member
    mutable std::vector<Window> _window;  // one per member, from the first read between rows on
    std::vector<Watch> _watch;            // one per member
    std::vector<Link> _links;
    std::vector<uint32_t> _linkOfSlot;  // by slot: its first link, or kNoLink
    /// The transforms a member was just sampled from (the source first), for its links.
    struct Walked {
        uint32_t slot;
        uintptr_t address;
    };
    std::vector<Walked> _walk;
    platform::Transform::ChangeReader _changes;  // which counted transforms changed since the last row
    std::vector<uint32_t> _changedSlots;         // as the last row took them
    std::vector<uint32_t> _pending;              // members marked kPending
    std::vector<uint32_t> _lookEachRow;          // the members marked kLookEachRow, until settled
    std::vector<uint32_t> _changed;              // the members to sample in this row
    std::vector<Row> _rows;
    std::vector<Block> _blocks;
    uint32_t _storedCount = 0;  // samples stored in _blocks
    EntitySubscription _subscription;
};

/// The colours of many renderers in one replay component, as ReplayColorEntity records those of
/// one: "_Color" and "_SColor" (red, green, blue; alpha dropped and read back as 1) of each
/// member renderer's own material, every step one row of all members' six channels. Read back by
/// the timelines' rules (SampleCurves.h) over the member's own rows. A member whose renderer has
/// no material or is gone at a step keeps its last colours in that row; before its first colours
/// it has none and playback leaves it alone. As in ReplayBatch, a row stores only the colours
/// that differ from the member's in the row before and reads back as if it stored them all; a
/// material's colours are read only when its change stamp moved (Material::ChangeStamp).
/// Subscription, lifetime and the preparation of the members' objects on playback start as for
/// ReplayBatch.
class ReplayColorBatch : public platform::Behaviour {
public:
    /// Adds a member recording `renderer`'s colours from the next row on; returns its index.
    int Add(platform::Renderer& renderer);
    int MemberCount() const { return static_cast<int>(_members.size()); }
    int RowCount() const { return static_cast<int>(_times.size()); }
    /// Colours stored for member `member`: its first, then one for each row where they changed.
    int StoredCount(int member) const;
    /// Member `member`'s "_Color" and "_SColor" at `time`; false (and nothing written) when it has
    /// no colours recorded.
    bool Read(int member, float time, platform::Color& color, platform::Color& sColor) const;
    /// Bytes of samples held (capacity).
    std::size_t Bytes() const;

    /// Joins the manager's lists (Replay, OnReplayStart, Recording, in that order).
    void Start() override;
    /// One row: every member's colours at `time`.
    void Recording(float time);
    /// Every live member's object prepared to be driven.
    void OnReplayStart();
    /// Every live member's colours set as read at `t`.
    void Replay(float t);
    /// Leaves the manager's lists.
    void OnDestroy() override;

private:
    using Values = std::array<float, 6>;  // _Color r g b, _SColor r g b
    struct Stored {
        uint32_t row;
        Values values;
    };
    struct Member {
        platform::Ref<platform::Renderer> renderer;
        uint64_t seen = 0;           // the material's change stamp at the last look (0: none yet)
        std::vector<Stored> stored;  // in row order; the first is its first colours
    };

    std::vector<Member> _members;
    std::vector<float> _times;  // the rows' times
    EntitySubscription _subscription;
};

}  // namespace Replay
