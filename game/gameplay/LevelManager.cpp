#include "gameplay/LevelManager.h"

#include "base/Log.h"
#include "storage/GameDataMgr.h"

namespace {
constexpr const char* kMissingRecord = "缺少默认解锁关卡";
constexpr int kLayouts = 5;
}  // namespace

void LevelManager::Init() {
    if (GameDataMgr::GetObject<PassLevel>(CURRENTLEVEL)) return;
    GameDataMgr::SetObject(CURRENTLEVEL, PassLevel{});
}

std::unique_ptr<LevelManager::PassLevel> LevelManager::GetDefaultLevelInfo() const {
    auto record = GameDataMgr::GetObject<PassLevel>(CURRENTLEVEL);
    if (!record) platform::Log::Error(kMissingRecord);
    return record;
}

std::string LevelManager::GetGetDefaultLevelName(bool /*isZero*/) const {
    auto record = GetDefaultLevelInfo();
    const int id = record ? record->id : 0;
    return "Level " + std::to_string(id + 1);
}

LevelData LevelManager::GetCurrentLevelData() const {
    auto record = GameDataMgr::GetObject<PassLevel>(CURRENTLEVEL);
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
