/*
 * Fills the bar from elapsed game time alone, without asking whether start-up is done: 0.5 s of 2
 * gives 0.25.
 */
#include "services/StartupProgress.h"

#include "base/Log.h"
#include "scene/Time.h"

void StartupProgress::Start() {
    _startedAt = platform::Time::time();
    if (!bar) {
        platform::Log::Error("StartupProgress: no bar image");
        return;
    }
    bar->SetFillAmount(0);
}

void StartupProgress::Update() {
    if (!bar) return;
    const float gone = platform::Time::time() - _startedAt;
    // A zero or negative length shows a full bar.
    bar->SetFillAmount(seconds > 0 ? gone / seconds : 1.0f);
}

void StartupProgress::Fields(platform::FieldVisitor& v) {
    v("seconds", seconds);
    v("bar", bar);
}
