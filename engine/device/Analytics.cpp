/*
 * Records analytics calls in one static state and mirrors start-up and progression events to the
 * trace when it is open. The record is kept whether or not a trace is open, so the query methods
 * do not depend on it.
 */
#include "device/Analytics.h"

#include "base/StaticReset.h"
#include "base/Trace.h"

namespace platform::services {
namespace {
struct AnalyticsState {
    int initializeCount = 0;
    std::vector<ProgressionEvent> events;
    long levelResults = 0;
    ITrackingConsentListener* listener = nullptr;
};
AnalyticsState& S() {
    static AnalyticsState s;
    // Replacing the whole state clears counts, events and the listener pointer together; the
    // listener itself is not deleted.
    static ResetHook hook([] { s = AnalyticsState{}; });
    return s;
}
}  // namespace

const char* GAProgressionStatusName(GAProgressionStatus status) {
    switch (status) {
        case GAProgressionStatus::Start:
            return "start";
        case GAProgressionStatus::Complete:
            return "complete";
        case GAProgressionStatus::Fail:
            return "fail";
        case GAProgressionStatus::Undefined:
            break;
    }
    // Reached by Undefined and by values outside the enum, so the caller gets a printable name
    // either way.
    return "undefined";
}

void Analytics::Initialize() {
    ++S().initializeCount;
    if (Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["call"] = "init";
        Trace::Write("analytics", f);
    }
}
bool Analytics::IsInitialized() { return S().initializeCount > 0; }
int Analytics::InitializeCount() { return S().initializeCount; }

void Analytics::AddProgressionEvent(GAProgressionStatus status, const std::string& level) {
    AnalyticsState& s = S();
    s.events.push_back({status, level});
    // Start is stored but not counted: Start, Fail, Start, Complete gives four events and two
    // results.
    if (status == GAProgressionStatus::Complete || status == GAProgressionStatus::Fail) ++s.levelResults;
    if (Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["status"] = GAProgressionStatusName(status);
        f["level"] = level;
        Trace::Write("analytics", f);
    }
}

// Returns the live list, so adding an event can invalidate iterators and element references taken
// from it.
const std::vector<ProgressionEvent>& Analytics::Events() { return S().events; }
long Analytics::LevelResults() { return S().levelResults; }

void Analytics::SetTrackingConsentListener(ITrackingConsentListener* listener) { S().listener = listener; }
ITrackingConsentListener* Analytics::TrackingConsentListener() { return S().listener; }

}  // namespace platform::services
