/*
 * Checks the command line at two levels: the parser called in-process, and the built game run as a
 * child process through a shell. The process tests keep their files in a temporary directory, read
 * the game's output through a pipe and check exit codes, message lines and trace events. Several
 * of them first remove the preferences file they name, so that state saved by an earlier run does
 * not carry over. Status 2 marks a rejected command line or input script, status 1 a file or
 * window that could not be opened.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"

namespace {

using fistwave::Options;
using fistwave::ParseCommandLine;

// Puts a program name in front, as argv[0], so the cases list only the options. The vector is
// taken by value, so the insert leaves the caller's list as it was.
bool Parse(std::vector<const char*> args, Options& o, std::string& err) {
    args.insert(args.begin(), "fistwave");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(CommandLine, ParsesEveryOption) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse(
        {"--frames", "300", "--dt", "0.02", "--seed", "7", "--prefs", "p.db", "--trace", "-", "--width=720",
         "--height", "1280", "--levels", "3", "--input=in.txt", "--autoplay", "--screenshot", "shot.png"},
        o, err))
        << err;
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.frames, 300);
    EXPECT_EQ(o.levels, 3);
    EXPECT_EQ(o.input, "in.txt");
    EXPECT_TRUE(o.autoplay);
    EXPECT_DOUBLE_EQ(o.dt, 0.02);
    EXPECT_TRUE(o.dtSet);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.prefs, "p.db");
    EXPECT_EQ(o.trace, "-");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_TRUE(o.sizeSet);
    EXPECT_EQ(o.screenshot, "shot.png");
    // Parsed on its own because the parser refuses --headless together with --screenshot.
    Options h;
    ASSERT_TRUE(Parse({"--headless", "--frames", "300"}, h, err)) << err;
    EXPECT_TRUE(h.headless);
}

// The refused spellings are ones the C conversion functions would let through: strtoull skips
// leading spaces and takes a sign, even for " -1", and strtod reads "0x1p-4" and "infinity". The
// parser has to be stricter than they are.
TEST(CommandLine, NumbersArePlainDigitsAndBadValuesAreEchoedEscaped) {
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
    const Case cases[] = {
        {{"--seed", " -1"}, "--seed"},    {{"--seed", "+5"}, "--seed"},
        {{"--seed", " 5"}, "--seed"},     {{"--frames", " 5"}, "--frames"},
        {{"--frames", "+5"}, "--frames"}, {{"--width", "0x10"}, "--width"},
        {{"--dt", " 0.5"}, "--dt"},       {{"--dt", "0x1p-4"}, "--dt"},
        {{"--dt", "infinity"}, "--dt"},   {{"--seed", "1\n[error] forged"}, "--seed"},
        {{"--bogus\x1b[2J"}, "--bogus"},  {{"--headless", "--screenshot", "a.png"}, "--screenshot"},
    };
    for (const auto& c : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(Parse(c.args, o, err)) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        // A raw newline in the echoed value could start what looks like a second log line, and a
        // raw escape byte could drive the terminal, so no byte below 0x20 may reach the message.
        for (char ch : err) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << "control byte in: " << err;
    }
    Options o;
    std::string err;
    // This seed is 2^64 - 1, the largest that fits in 64 bits; the one tried below is one more and
    // has to be refused, not wrapped to 0.
    ASSERT_TRUE(Parse({"--seed", "18446744073709551615", "--dt", ".5"}, o, err)) << err;
    EXPECT_EQ(o.seed, 18446744073709551615u);
    EXPECT_DOUBLE_EQ(o.dt, 0.5);
    EXPECT_FALSE(Parse({"--seed", "18446744073709551616"}, o, err));
    // The length 8 keeps the NUL and what follows it in the string. The newline becomes \n, NUL
    // and 0x7f become two-digit hex escapes, and the backslash and the quote each gain a
    // backslash.
    EXPECT_EQ(fistwave::EscapeForMessage(std::string("a\nb\0c\\'\x7f", 8)), "a\\nb\\x00c\\\\\\'\\x7f");
}

// Besides bad numbers this covers options with no value after them, empty values, and flags such
// as --headless that were given one. Whatever the cause, the error has to name the option and stay
// on one line.
TEST(CommandLine, RejectsUnknownOptionsAndBadValuesNamingThem) {
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},         {{"--frames", "abc"}, "--frames"},
        {{"--frames", "-1"}, "--frames"}, {{"--frames"}, "--frames"},
        {{"--dt", "0"}, "--dt"},          {{"--dt", "nan"}, "--dt"},
        {{"--seed", "-3"}, "--seed"},     {{"--width", "0"}, "--width"},
        {{"--headless=1"}, "--headless"}, {{"--trace", ""}, "--trace"},
        {{"--levels", "0"}, "--levels"},  {{"--levels", "2x"}, "--levels"},
        {{"--levels"}, "--levels"},       {{"--input", ""}, "--input"},
        {{"--input"}, "--input"},         {{"--autoplay=yes"}, "--autoplay"},
    };
    for (const auto& c : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(Parse(c.args, o, err)) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << "one line: " << err;
    }
}

// status is the exit code, or -1 when the process could not be started or did not exit normally;
// out is the one stream that was read.
struct RunResult {
    int status;
    std::string out;
};

/// Runs the binary; with `stderrOnly` the output read is standard error and standard output is dropped.
RunResult RunGame(const std::string& args, bool stderrOnly = false) {
    // The shell applies redirections from left to right: standard error is first pointed at the
    // pipe, then standard output is dropped. The other way round, both would go to /dev/null.
    std::string cmd =
        std::string(FISTWAVE_BINARY) + " " + args + (stderrOnly ? " 2>&1 >/dev/null" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    RunResult r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // The loop above has read to the end of the stream, so the child is not stuck on a full pipe
    // while pclose waits for it.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Uses FISTWAVE_TEST_TMP when it is set and not empty, /tmp otherwise, and creates the directory
// if needed.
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
    for (const char* option : {"--frames N", "--levels N", "--input FILE", "--autoplay"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(RunGame("--nope").status, 2);
    EXPECT_EQ(RunGame("--frames x").status, 2);
}

// The two runs differ only in their preferences file, so neither reads what the other saved. With
// "--trace -" the trace goes to standard output, which lets the comparison cover its bytes.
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
    // The loop leaves the final line in last; it has to be the end record, with the frame count
    // asked for by --frames.
    EXPECT_NE(last.find("\"type\":\"end\""), std::string::npos) << last;
    EXPECT_NE(last.find("\"frames\":300"), std::string::npos) << last;
}

TEST(Executable, ABadInputScriptStopsBeforeAnythingRuns) {
    std::string dir = TempDir();
    const std::string script = dir + "/bad_script.txt", trace = dir + "/bad_script_trace.jsonl";
    {
        std::ofstream f(script, std::ios::binary);
        f << "# fine\n0 down 1 2\n5 up 1 2\n4 move 1 2\n";
    }
    // A trace left by an earlier run would fail the check that none was started.
    std::remove(trace.c_str());
    RunResult r = RunGame(
        "--headless --frames 5 --prefs " + dir + "/bad_script.db --trace " + trace + " --input " + script,
        true);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("line 4"), std::string::npos) << r.out;
    // The first newline is also the last byte, which means exactly one line. An empty output would
    // pass too, since npos equals 0 - 1, but the search above already fails on it.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    EXPECT_FALSE(std::ifstream(trace).good()) << "no trace was started";
    EXPECT_EQ(RunGame("--headless --frames 1 --input " + dir + "/no_such_script.txt").status, 2);
}

/// The "type" of each trace line that is not a log line, with its main member.
std::vector<std::string> Events(const std::string& trace, std::vector<long>* frames = nullptr) {
    // Skips pref lines as well as log lines. The text is the type followed by those of the listed
    // members that are present, in list order: type screen, name UI_Menu and action hide give
    // "screen UI_Menu hide". A line that is not JSON makes the parse throw.
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        const std::string type = j["type"];
        if (type == "log" || type == "pref") continue;
        std::string e = type;
        for (const char* key : {"name", "action", "call", "status"})
            if (j.contains(key)) e += std::string(" ") + j[key].get<std::string>();
        out.push_back(e);
        // Pushed together with the text, so frames[i] is the frame of event i.
        if (frames) frames->push_back(j["frame"]);
    }
    return out;
}

// The checks count 60 frames to the second, so two seconds end near frame 120 and a run of 125
// leaves a small margin.
TEST(Executable, TheStartUpSequenceReachesTheGameSceneAfterTwoSeconds) {
    std::string dir = TempDir();
    std::remove((dir + "/startup.db").c_str());
    RunResult r = RunGame("--headless --frames 125 --prefs " + dir + "/startup.db --trace -");
    ASSERT_EQ(r.status, 0);
    std::vector<long> frames;
    std::vector<std::string> ev = Events(r.out, &frames);
    const std::vector<std::string> head{"start",
                                        "scene Startup",
                                        "permission android.permission.INTERNET",
                                        "permission android.permission.ACCESS_NETWORK_STATE",
                                        "permission android.permission.ACCESS_WIFI_STATE",
                                        "permission android.permission.READ_PHONE_STATE",
                                        "permission android.permission.WRITE_EXTERNAL_STORAGE",
                                        "permission android.permission.READ_EXTERNAL_STORAGE",
                                        "permission android.permission.VIBRATE",
                                        "social init",
                                        "social activate",
                                        "analytics init",
                                        "scene Game"};
    ASSERT_GE(ev.size(), head.size()) << r.out;
    EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + long(head.size())), head);
    // Positions follow the list above: 2 is the first permission, 10 is "social activate", 11 the
    // analytics and 12 the game scene.
    EXPECT_EQ(frames[2], 0) << "permissions before the first frame's end";
    EXPECT_EQ(frames[10], 0) << "the social platform at the end of the first frame";
    EXPECT_NEAR(double(frames[11]), 60, 2) << "analytics one second later";
    EXPECT_NEAR(double(frames[12]), 120, 2) << "the game scene one more second later";
    EXPECT_EQ(ev.back(), "end");
}

// The click comes at frame 180, about one second after the game scene loads near frame 120. Its
// effect must show in that same frame: the menu hides and the game screen shows at 180.
TEST(Executable, AScriptedClickOnTheMenuStartsTheRun) {
    std::string dir = TempDir();
    const std::string script = dir + "/click_menu.txt";
    {
        std::ofstream f(script, std::ios::binary);
        f << "# the menu opens with the game scene, two seconds in\n180 click UI_Menu\n";
    }
    std::remove((dir + "/click_menu.db").c_str());
    RunResult r =
        RunGame("--headless --frames 200 --prefs " + dir + "/click_menu.db --trace - --input " + script);
    ASSERT_EQ(r.status, 0);
    std::vector<long> frames;
    std::vector<std::string> ev = Events(r.out, &frames);
    long menuHidden = -1, hudShown = -1;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        if (ev[i] == "screen UI_Menu hide") menuHidden = frames[i];
        if (ev[i] == "screen UI_Game show") hudShown = frames[i];
    }
    EXPECT_EQ(menuHidden, 180) << r.out;
    EXPECT_EQ(hudShown, 180);
}

TEST(Executable, LevelsStopsAtTheEndOfTheFrameOfTheNthResult) {
    std::string dir = TempDir();
    std::remove((dir + "/levels.db").c_str());
    RunResult r =
        RunGame("--headless --autoplay --levels 2 --frames 30000 --prefs " + dir + "/levels.db --trace -");
    ASSERT_EQ(r.status, 0);
    std::vector<long> frames;
    std::vector<std::string> ev = Events(r.out, &frames);
    std::vector<long> results;
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (ev[i] == "analytics complete" || ev[i] == "analytics fail") results.push_back(frames[i]);
    ASSERT_EQ(results.size(), 2u) << "the run stopped at the second result, before the frame cap";
    ASSERT_EQ(ev.back(), "end");
    // The end line carries the number after that of the last frame run: a second result in frame
    // 900 puts it at 901.
    EXPECT_EQ(frames.back(), results[1] + 1) << "no frame after the one of the second result";
    // The closing brace keeps 2 from matching the start of a longer number such as 20.
    EXPECT_NE(r.out.find("\"levels\":2}"), std::string::npos);
}

TEST(Executable, HeadlessAutoplayPrintsEachLevelResult) {
    std::string dir = TempDir();
    std::remove((dir + "/printed.db").c_str());
    RunResult r = RunGame("--headless --autoplay --levels 2 --frames 30000 --prefs " + dir + "/printed.db");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("level 1: won at marker "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("level 2: "), std::string::npos) << r.out;
    // With the trace on standard output the results go to standard error, beside the log.
    std::remove((dir + "/printed2.db").c_str());
    RunResult e = RunGame(
        "--headless --autoplay --levels 1 --frames 30000 --prefs " + dir + "/printed2.db --trace -", true);
    EXPECT_NE(e.out.find("level 1: won at marker "), std::string::npos) << e.out;
}

// Preferences and trace files that cannot be opened give status 1, an unreadable input script
// status 2.
TEST(Executable, AFileThatCannotBeOpenedExitsOneWithOneLine) {
    std::string dir = TempDir();
    const std::string path = dir + "/one_line.db";
    {
        std::ofstream f(path, std::ios::binary);
        f << "not a database";
    }
    RunResult r = RunGame("--headless --frames 1 --prefs " + path, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
    RunResult t = RunGame("--headless --frames 1 --prefs " + dir + "/ok.db --trace " + dir, true);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out.find('\n'), t.out.size() - 1) << "one line: " << t.out;
    // A directory in place of the script: Linux lets it be opened for reading and fails only at
    // the read, so a successful open does not prove that there is a script.
    const std::string script = dir + "/script-dir";
    std::filesystem::create_directories(script);
    EXPECT_EQ(RunGame("--headless --frames 1 --prefs " + dir + "/ok.db --input " + script).status, 2);
}

// The refusal must leave the file's bytes as they were, so that a mistyped path does not cost the
// user an unrelated file.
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

TEST(Executable, WithoutADisplayTheWindowedGameSaysSoAndTheBuiltInPlayerPlays) {
    std::string dir = TempDir();
    std::remove((dir + "/nodisplay.db").c_str());
    // No display and no offscreen driver: the window cannot open.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    const std::string bin = FISTWAVE_BINARY;
    // Standard error goes to a file because the pipe carries standard output and both are checked.
    std::string cmd = env + bin + " --levels 2 --prefs " + dir + "/nodisplay.db 2>" + dir + "/nodisplay.err";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    const int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    std::ifstream errFile(dir + "/nodisplay.err");
    std::string firstLine;
    std::getline(errFile, firstLine);
    EXPECT_NE(firstLine.find("no display"), std::string::npos) << firstLine;
    // One line per level result, the first level won and the next one played after it.
    EXPECT_NE(out.find("level 1: won at marker "), std::string::npos) << out;
    EXPECT_NE(out.find("level 2: "), std::string::npos) << out;
}

// 150 frames of 0.0166667 s are 2.5 s, past the two seconds that start-up takes to reach the game
// scene.
TEST(Executable, AnOffscreenWindowWritesTheScreenshotOfTheLastFrame) {
    std::string dir = TempDir();
    const std::string shot = dir + "/menu_shot.png";
    std::remove(shot.c_str());
    std::remove((dir + "/shot.db").c_str());
    // The GL driver keeps allocations to the end of the process and is unloaded by then, so the
    // leak check of a sanitized build would report them as an unknown module's; our own code's
    // leaks are checked by the headless runs above and by the renderer tests.
    const std::string env =
        "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
        "ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0 ";
    const std::string cmd = env + FISTWAVE_BINARY +
                            std::string(" --frames 150 --dt 0.0166667 --screenshot ") + shot + " --prefs " +
                            dir + "/shot.db >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream png(shot, std::ios::binary);
    ASSERT_TRUE(png.good()) << "no screenshot written";
    // A PNG file starts with the byte 0x89 and then the letters PNG. The buffer is zeroed, so a
    // file too short to fill it fails the comparison instead of comparing stray bytes.
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

namespace {

/// Runs the binary under `env` (variables for env(1)); standard error is what is read.
RunResult RunGameWithEnv(const std::string& env, const std::string& args) {
    // env takes both -u NAME and NAME=value ahead of the command, so a caller can clear and set
    // variables in one string.
    const std::string cmd = "env " + env + " " + FISTWAVE_BINARY + " " + args + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    RunResult r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(Executable, AWindowWithoutALoadableSdlIsRefusedInOneLineThatSaysWhy) {
    const std::string dir = TempDir();
    const struct {
        const char* label;
        std::string library;
        const char* reason;
    } cases[] = {
        {"missing", dir + "/no-such-libSDL2.so", "no-such-libSDL2.so: cannot open shared object file"},
        {"not SDL", "libm.so.6", "libm.so.6 has no SDL_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((dir + "/nosdl.db").c_str());
        // The offscreen driver takes the place of a display, so the run does try to open a window
        // instead of turning to headless play.
        const RunResult r = RunGameWithEnv("FISTWAVE_SDL=" + c.library + " SDL_VIDEODRIVER=offscreen",
                                           "--frames 5 --prefs " + dir + "/nosdl.db");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("fistwave: cannot open a window: SDL2 cannot be loaded (", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("or run with --headless"), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // Without a display there is no window to ask SDL for: the built-in player plays headless.
    std::remove((dir + "/nosdl.db").c_str());
    const RunResult r = RunGameWithEnv(
        "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER FISTWAVE_SDL=" + dir + "/no-such-libSDL2.so",
        "--frames 5 --prefs " + dir + "/nosdl.db");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
}

TEST(Executable, AHeadlessRunNeverLoadsSdl) {
    const std::string dir = TempDir();
    std::remove((dir + "/libs.db").c_str());
    // The dynamic loader names every library it loads.
    const RunResult r = RunGameWithEnv("LD_DEBUG=libs", "--headless --frames 3 --prefs " + dir + "/libs.db");
    EXPECT_EQ(r.status, 0);
    // LD_DEBUG=libs makes the loader write to standard error, the stream read here. Finding libc
    // shows that it did; without that, the absence of libSDL2 would prove nothing.
    EXPECT_NE(r.out.find("libc.so.6"), std::string::npos) << "the loader said nothing";
    EXPECT_EQ(r.out.find("libSDL2"), std::string::npos);
}
