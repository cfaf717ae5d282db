#include "gameplay/LevelManager.h"

#include <limits>

#include "base/Log.h"
#include "storage/GameDataMgr.h"

namespace {
constexpr const char* kMissingRecord = "缺少默认解锁关卡";
constexpr int kLayouts = 5;

// The stored record, or nullptr when missing or damaged. An id that cannot advance (the largest
// int: its next level and its number id + 1 do not exist) counts as damaged, like text that does
// not parse, so every id handed out can be raised by one.
std::unique_ptr<LevelManager::PassLevel> ReadRecord() {
    auto record = GameDataMgr::GetObject<LevelManager::PassLevel>(LevelManager::CURRENTLEVEL);
    if (record && record->id == std::numeric_limits<int>::max()) {
        platform::Log::Error("数据解析错误：level id " + std::to_string(record->id) + " cannot advance");
        return nullptr;
    }
    return record;
}

}  // namespace

void LevelManager::Init() {
    if (ReadRecord()) return;
    GameDataMgr::SetObject(CURRENTLEVEL, PassLevel{});
}

std::unique_ptr<LevelManager::PassLevel> LevelManager::GetDefaultLevelInfo() const {
    auto record = ReadRecord();
    if (!record) platform::Log::Error(kMissingRecord);
    return record;
}

std::string LevelManager::GetGetDefaultLevelName(bool /*isZero*/) const {
    auto record = GetDefaultLevelInfo();
    const int id = record ? record->id : 0;
    return "Level " + std::to_string(id + 1);
}

LevelData LevelManager::GetCurrentLevelData() const {
    auto record = ReadRecord();
    LevelData data;
    const int id = record ? record->id : 0;
    // A negative index (only a hand-edited store holds one) still names a real layout.
    data.Id = ((id % kLayouts) + kLayouts) % kLayouts;
    return data;
}

void LevelManager::SwitchLevel(int id) {
    PassLevel record;
    record.id = id;
    GameDataMgr::SetObject(CURRENTLEVEL, record);
}
