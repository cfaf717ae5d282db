/*
 * Start requests the permissions, then leaves the rest to the InitSDK routine, which spreads the
 * package start-ups over about two seconds and ends by moving on to the first level. After that
 * the object stays alive so that other code, such as the win screen, can send level events through
 * it.
 */
#include "services/SDKMgr.h"

#include "base/Log.h"
#include "device/Permissions.h"
#include "device/SocialPlatform.h"
#include "gameplay/GameControll.h"
#include "gameplay/LevelManager.h"
#include "scene/SceneObject.h"

using platform::services::Analytics;
using platform::services::GAProgressionStatus;
using platform::services::SocialPlatform;

void SDKMgr::Start() {
    platform::Log::Info("准备初始化SDK：");
    InitPermissions();
    // Must precede the routine's last step: NextLevel loads a scene, which would otherwise destroy
    // this object.
    platform::DontDestroyOnLoad(&gameObject());
    StartRoutine(InitSDK());
}

void SDKMgr::InitPermissions() {
    platform::Log::Info("初始权限：");
    static const char* const kPermissions[] = {
        "android.permission.INTERNET",
        "android.permission.ACCESS_NETWORK_STATE",
        "android.permission.ACCESS_WIFI_STATE",
        "android.permission.READ_PHONE_STATE",
        "android.permission.WRITE_EXTERNAL_STORAGE",
        "android.permission.READ_EXTERNAL_STORAGE",
        "android.permission.VIBRATE",
    };
    for (const char* name : kPermissions) platform::services::Permissions::Request(name);
}

// The waits are fixed and no package's answer is awaited, so a slow or failed social platform does
// not hold up the level.
platform::Routine SDKMgr::InitSDK() {
    co_await platform::WaitForEndOfFrame{};
    InitSocialSDK();
    co_await platform::WaitForSeconds{1.0f};
    Analytics::Initialize();
    co_await platform::WaitForSeconds{1.0f};
    GameControll::NextLevel();
}

void SDKMgr::InitSocialSDK() {
    if (SocialPlatform::IsInitialized()) {
        SocialPlatform::ActivateApp();
        return;
    }
    // The callbacks may arrive after this component is gone (a package answering late).
    platform::Ref<SDKMgr> self(this);
    SocialPlatform::Init(
        [self] {
            if (SDKMgr* s = self.TryGet()) s->InitCallback();
        },
        [self](bool shown) {
            if (SDKMgr* s = self.TryGet()) s->OnHideGame(shown);
        });
}

void SDKMgr::InitCallback() {
    // Checked again because this callback also arrives when initialisation failed.
    if (SocialPlatform::IsInitialized())
        SocialPlatform::ActivateApp();
    else
        platform::Log::Warning("社交平台SDK初始化失败");
}

void SDKMgr::OnHideGame(bool) {}

void SDKMgr::LevelEvent(GAProgressionStatus status) {
    // The level name is read at the moment of the call, so a win must be reported before the
    // stored level advances, as UI_Win does.
    Analytics::AddProgressionEvent(status, LevelManager::Ins().GetGetDefaultLevelName(false));
}

void SDKMgr::GameAnalyticsATTListenerNotDetermined() { Analytics::Initialize(); }
void SDKMgr::GameAnalyticsATTListenerRestricted() { Analytics::Initialize(); }
void SDKMgr::GameAnalyticsATTListenerDenied() { Analytics::Initialize(); }
void SDKMgr::GameAnalyticsATTListenerAuthorized() { Analytics::Initialize(); }
