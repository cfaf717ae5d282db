/*
 * Simulates the social package with one function-local state shared by the start, the activation
 * report and the setters. Init completes synchronously, before it returns, and stores the
 * visibility callback that NotifyGameShown later invokes.
 */
#include "device/SocialPlatform.h"

#include "base/StaticReset.h"
#include "base/Trace.h"

namespace platform::services {
namespace {
struct SocialState {
    bool initialized = false;
    bool initSucceeds = true;
    int initCount = 0;
    int activateCount = 0;
    std::function<void(bool)> onHide;
};
SocialState& S() {
    static SocialState s;
    static ResetHook hook([] { s = SocialState{}; });
    return s;
}
void TraceCall(const char* call) {
    if (!Trace::IsOpen()) return;
    nlohmann::ordered_json f;
    f["call"] = call;
    Trace::Write("social", f);
}
}  // namespace

bool SocialPlatform::IsInitialized() { return S().initialized; }

void SocialPlatform::Init(std::function<void()> onComplete, std::function<void(bool)> onHide) {
    SocialState& s = S();
    ++s.initCount;
    TraceCall("init");
    // Stored before onComplete runs, so a completion callback that calls NotifyGameShown already
    // reaches the new handler.
    s.onHide = std::move(onHide);
    // When starts are set to fail, the flag keeps its earlier value and onComplete still runs, so
    // callers learn the outcome from IsInitialized.
    if (s.initSucceeds) s.initialized = true;
    if (onComplete) onComplete();
}

void SocialPlatform::ActivateApp() {
    ++S().activateCount;
    TraceCall("activate");
}

int SocialPlatform::InitCount() { return S().initCount; }
int SocialPlatform::ActivateCount() { return S().activateCount; }
void SocialPlatform::SetInitSucceeds(bool on) { S().initSucceeds = on; }
void SocialPlatform::SetInitialized(bool on) { S().initialized = on; }

void SocialPlatform::NotifyGameShown(bool isGameShown) {
    // Copy: the callback may start the package again and replace the stored one.
    auto cb = S().onHide;
    if (cb) cb(isGameShown);
}

}  // namespace platform::services
