#pragma once
// Local stand-in for the analytics package: it keeps what it was asked (start-up, progression
// events, the tracking-consent listener), writes its start and each progression event to the run trace, and
// sends nothing anywhere. A real package can later take its place behind the same calls.
#include <string>
#include <vector>

namespace platform::services {

/// The package's progression status; the game sends Start, Complete and Fail, never Undefined.
enum class GAProgressionStatus { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };

/// "undefined", "start", "complete" or "fail".
const char* GAProgressionStatusName(GAProgressionStatus status);

/// Receives the answer of the device's tracking-consent prompt (entered only by the package).
class ITrackingConsentListener {
public:
    virtual ~ITrackingConsentListener() = default;
    virtual void GameAnalyticsATTListenerNotDetermined() = 0;
    virtual void GameAnalyticsATTListenerRestricted() = 0;
    virtual void GameAnalyticsATTListenerDenied() = 0;
    virtual void GameAnalyticsATTListenerAuthorized() = 0;
};

/// One progression event as it was sent.
struct ProgressionEvent {
    GAProgressionStatus status = GAProgressionStatus::Undefined;
    std::string level;  ///< the single progression level, e.g. "Level 1"
};

class Analytics {
public:
    /// Starts the package (traced as "analytics" {"call":"init"}); a second start is counted but
    /// changes nothing else.
    static void Initialize();
    /// True once Initialize ran.
    static bool IsInitialized();
    /// Number of Initialize calls since the last static reset.
    static int InitializeCount();

    /// Sends one progression event with a single level name; traced as "analytics".
    static void AddProgressionEvent(GAProgressionStatus status, const std::string& level);
    /// Every event sent since the last static reset, oldest first.
    static const std::vector<ProgressionEvent>& Events();
    /// Complete and Fail events sent since the last static reset (level results).
    static long LevelResults();

    /// The listener that the package would call with the consent answer; not owned, may be null.
    static void SetTrackingConsentListener(ITrackingConsentListener* listener);
    static ITrackingConsentListener* TrackingConsentListener();
};

}  // namespace platform::services
