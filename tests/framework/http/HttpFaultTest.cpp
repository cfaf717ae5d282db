// The transport against a server that breaks the protocol: every request ends in exactly one
// callback, and memory stays bounded whatever the server sends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "HttpFixture.h"
#include "net/WebRequest.h"
#include "support/FaultServer.h"

using httptest::Outcome;

namespace {

/// The process's resident memory, bytes (from /proc/self/statm).
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

class HttpFaults : public httptest::HttpTest {
protected:
    void TearDown() override {
        HttpBase::SetRequestTimeout(HttpBase::kDefaultTimeoutSeconds);
        HttpTest::TearDown();
    }
    /// Sends a GET, waits for its first callback, then runs more frames so that a second one shows.
    Outcome Get(const std::string& path) {
        Outcome out;
        HttpBase::GetRequest(*host, faults.Url(path), out.OnResult(), out.OnError());
        EXPECT_TRUE(PumpUntil([&] { return out.Any(); })) << path << ": no callback";
        EXPECT_TRUE(PumpUntil([] { return platform::WebRequest::InFlight() == 0; }));
        Frames(5);
        return out;
    }

    testsupport::FaultServer faults;
};

TEST_F(HttpFaults, EveryBrokenReplyEndsInExactlyOneErrorCallback) {
    HttpBase::SetRequestTimeout(0.5);  // the drip would take 80 s
    struct Case {
        const char* path;
        const char* part;  // a piece of the error text
    };
    const Case cases[] = {
        {"/drip", " Request Error: Operation timed out"},
        {"/reset", " Request Error: "},
        {"/huge", " Request Error: Reply body larger than 16777216 bytes"},
        {"/endless", " Request Error: Reply body larger than 16777216 bytes"},
        {"/chunked", " Request Error: Reply body larger than 16777216 bytes"},
        {"/bad-utf8", "返回数据解析失败："},
        {"/short-length", "返回数据解析失败："},
        {"/long-length", " Request Error: "},
        {"/status-500", " Request Error: HTTP/1.1 500 Internal Server Error"},
        {"/loop", " Request Error: "},
        {"/to-file", " Request Error: "},
    };
    for (const Case& c : cases) {
        platform::LogCapture log;
        const std::size_t before = ResidentBytes();
        Outcome out = Get(c.path);
        EXPECT_TRUE(out.results.empty()) << c.path;
        ASSERT_EQ(out.errors.size(), 1u) << c.path;
        EXPECT_NE(out.errors[0].find(c.part), std::string::npos) << c.path << ": " << out.errors[0];
        // A reply cut at the cap costs about the cap, never what the server offered (512 MiB or more).
        EXPECT_LT(ResidentBytes(), before + 8 * platform::WebRequest::kDefaultMaxBodyBytes) << c.path;
    }
    EXPECT_GT(faults.BodyBytesSent(), 2 * platform::WebRequest::kDefaultMaxBodyBytes)
        << "the endless replies did send past the cap (the announced one is refused before its body)";
}

TEST_F(HttpFaults, ARedirectNeverReadsALocalFile) {
    const std::string secret = httptest::WriteFile("secret.txt", httptest::SuccessBody("\"leaked\""));
    faults.SetFileTarget(secret);
    Outcome out = Get("/to-file");
    EXPECT_TRUE(out.results.empty()) << "the file's envelope was delivered";
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].find("leaked"), std::string::npos);
}

TEST_F(HttpFaults, AWellFormedReplyStillSucceedsOnTheSameServer) {
    Outcome out = Get("/ok");
    EXPECT_TRUE(out.errors.empty());
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0], "success");
}

}  // namespace
