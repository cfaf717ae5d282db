/*
 * Pins what a pulse becomes on its way to an installed sink, and that a static reset drops both
 * the sink and the count.
 */
#include "device/Haptics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/StaticReset.h"

namespace {

using platform::Haptics;

TEST(Haptics, PulsesAreClampedBeforeTheSinkAndCountedWithoutOne) {
    platform::StaticReset::ResetAll();
    Haptics::Vibrate(40);  // no sink yet: counted, dropped
    EXPECT_EQ(Haptics::PulseCount(), 1u);

    std::vector<std::pair<int, float>> got;
    Haptics::SetSink([&](int ms, float k) { got.emplace_back(ms, k); });
    // Duration is held to 1..1000 ms and strength to 0..1, so {5000, -1} arrives as {1000, 0}; a
    // NaN strength arrives as 0.
    const struct { int ms; float k; int wantMs; float wantK; } cases[] = {
        {30, 0.5f, 30, 0.5f}, {0, 1.0f, 1, 1.0f},        {-5, 2.0f, 1, 1.0f},
        {5000, -1.0f, 1000, 0.0f}, {20, std::nanf(""), 20, 0.0f},
    };
    for (const auto& c : cases) Haptics::Vibrate(c.ms, c.k);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, cases[i].wantMs) << i;
        EXPECT_EQ(got[i].second, cases[i].wantK) << i;
    }
    EXPECT_EQ(Haptics::PulseCount(), 1u + std::size(cases));

    platform::StaticReset::ResetAll();  // sink and count go with the application
    Haptics::Vibrate(10);
    // Unchanged size: the lambda from before the reset, which holds got by reference, was not
    // called.
    EXPECT_EQ(got.size(), std::size(cases));
    EXPECT_EQ(Haptics::PulseCount(), 1u);
}

}  // namespace
