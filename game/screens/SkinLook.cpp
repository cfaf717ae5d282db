/*
 * Gives the fists the colours of the skin in use. ApplyToFists takes the name from InUse, turns it
 * into two colours through For and writes them to the one shared material, so no fist is painted
 * by itself.
 */
#include "screens/SkinLook.h"

#include "assets/Resources.h"
#include "base/Log.h"
#include "render/Material.h"
#include "screens/SkinCfg.h"
#include "screens/SkinManager.h"
#include "storage/GameDataMgr.h"

using namespace platform;

namespace skinlook {
namespace {

// Blue (0.27, 0.49, 0.93) gives a shadow of about (0.21, 0.30, 0.62).
Look Make(float r, float g, float b) {
    // The shaded side is the same hue, darker and a little warmer, as the toon ramp expects.
    return {{r, g, b, 1}, {r * 0.62f + 0.04f, g * 0.58f + 0.02f, b * 0.62f + 0.04f, 1}};
}

}  // namespace

// Names must match the SkinPath values in SkinCfg exactly; a new row there needs a line here, or
// ApplyToFists logs an error and paints nothing.
std::optional<Look> For(const std::string& skinPath) {
    // Each colour is the glove's body in the skin's picture.
    if (skinPath == "Skin_Blue") return Make(0.27f, 0.49f, 0.93f);
    if (skinPath == "Skin_Purple") return Make(0.58f, 0.33f, 0.86f);
    if (skinPath == "Skin_Yellow") return Make(0.96f, 0.77f, 0.16f);
    if (skinPath == "Texture_Skin_2") return Make(0.96f, 0.47f, 0.16f);
    if (skinPath == "Texture_Skin_3") return Make(0.09f, 0.6f, 0.5f);
    if (skinPath == "Texture_Skinl_1") return Make(0.95f, 0.5f, 0.72f);
    return std::nullopt;
}

std::string InUse() {
    std::string skin = GameDataMgr::GetString(SkinManager::DefaultSkin);
    if (!skin.empty()) return skin;
    const auto* first = SkinCfg::Ins().Find([](const SkinCfg::SkinCfgData& r) { return r.Default; });
    return first ? first->SkinPath : std::string();
}

void ApplyToFists() {
    const std::string skin = InUse();
    const auto look = For(skin);
    if (!look) {
        Log::Error("皮肤没有拳头外观：" + skin);
        return;
    }
    auto* material = Resources::Load<Material>(kFistMaterial);
    if (!material) {
        Log::Error("缺少拳头材质：" + kFistMaterial);
        return;
    }
    // Written only after both lookups succeed, so a failure leaves both old colours in place.
    material->SetColor("_Color", look->main);
    material->SetColor("_SColor", look->shadow);
}

}  // namespace skinlook
