#include <gtest/gtest.h>

#include "base/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the log through LogCapture; keep the console quiet otherwise.
    platform::Log::SetStderr(false);
    return RUN_ALL_TESTS();
}
