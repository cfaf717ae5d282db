#pragma once
// Local stand-in for the social-platform package: start-up with a completion and a visibility
// callback, and the activation report. It answers as a device would: after its start it reports
// itself initialised and calls the completion callback at once. Each call is traced as "social".
#include <functional>

namespace platform::services {

class SocialPlatform {
public:
    /// True once a start succeeded (or a test set it).
    static bool IsInitialized();
    /// Starts the package and then calls `onComplete` (null is skipped); `onHide` is kept as the
    /// visibility callback. Traced as {"call":"init"}.
    static void Init(std::function<void()> onComplete, std::function<void(bool)> onHide);
    /// Reports that the application was activated. Traced as {"call":"activate"}.
    static void ActivateApp();

    /// Number of Init and ActivateApp calls since the last static reset.
    static int InitCount();
    static int ActivateCount();
    /// Whether a start succeeds (true until set; tests use false to see a failed start).
    static void SetInitSucceeds(bool on);
    /// Marks the package initialised without a start (a package already started elsewhere).
    static void SetInitialized(bool on);
    /// Calls the visibility callback kept by Init, if any (what the package does when the game
    /// is hidden or shown again).
    static void NotifyGameShown(bool isGameShown);
};

}  // namespace platform::services
