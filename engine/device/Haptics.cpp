#include "device/Haptics.h"

#include <utility>

#include "base/StaticReset.h"

namespace platform {
namespace {

struct State {
    int level = 0;
    Haptics::Sink sink;
    std::uint64_t pulses = 0;
};

State& Get() {
    static State state;
    static ResetHook reset([] { state = State{}; });
    return state;
}

}  // namespace

int Haptics::AndroidSdkLevel() { return Get().level; }

void Haptics::SetAndroidSdkLevel(int level) { Get().level = level; }

void Haptics::Vibrate(int milliseconds, float strength) {
    State& s = Get();
    ++s.pulses;
    const int ms = milliseconds < 1 ? 1 : (milliseconds > 1000 ? 1000 : milliseconds);
    // NaN fails both comparisons; treat it as silence rather than passing it to a device.
    const float k = strength >= 0.0f ? (strength <= 1.0f ? strength : 1.0f) : 0.0f;
    if (s.sink) s.sink(ms, k);
}

void Haptics::SetSink(Sink sink) { Get().sink = std::move(sink); }

std::uint64_t Haptics::PulseCount() { return Get().pulses; }

}  // namespace platform
