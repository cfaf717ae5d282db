#pragma once
// The skin catalogue: which skins are owned and which one is in use, kept in the preferences
// store, and each skin's small picture. Choosing a skin does not check ownership, and a purchase
// only records ownership (no price, no coins). Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Json.h"
#include "core/Single.h"
#include "render/Sprite.h"
#include "scene/Object.h"

class SkinManager : public Single<SkinManager> {
    friend class Single<SkinManager>;

public:
    /// One owned skin: the element of the stored purchase record.
    class SkinBuy {
    public:
        std::int32_t Id = 0;
        std::string SkinPath;
    };

    /// One line of a shop list.
    class SkinInfo {
    public:
        std::int32_t id = 0;
        /// The skin's small picture; none when its sheet has no such sprite.
        platform::Ref<platform::Sprite> Small;
        bool IsBuy = false;
        /// Not set by any operation.
        bool newSkin = false;
        /// The skin is the one in use.
        bool DeSkin() const { return _deSkin; }
        void SetDeSkin(bool v) { _deSkin = v; }

    private:
        bool _deSkin = false;
    };

    /// Preferences key of the skin in use (a string: its SkinPath).
    static inline const std::string DefaultSkin = "DefaultSkin";
    /// Preferences key of the purchase record (an object: the list of SkinBuy).
    static inline const std::string SkinBuyInfo = "SkinBuyInfo";
    /// A further key; no operation uses it.
    static inline const std::string SkinUnlockInfo = "skinUnlockInfo";

    /// The purchase record as loaded or created at initialisation; purchases do not update it.
    std::vector<SkinBuy> lsBuySkinInfo;

    /// The sprite of the skin in use; nullptr (after logging why) when none is stored, the stored
    /// name is not in the table, or its sprite is missing.
    platform::Sprite* GetDefaultSkin();
    /// Makes skin `id` the skin in use (the fists take its look) and returns its sprite; nullptr,
    /// changing nothing, when the id is not in the table, the skin is already in use, or its
    /// sprite is missing.
    platform::Sprite* GetSkin(int id);
    /// Number of table rows given to every player.
    int GetDefaultCount() const;
    /// One line per table row, in table order.
    std::vector<SkinInfo> GetSkinInfo() const;
    /// Records skin `id` as owned and raises its row's IsBuy; false when the id is not in the table
    /// or the stored record already holds it.
    bool BuySkin(int id);

    /// The cached sprite of skin `id` (tests and diagnostics); nullptr when there is none.
    static platform::Sprite* CachedSprite(int id);

protected:
    SkinManager() = default;
    /// Fills the sprite cache, reads or creates the purchase record and raises the ownership flags.
    void Init() override;

private:
    /// Loads every skin's sprite into the cache.
    void InitCache();

    /// Sprites by skin id, held by handle: a sheet unloaded behind the cache's back reads as none.
    static inline std::map<int, platform::Ref<platform::Sprite>> _cacheSamllBgSkin;
};

FISTWAVE_JSON(SkinManager::SkinBuy, Id, SkinPath)
