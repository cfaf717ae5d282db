#pragma once
// The fistwave command line.
#include <cstdint>
#include <string>
#include <string_view>

namespace fistwave {

struct Options {
    bool headless = false;
    long frames = -1;        ///< stop after this many frames; -1 runs until quit
    long levels = -1;        ///< stop at the end of the frame of this level result; -1: no limit
    double dt = 1.0 / 60.0;  ///< fixed frame time of a headless run, seconds
    bool dtSet = false;
    uint64_t seed = 1;
    std::string prefs;       ///< preferences file; "" for the default path
    std::string trace;       ///< trace file, "-" for standard output; "" for none
    std::string input;       ///< pointer script file; "" for none
    bool autoplay = false;   ///< the built-in player queues pointer events each frame
    int width = 1080;        ///< headless screen width; a window opens at 540 unless set
    int height = 1920;       ///< headless screen height; a window opens at 960 unless set
    bool sizeSet = false;    ///< --width or --height was given
    std::string screenshot;  ///< PNG of the last drawn frame of a windowed run; "" for none
    bool help = false;
};

/// Parses argv. False with a one-line message in `error` for an unknown option, a bad value or a
/// combination that cannot run (--screenshot with --headless); values in it are escaped.
bool ParseCommandLine(int argc, const char* const* argv, Options& out, std::string& error);

/// `text` made safe for a one-line message: backslash, quote and control bytes (a newline, a NUL)
/// written as C escapes ("\n", "\x00"), so that a value can never start a forged line.
std::string EscapeForMessage(std::string_view text);

/// The --help text.
const char* HelpText();

}  // namespace fistwave
