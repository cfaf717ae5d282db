#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CommandLine.h"

namespace {

using fistwave::Options;
using fistwave::ParseCommandLine;

bool Parse(std::vector<const char*> args, Options& o, std::string& err) {
    args.insert(args.begin(), "fistwave");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(CommandLine, ParsesEveryOption) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse({"--headless", "--frames", "300", "--dt", "0.02", "--seed", "7", "--prefs", "p.db",
                       "--trace", "-", "--width=720", "--height", "1280"},
                      o, err))
        << err;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 300);
    EXPECT_DOUBLE_EQ(o.dt, 0.02);
    EXPECT_TRUE(o.dtSet);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.prefs, "p.db");
    EXPECT_EQ(o.trace, "-");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
}

TEST(CommandLine, RejectsUnknownOptionsAndBadValuesNamingThem) {
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},     {{"--frames", "abc"}, "--frames"}, {{"--frames", "-1"}, "--frames"},
        {{"--frames"}, "--frames"},   {{"--dt", "0"}, "--dt"},           {{"--dt", "nan"}, "--dt"},
        {{"--seed", "-3"}, "--seed"}, {{"--width", "0"}, "--width"},     {{"--headless=1"}, "--headless"},
        {{"--trace", ""}, "--trace"},
    };
    for (const auto& c : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(Parse(c.args, o, err)) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << "one line: " << err;
    }
}

struct RunResult {
    int status;
    std::string out;
};

RunResult RunGame(const std::string& args) {
    std::string cmd = std::string(FISTWAVE_BINARY) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    RunResult r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string TempDir() {
    const char* t = std::getenv("FISTWAVE_TEST_TMP");
    std::string dir = t && *t ? t : "/tmp";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
}

TEST(Executable, HelpAndErrorsExitCodes) {
    RunResult help = RunGame("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--frames N"), std::string::npos);
    EXPECT_EQ(RunGame("--nope").status, 2);
    EXPECT_EQ(RunGame("--frames x").status, 2);
}

TEST(Executable, HeadlessRunIsDeterministicAndTracesLogLines) {
    std::string dir = TempDir();
    std::string a = RunGame("--headless --frames 300 --seed 5 --prefs " + dir + "/cli_a.db --trace -").out;
    std::string b = RunGame("--headless --frames 300 --seed 5 --prefs " + dir + "/cli_b.db --trace -").out;
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    std::istringstream lines(a);
    std::string first, line, last;
    std::getline(lines, first);
    EXPECT_EQ(first.rfind("{\"frame\":0,\"time\":0", 0), 0u) << first;
    EXPECT_NE(first.find("\"type\":\"start\""), std::string::npos);
    while (std::getline(lines, line)) last = line;
    EXPECT_NE(last.find("\"type\":\"end\""), std::string::npos) << last;
    EXPECT_NE(last.find("\"frames\":300"), std::string::npos) << last;
}

TEST(Executable, RefusesAFileThatIsNotAPreferencesDatabase) {
    std::string dir = TempDir();
    std::string path = dir + "/not_prefs.db";
    {
        std::ofstream f(path, std::ios::binary);
        f << "this is not a database, keep me";
    }
    RunResult r = RunGame("--headless --frames 1 --prefs " + path);
    EXPECT_NE(r.status, 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "this is not a database, keep me");
}

}  // namespace
