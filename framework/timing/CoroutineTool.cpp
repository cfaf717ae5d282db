#include "timing/CoroutineTool.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include "base/Log.h"
#include "scene/SceneObject.h"
#include "scene/Time.h"

// ---- WaitMap -----------------------------------------------------------------------------------

WaitBundle* CoroutineTool::WaitMap::Find(int32_t key) {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_slots[it->second].value;
}

bool CoroutineTool::WaitMap::Insert(int32_t key, WaitBundle value) {
    if (Contains(key)) return false;
    std::size_t i;
    if (!_free.empty()) {
        i = _free.back();
        _free.pop_back();
    } else {
        i = _slots.size();
        _slots.emplace_back();
    }
    _slots[i].used = true;
    _slots[i].value = std::move(value);
    _index.emplace(key, i);
    return true;
}

void CoroutineTool::WaitMap::Remove(int32_t key) {
    auto it = _index.find(key);
    if (it == _index.end()) return;
    Slot& s = _slots[it->second];
    s.used = false;
    s.value = WaitBundle{};  // drop the callbacks and what they captured now
    _free.push_back(it->second);
    _index.erase(it);
}

void CoroutineTool::WaitMap::Clear() {
    _slots.clear();
    _free.clear();
    _index.clear();
}

// ---- CoroutineTool -----------------------------------------------------------------------------

CoroutineTool::CoroutineTool() = default;

void CoroutineTool::Init() { platform::DontDestroyOnLoad(&gameObject()); }

int32_t CoroutineTool::CallbackHash(const std::function<void()>& fn) {
    uint64_t h = fn.target_type().hash_code();
    if (auto* p = fn.target<void (*)()>()) h ^= reinterpret_cast<uintptr_t>(*p) * 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
}

void CoroutineTool::AddWait(std::function<void()> onComplete, float awaitTime) {
    if (!onComplete) throw std::invalid_argument("CoroutineTool.AddWait: a timed wait needs onComplete");
    uint32_t uuid = static_cast<uint32_t>(CallbackHash(onComplete));
    do {
        uuid += static_cast<uint32_t>(platform::Random::Range(0, 10000));  // 0..9999, wrapping
    } while (dicWaitBundle.Contains(static_cast<int32_t>(uuid)) ||
             dicWaitTempBundle.Contains(static_cast<int32_t>(uuid)));
    WaitBundle w;
    w.onCompleted = std::move(onComplete);
    w.uuid = static_cast<int32_t>(uuid);
    w.awaitTime = awaitTime;
    w.type = 0;
    dicWaitTempBundle.Insert(w.uuid, std::move(w));
}

void CoroutineTool::AddWait(int32_t uuid, std::function<void()> onComplete, std::function<void()> onFailed,
                            std::function<bool()> condition, float maxTime) {
    if (dicWaitTempBundle.Contains(uuid)) return;
    dicWaitTempBundle.Insert(
        uuid, WaitBundle(uuid, std::move(onComplete), std::move(onFailed), std::move(condition), maxTime));
}

void CoroutineTool::AddOnlyWait(std::function<void()> onComplete, float awaitTime, bool isOver) {
    if (!onComplete) throw std::invalid_argument("CoroutineTool.AddOnlyWait: a timed wait needs onComplete");
    const int32_t key = CallbackHash(onComplete);
    WaitBundle* existing = dicWaitBundle.Find(key);
    if (!existing) existing = dicWaitTempBundle.Find(key);
    if (existing) {
        if (isOver) {
            existing->curTime = 0;
            existing->awaitTime = 0;
        }
        return;
    }
    WaitBundle w;
    w.onCompleted = std::move(onComplete);
    w.uuid = key;
    w.awaitTime = awaitTime;
    w.type = 0;
    dicWaitTempBundle.Insert(key, std::move(w));
}

void CoroutineTool::AddPLResourceRequest(std::shared_ptr<PLResourceRequest> data) {
    if (!data || !data->request) {
        platform::Log::Error("CoroutineTool.AddPLResourceRequest: a request without a load is refused");
        return;
    }
    reList.push_back(std::move(data));
}

void CoroutineTool::Update() {
    if (onUpdate.HasHandlers()) onUpdate.Invoke();
    UpdateWaitSus();
}

void CoroutineTool::RemoveEnded() {
    for (int32_t uuid : listPreRemove) dicWaitBundle.Remove(uuid);
    listPreRemove.clear();
}

void CoroutineTool::UpdateWaitSus() {
    if (!dicWaitTempBundle.empty()) {
        for (std::size_t i = 0; i < dicWaitTempBundle.SlotCount(); ++i) {
            WaitBundle* w = dicWaitTempBundle.SlotAt(i);
            if (!w) continue;
            // A twin still active keeps its place: the earlier wait of a uuid wins.
            dicWaitBundle.Insert(w->uuid, std::move(*w));
        }
        dicWaitTempBundle.Clear();
    }
    if (dicWaitBundle.empty()) return;

    const float dt = platform::Time::deltaTime();
    try {
        // No callback can insert into this map (additions go to the pending map), so the slot
        // table does not move while it is visited.
        for (std::size_t i = 0; i < dicWaitBundle.SlotCount(); ++i) {
            WaitBundle* w = dicWaitBundle.SlotAt(i);
            if (!w) continue;
            if (w->type == 0) {
                w->awaitTime -= dt;
                if (w->awaitTime <= 0) {
                    listPreRemove.push_back(w->uuid);
                    if (w->onCompleted) w->onCompleted();
                }
                continue;
            }
            w->curTime -= dt;
            if (w->condition && w->condition()) {
                // Recorded before the call, so a callback that throws still ends its wait.
                listPreRemove.push_back(w->uuid);
                if (w->onCompleted) w->onCompleted();
                continue;
            }
            if (w->curTime <= 0) {
                listPreRemove.push_back(w->uuid);
                if (w->onFailed) w->onFailed();
            }
        }
    } catch (...) {
        // The waits that ended before the failure (and the failing one) leave now, so none of
        // them is called a second time; unvisited waits carry on in the next pass.
        RemoveEnded();
        throw;
    }
    if (!listPreRemove.empty()) RemoveEnded();
}

void CoroutineTool::FixedUpdate() {
    if (reList.empty()) return;
    removeList.clear();
    for (const auto& r : reList)
        if (r->request->isDone()) removeList.push_back(r);
    if (removeList.empty()) return;
    try {
        for (const auto& r : removeList) {
            auto it = std::find(reList.begin(), reList.end(), r);
            if (it != reList.end()) reList.erase(it);
            // Removed before the call: a failing callback is not delivered a second time, and the
            // requests after it stay in reList for the next step.
            if (r->onComplete) r->onComplete(r->request->asset());
        }
    } catch (...) {
        removeList.clear();
        throw;
    }
    removeList.clear();
}
