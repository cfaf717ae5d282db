#include "resources/TextureManage.h"

#include <typeinfo>

#include "assets/Resources.h"
#include "base/Log.h"

TextureManage::TextureManage() = default;

platform::Sprite* TextureManage::LoadAtlasSprite(const std::string& _spriteAtlasPath,
                                                 const std::string& _spriteName) {
    // An entry whose assets the engine unloaded behind the cache's back is stale: load it again
    // rather than warn about sprites the sheet does have.
    if (auto it = m_pAtlasDic.find(_spriteAtlasPath); it != m_pAtlasDic.end()) {
        for (const platform::RefBase& ref : it->second) {
            if (!ref) {
                m_pAtlasDic.erase(it);
                break;
            }
        }
    }
    if (platform::Sprite* s = FindSpriteFormBuffer(_spriteAtlasPath, _spriteName)) return s;
    // Cached but without that sprite: the warning was written by the lookup; nothing is reloaded.
    if (m_pAtlasDic.count(_spriteAtlasPath)) return nullptr;
    std::vector<platform::RefBase> loaded;
    for (platform::Object* o :
         platform::Resources::LoadAll(_spriteAtlasPath, platform::RefTypeFor<platform::Object>()))
        loaded.emplace_back(o);
    auto& atlas = m_pAtlasDic[_spriteAtlasPath] = std::move(loaded);
    return SpriteFormAtlas(atlas, _spriteName);
}

void TextureManage::DeleteAtlas(const std::string& _spriteAtlasPath) { m_pAtlasDic.erase(_spriteAtlasPath); }

platform::Sprite* TextureManage::FindSpriteFormBuffer(const std::string& _spriteAtlasPath,
                                                      const std::string& _spriteName) {
    auto it = m_pAtlasDic.find(_spriteAtlasPath);
    return it == m_pAtlasDic.end() ? nullptr : SpriteFormAtlas(it->second, _spriteName);
}

platform::Sprite* TextureManage::SpriteFormAtlas(const std::vector<platform::RefBase>& atlas,
                                                 const std::string& _spriteName) {
    for (const platform::RefBase& ref : atlas) {
        platform::Object* o = ref.TryObject();
        // Exactly the sprite class: a texture (or anything derived) of the same name never matches.
        if (o && typeid(*o) == typeid(platform::Sprite) && o->name() == _spriteName)
            return static_cast<platform::Sprite*>(o);
    }
    platform::Log::Warning("图片名:" + _spriteName + ";在图集中找不到");
    return nullptr;
}
