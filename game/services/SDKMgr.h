#pragma once
// The one place where the game reaches its outside services: the analytics package, the
// social-platform package and the runtime-permission request. It lives in the start-up scene,
// survives every later scene load, runs the start-up sequence once, and turns level starts, wins
// and losses into analytics progression events.
#include "core/SingleMonoObj.h"
#include "device/Analytics.h"
#include "scene/Routine.h"

class SDKMgr : public SingleMonoObj<SDKMgr>, public platform::services::ITrackingConsentListener {
public:
    /// Logs "准备初始化SDK：", requests the permissions, survives scene loads, starts InitSDK.
    void Start() override;
    /// Logs "初始权限：" and requests the seven Android permissions in order, awaiting none.
    void InitPermissions();
    /// End of frame, social platform, 1 s, analytics, 1 s, then GameControll::NextLevel().
    platform::Routine InitSDK();
    /// Reports activation when the social platform is initialised, else initialises it.
    void InitSocialSDK();
    /// Completion of the social-platform start: activation, or one log line on failure.
    void InitCallback();
    /// Visibility callback of the social platform; the game neither pauses nor resumes on it.
    void OnHideGame(bool isGameShown);
    /// One progression event with `status` and the current level name ("Level " + index + 1).
    void LevelEvent(platform::services::GAProgressionStatus status);

    // Tracking-consent callbacks: each one initialises the analytics package.
    void GameAnalyticsATTListenerNotDetermined() override;
    void GameAnalyticsATTListenerRestricted() override;
    void GameAnalyticsATTListenerDenied() override;
    void GameAnalyticsATTListenerAuthorized() override;
};
