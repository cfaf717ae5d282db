#pragma once
// The wait scheduler: timed waits, conditional waits, delivery of asynchronous built-in resource
// loads, a per-frame hook, and a long-lived host for stepped routines.
//
// Order within a frame: `onUpdate` first, then the wait pass. Waits added before this component's
// Update of a frame are counted down in that frame; waits added from a wait callback (or later in
// the frame) wait in the pending map and are counted down first in the next frame. Resource
// requests are delivered in FixedUpdate, at the first physics step after they report done, in the
// order they were added.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/Resources.h"
#include "base/Event.h"
#include "core/SingleMono.h"

/// Kind of a resource request; no kinds are named, and nothing reads the field.
enum class EResourceType : int32_t {};

/// One wait, timed (`type` 0) or conditional (any other `type`).
class WaitBundle final {
public:
    /// The wait's key in both maps.
    int32_t uuid = 0;
    /// Called when a timed wait ends, or when a conditional wait's condition holds.
    std::function<void()> onCompleted;
    /// Conditional waits: called when the time runs out before the condition held.
    std::function<void()> onFailed;
    /// Conditional waits: tested once per frame, after the time was reduced.
    std::function<bool()> condition;
    /// Conditional waits: seconds of scaled game time left.
    float curTime = 0;
    /// Timed waits: seconds of scaled game time left.
    float awaitTime = 0;
    /// 0 = timed wait; anything else = conditional wait.
    int32_t type = 0;

    /// All fields zero or empty; the caller fills them in.
    WaitBundle() = default;
    /// A conditional wait (`type` 1) with `time` seconds left.
    WaitBundle(int32_t uuid, std::function<void()> onCompleted, std::function<void()> onFailed,
               std::function<bool()> condition, float time)
        : uuid(uuid),
          onCompleted(std::move(onCompleted)),
          onFailed(std::move(onFailed)),
          condition(std::move(condition)),
          curTime(time),
          type(1) {}
};

/// An asynchronous built-in resource load waiting for delivery by the scheduler.
class PLResourceRequest {
public:
    /// Never read; stays value 0.
    EResourceType type{};
    /// Receives the loaded asset, or nullptr when nothing was found.
    std::function<void(platform::Object*)> onComplete;
    /// The engine's load; done once it reports isDone().
    std::shared_ptr<platform::ResourceRequest> request;
};

class CoroutineTool : public SingleMono<CoroutineTool> {
public:
    /// Run first in every frame, before the wait pass.
    platform::Event<> onUpdate;
    /// Resource requests still in flight, oldest first.
    std::list<std::shared_ptr<PLResourceRequest>> reList;

    CoroutineTool();

    /// Calls `onComplete` once after `awaitTime` seconds of scaled game time. Waits cannot be
    /// cancelled; two calls with the same callback make two waits. Throws std::invalid_argument
    /// when `onComplete` is empty.
    void AddWait(std::function<void()> onComplete, float awaitTime);
    /// A conditional wait under a caller-chosen uuid: `onComplete` in the first frame in which
    /// `condition` holds, or `onFailed` once `maxTime` seconds have passed first. Any of the
    /// callbacks may be empty; without a condition the wait can only fail. The earlier wait of a
    /// uuid always wins: the call is ignored when that uuid is pending, and the new wait is dropped
    /// at the next pass when a wait of that uuid is still active then (one that ends in the current
    /// pass, for example the one whose callback re-adds its uuid, has left by then).
    void AddWait(int32_t uuid, std::function<void()> onComplete, std::function<void()> onFailed,
                 std::function<bool()> condition, float maxTime);
    /// At most one timed wait per callback identity (same lambda expression, or same function
    /// pointer). With no such wait, adds one of `awaitTime` seconds. With one pending or active:
    /// `isOver` true ends it in the next pass (its time left becomes 0; a conditional one then
    /// fails unless its condition holds); `isOver` false leaves it unchanged. Throws
    /// std::invalid_argument when `onComplete` is empty.
    void AddOnlyWait(std::function<void()> onComplete, float awaitTime, bool isOver);
    /// Appends a request to `reList`; it is delivered at the first physics step after its load is
    /// done. A null request, or one without a load, is refused with an error line.
    void AddPLResourceRequest(std::shared_ptr<PLResourceRequest> data);

    /// Waits in either map (pending and active), for tests and diagnostics.
    std::size_t WaitCount() const { return dicWaitBundle.size() + dicWaitTempBundle.size(); }

    /// Runs `onUpdate`, then the wait pass: pending waits join the active ones, every active wait
    /// counts down by the scaled frame time, and the waits that ended leave after all were visited.
    void Update() override;
    /// Delivers the resource requests that are done, in the order they were added.
    void FixedUpdate() override;

protected:
    /// Keeps the scheduler across scene loads.
    void Init() override;

private:
    /// Uuid-keyed map whose enumeration is insertion order, except that an entry inserted after a
    /// removal takes the slot of the most recently removed entry (a slot table with a LIFO free
    /// list), so callbacks run in the order callers have always seen.
    class WaitMap {
    public:
        bool Contains(int32_t key) const { return _index.find(key) != _index.end(); }
        WaitBundle* Find(int32_t key);
        /// False (and no change) when the key is present.
        bool Insert(int32_t key, WaitBundle value);
        void Remove(int32_t key);
        void Clear();
        bool empty() const { return _index.empty(); }
        std::size_t size() const { return _index.size(); }
        /// Slot count; slots in [0, SlotCount()) are visited in order, skipping free ones.
        std::size_t SlotCount() const { return _slots.size(); }
        WaitBundle* SlotAt(std::size_t i) { return _slots[i].used ? &_slots[i].value : nullptr; }

    private:
        struct Slot {
            bool used = false;
            WaitBundle value;
        };
        std::vector<Slot> _slots;
        std::vector<std::size_t> _free;  // most recently freed last
        std::unordered_map<int32_t, std::size_t> _index;
    };

    /// One wait pass: merge the pending waits, count down, call, then remove the ended ones.
    void UpdateWaitSus();
    /// Removes the uuids in listPreRemove from the active map and empties the list.
    void RemoveEnded();
    /// A uuid derived from the callback's identity (its target type, and the function for a plain
    /// function pointer).
    static int32_t CallbackHash(const std::function<void()>& fn);

    std::vector<std::shared_ptr<PLResourceRequest>> removeList;
    std::vector<int32_t> listPreRemove;
    WaitMap dicWaitBundle;
    WaitMap dicWaitTempBundle;
};
