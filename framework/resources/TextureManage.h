#pragma once
// Sprites looked up by name in sprite sheets of the built-in resources. Everything loaded from a
// sheet is kept, so further lookups in the same sheet load nothing; a sheet with nothing behind it
// is kept as an empty entry too, so it is not tried again. Only when the engine unloads a cached
// sheet's assets (Resources::UnloadUnusedAssets) is the sheet loaded again on its next lookup.
//
// The cache belongs to the component: it does not survive a scene load, and an instance created
// afterwards starts empty.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/SingleMono.h"
#include "render/Sprite.h"

class TextureManage : public SingleMono<TextureManage> {
public:
    TextureManage();

    /// The sprite named `_spriteName` (exact, case-sensitive) in the sheet at `_spriteAtlasPath`,
    /// loading the sheet on first use; nullptr after the warning "图片名:" + name + ";在图集中找不到"
    /// when the sheet has no such sprite.
    platform::Sprite* LoadAtlasSprite(const std::string& _spriteAtlasPath, const std::string& _spriteName);
    /// Forgets what was loaded from that sheet (the engine's assets stay loaded).
    void DeleteAtlas(const std::string& _spriteAtlasPath);

    /// Whether the sheet is in the cache (for tests and diagnostics).
    bool HasAtlas(const std::string& _spriteAtlasPath) const {
        return m_pAtlasDic.count(_spriteAtlasPath) != 0;
    }

private:
    /// The lookup in the cache alone; nullptr when the sheet is not cached or has no such sprite.
    platform::Sprite* FindSpriteFormBuffer(const std::string& _spriteAtlasPath,
                                           const std::string& _spriteName);
    /// The first object of exactly the class Sprite with that name; nullptr after the warning.
    platform::Sprite* SpriteFormAtlas(const std::vector<platform::RefBase>& atlas,
                                      const std::string& _spriteName);

    /// Sheet path to every object loaded from it (texture, then sprites), as handles: an entry with
    /// an asset the engine unloaded behind the cache's back is loaded again.
    std::unordered_map<std::string, std::vector<platform::RefBase>> m_pAtlasDic;
};
