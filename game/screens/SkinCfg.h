#pragma once
// The fixed skin table: every look a player can own, with the sprite sheet and sprite name of its
// small picture. Filled in code, not read from a file.
#include <cstdint>
#include <string>

#include "storage/CSVBaseConfig.h"

/// One skin of the table (reached as SkinCfg::SkinCfgData).
struct SkinCfg_SkinCfgData {
    /// Skin id, the key everywhere.
    std::int32_t Id = 0;
    /// Built-in resource path of the sprite sheet.
    std::string Atlas;
    /// Sprite name in the sheet; also the skin's name in the stored records.
    std::string SkinPath;
    /// Owned; raised in memory when the skin is found in the stored purchases or bought.
    bool IsBuy = false;
    /// Given to every player; the first such row is the initial skin in use.
    bool Default = false;
};

class SkinCfg : public CSVBaseConfig<SkinCfg, SkinCfg_SkinCfgData> {
    friend class Single<SkinCfg>;

public:
    using SkinCfgData = SkinCfg_SkinCfgData;

protected:
    SkinCfg() = default;
    /// Fills the six rows of the table in their fixed order.
    void Init() override;
};
