/*
 * Logs through a trace file across two engine frames and compares the file byte for byte with the
 * expected JSON lines. Engine::Reset comes first because the lines carry the frame number and
 * time, which must start from zero.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Log.h"
#include "base/Trace.h"
#include "scene/Engine.h"

using namespace platform;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Trace, LogLinesBecomeTraceLinesWithFrameAndTime) {
    Engine::Reset();
    const char* t = std::getenv("FISTWAVE_TEST_TMP");
    std::string dir = t && *t ? t : "/tmp";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string path = dir + "/trace_test.jsonl";
    ASSERT_TRUE(Trace::Open(path));
    {
        LogCapture quiet;  // keep the console clean
        Log::Info("hello");
        Engine::Frame(0.25);
        // Two frames of 0.25 seconds give the frame 2 and time 0.5 expected below.
        Engine::Frame(0.25);
        Log::Warning("数据 \"quoted\"");
        Log::Error("bad");
    }
    Trace::Close();
    std::string expected =
        "{\"frame\":0,\"time\":0.0,\"type\":\"log\",\"level\":\"info\",\"text\":\"hello\"}\n"
        "{\"frame\":2,\"time\":0.5,\"type\":\"log\",\"level\":\"warning\",\"text\":\"数据 \\\"quoted\\\"\"}\n"
        "{\"frame\":2,\"time\":0.5,\"type\":\"log\",\"level\":\"error\",\"text\":\"bad\"}\n";
    EXPECT_EQ(ReadAll(path), expected);
    // Closed: nothing more is written.
    Log::Info("after");
    EXPECT_EQ(ReadAll(path), expected);
    std::string err;
    // The directory does not exist, so opening must fail, and the message must name the path.
    EXPECT_FALSE(Trace::Open("/nonexistent-dir/x/trace", &err));
    EXPECT_NE(err.find("/nonexistent-dir/x/trace"), std::string::npos);
    Engine::Reset();
}

}  // namespace
