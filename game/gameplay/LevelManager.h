#pragma once
// The level progression: one stored record naming the zero-based index of the level to play next.
// No copy is kept in memory; every operation reads or writes the stored record anew, so whatever
// wrote the store last is what the screens and the track loader see.
#include <memory>
#include <string>

#include "base/Json.h"
#include "core/Single.h"

/// The track layout of a level.
class LevelData {
public:
    /// Layout index, 0 to 4.
    int Id = 0;
};

class LevelManager : public Single<LevelManager> {
    friend class Single<LevelManager>;

public:
    /// Logical store key of the progression record (stored as an object).
    static inline const std::string CURRENTLEVEL = "currentLevel";

    /// The stored record: index of the level to play next, 0 for the first level.
    class PassLevel {
    public:
        int id = 0;
    };

    /// "Level " + (id + 1) in decimal; `isZero` has no effect. Logs "缺少默认解锁关卡" and counts
    /// the level as the first when the record is missing.
    std::string GetGetDefaultLevelName(bool isZero) const;
    /// A fresh copy of the stored record, whose id is below INT_MAX so that id + 1 exists; nullptr
    /// after the error "缺少默认解锁关卡" when missing or damaged.
    std::unique_ptr<PassLevel> GetDefaultLevelInfo() const;
    /// The layout of the stored level: id mod 5 (0 when the record is missing).
    LevelData GetCurrentLevelData() const;
    /// Replaces the stored record with one naming level `id`.
    void SwitchLevel(int id);

protected:
    LevelManager() = default;
    /// Stores a record with id 0 when none can be read (missing, damaged, or an id of INT_MAX that
    /// cannot advance), so a damaged record restarts the progression at the first level.
    void Init() override;
};

FISTWAVE_JSON(LevelManager::PassLevel, id)
