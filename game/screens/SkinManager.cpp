/*
 * Joins three sources by skin id or name: the table in SkinCfg, the stored preferences and a
 * sprite cache. Init fills the cache, then loads the purchase record or creates it from the table,
 * and copies ownership into the table's IsBuy flags. GetSkinInfo reads those flags, while BuySkin
 * updates both record and flag. GetSkin changes only the skin in use and repaints the fists.
 */
#include "screens/SkinManager.h"

#include <algorithm>

#include "base/Log.h"
#include "resources/TextureManage.h"
#include "screens/SkinCfg.h"
#include "screens/SkinLook.h"
#include "storage/GameDataMgr.h"

using platform::Log;
using platform::Sprite;

namespace {

const SkinCfg::SkinCfgData* RowById(int id) {
    return SkinCfg::Ins().Find([id](const SkinCfg::SkinCfgData& r) { return r.Id == id; });
}

bool Holds(const std::vector<SkinManager::SkinBuy>& record, int id) {
    return std::any_of(record.begin(), record.end(),
                       [id](const SkinManager::SkinBuy& b) { return b.Id == id; });
}

}  // namespace

void SkinManager::Init() {
    InitCache();
    auto& rows = SkinCfg::Ins().GetData();
    auto stored = GameDataMgr::GetObject<std::vector<SkinBuy>>(SkinBuyInfo);
    if (stored) {
        lsBuySkinInfo = std::move(*stored);
    } else {
        // With no record yet, this stores ids 0 and 1, the rows owned by the table, and makes
        // Skin_Blue, the first default row, the skin in use.
        lsBuySkinInfo.clear();
        for (const auto& row : rows)
            if (row.IsBuy) lsBuySkinInfo.push_back({row.Id, row.SkinPath});
        const auto* first = SkinCfg::Ins().Find([](const SkinCfg::SkinCfgData& r) { return r.Default; });
        if (first) GameDataMgr::SetString(DefaultSkin, first->SkinPath);
        GameDataMgr::SetObject(SkinBuyInfo, lsBuySkinInfo);
    }
    // Rows owned by the table stay owned whatever the record says.
    for (auto& row : rows)
        if (!row.IsBuy) row.IsBuy = Holds(lsBuySkinInfo, row.Id);
}

void SkinManager::InitCache() {
    const auto& rows = SkinCfg::Ins().GetData();
    Log::Info("加载皮肤缓存信息" + std::to_string(rows.size()));
    // The map is static, so old entries are dropped before loading; a skin whose sprite fails to
    // load gets no entry and reads as nullptr later.
    _cacheSamllBgSkin.clear();
    for (const auto& row : rows) {
        Sprite* sprite = TextureManage::Ins().LoadAtlasSprite(row.Atlas, row.SkinPath);
        if (sprite) _cacheSamllBgSkin[row.Id] = platform::Ref<Sprite>(sprite);
    }
}

Sprite* SkinManager::CachedSprite(int id) {
    auto it = _cacheSamllBgSkin.find(id);
    return it == _cacheSamllBgSkin.end() ? nullptr : it->second.TryGet();
}

Sprite* SkinManager::GetDefaultSkin() {
    const std::string skin = GameDataMgr::GetString(DefaultSkin);
    if (skin.empty()) {
        // Logging does not end the call: the lookup below finds no row for such a name, and that
        // returns nullptr.
        Log::Error("缺少默认皮肤");
        Log::Info("不存在默认皮肤");
    }
    const auto* row = SkinCfg::Ins().Find([&](const SkinCfg::SkinCfgData& r) { return r.SkinPath == skin; });
    if (!row) {
        Log::Info("皮肤信息中找不到此款皮肤信息：" + skin);
        return nullptr;
    }
    return CachedSprite(row->Id);
}

Sprite* SkinManager::GetSkin(int id) {
    const auto* row = RowById(id);
    if (!row) return nullptr;
    if (row->SkinPath == GameDataMgr::GetString(DefaultSkin)) return nullptr;
    Sprite* sprite = CachedSprite(id);
    if (sprite) {
        // The name is stored first because ApplyToFists reads it back through InUse; the other
        // order would paint the previous skin's colours.
        GameDataMgr::SetString(DefaultSkin, row->SkinPath);
        skinlook::ApplyToFists();
    }
    return sprite;
}

int SkinManager::GetDefaultCount() const {
    const auto& rows = SkinCfg::Ins().GetData();
    return int(
        std::count_if(rows.begin(), rows.end(), [](const SkinCfg::SkinCfgData& r) { return r.Default; }));
}

std::vector<SkinManager::SkinInfo> SkinManager::GetSkinInfo() const {
    const std::string inUse = GameDataMgr::GetString(DefaultSkin);
    std::vector<SkinInfo> list;
    for (const auto& row : SkinCfg::Ins().GetData()) {
        SkinInfo info;
        info.IsBuy = row.IsBuy;
        info.id = row.Id;
        info.SetDeSkin(row.SkinPath == inUse);
        auto it = _cacheSamllBgSkin.find(row.Id);
        if (it != _cacheSamllBgSkin.end()) info.Small = it->second;
        info.newSkin = false;
        list.push_back(info);
    }
    return list;
}

bool SkinManager::BuySkin(int id) {
    auto* row = SkinCfg::Ins().Find([id](const SkinCfg::SkinCfgData& r) { return r.Id == id; });
    if (!row) {
        Log::Error("不存在这款皮肤：" + std::to_string(id));
        return false;
    }
    // The store, not lsBuySkinInfo, is the truth: a purchase made since start-up is in it.
    auto stored = GameDataMgr::GetObject<std::vector<SkinBuy>>(SkinBuyInfo);
    std::vector<SkinBuy> record = stored ? std::move(*stored) : std::vector<SkinBuy>{};
    // The record alone decides here: a row whose IsBuy is already true but which the record lacks
    // is still added.
    if (Holds(record, id)) return false;
    // GetSkinInfo reads this row, so the shop list shows the skin as owned without another Init.
    row->IsBuy = true;
    record.push_back({id, row->SkinPath});
    GameDataMgr::SetObject(SkinBuyInfo, record);
    return true;
}
