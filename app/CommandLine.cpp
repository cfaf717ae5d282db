/*
 * Turns the argument list into an Options struct and builds the one-line messages for input it
 * refuses. ParseCommandLine walks the arguments once, takes an option's value from the text after
 * "=" or from the next argument, and hands numbers to small parsers that accept plain digits or
 * decimals and check the range. Parsing stops at the first error, and a check on the combination
 * of options follows the loop. Text from the user goes through EscapeForMessage before it enters a
 * message, so Main can print the error as it stands.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace fistwave {

// The defaults and limits quoted here are plain text, repeated from Options, ParseCommandLine and
// the window sizes in RunApplication, so a change to one of those needs the same change here.
const char* HelpText() {
    return "usage: fistwave [--headless] [--frames N] [--levels N] [--dt SECONDS] [--seed N]\n"
           "                [--prefs FILE] [--input FILE] [--autoplay] [--trace FILE]\n"
           "                [--width W] [--height H] [--screenshot FILE] [--help]\n"
           "\n"
           "  (without --headless a 540 x 960 window opens; where there is no display the\n"
           "   game says so and plays headless with the built-in player)\n"
           "  --headless       no window and no sound device; the frame time is fixed at --dt\n"
           "  --frames N       stop after N frames\n"
           "  --levels N       stop at the end of the frame of the N-th level result (win or loss)\n"
           "  --dt SECONDS     fixed frame time (default 1/60 s headless; a window without it runs\n"
           "                   on real time, at most 60 frames a second)\n"
           "  --seed N         random seed (default 1)\n"
           "  --prefs FILE     preferences database (default $XDG_DATA_HOME/fistwave/prefs.db,\n"
           "                   else ~/.local/share/fistwave/prefs.db)\n"
           "  --input FILE     pointer script, one event a line ('#' starts a comment):\n"
           "                     FRAME down X Y | FRAME move X Y | FRAME up X Y   (screen pixels,\n"
           "                     origin bottom-left) | FRAME click NAME   (press and release at the\n"
           "                     centre of the active UI element named NAME); frames count from 0\n"
           "                     and never go back\n"
           "  --autoplay       the built-in player plays the game\n"
           "  --trace FILE     write the run trace as JSON lines to FILE (- for standard output)\n"
           "  --width W        screen width in pixels (default 1080 headless, 540 in a window)\n"
           "  --height H       screen height in pixels (default 1920 headless, 960 in a window)\n"
           "  --screenshot F   write the last drawn frame of a windowed run as a PNG (with --frames,\n"
           "                   after N frames; SDL_VIDEODRIVER=offscreen needs no display); not\n"
           "                   with --headless\n"
           "  --help           print this help\n"
           "\n"
           "exit status: 0 at a normal end; 1 when a file cannot be opened or written (the trace,\n"
           "the preferences, the window); 2 for an unknown option, a bad value or a bad input script\n";
}

// Works byte by byte: bytes of 0x80 and above pass through unchanged, so UTF-8 text stays
// readable.
std::string EscapeForMessage(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where plain char is signed, a byte of 0x80 or more would be negative, pass the test for
        // control bytes and index kHex out of bounds.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    // High four bits first, then the low four: byte 0x1b gives 1 and 11, written
                    // as \x1b.
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

namespace {

// Empty text is refused because strtol would turn it into 0 with nothing left over, which the
// callers' end check would accept.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whole numbers are plain digits: strtol and strtoull would also take leading blanks and signs
// (strtoull turns " -1" into 18446744073709551615).
bool ParseLong(const std::string& s, long min, long max, long& out) {
    if (!AllDigits(s)) return false;
    // An overflow shows only in errno, which the library never clears itself, so an old error left
    // there would reject a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Both bounds are inclusive, and `out` keeps its old value on failure.
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

// The full 64-bit range is allowed: 18446744073709551615 passes, and one more sets errno and is
// refused.
bool ParseU64(const std::string& s, uint64_t& out) {
    if (!AllDigits(s)) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool ParseSeconds(const std::string& s, double& out) {
    // Decimal only: no blanks, signs, hexadecimal or "inf" before strtod sees it.
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
    // This filters characters, not their order: "5e-2" goes on to become 0.05, while "1-2" also
    // gets through and is refused below, where strtod stops at the minus sign.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // A lone "." converts nothing and leaves `end` on the dot, and "1e400" overflows into errno,
    // so both fail here. Zero is refused and exactly 1 is accepted.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1) return false;
    out = v;
    return true;
}

}  // namespace

// Options are stored as they are met, so a repeated one takes its last value and a failure leaves
// the earlier ones set in `out`. Parsing goes on after --help, so a bad option behind it is
// reported instead of the help.
bool ParseCommandLine(int argc, const char* const* argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInline = false;
        // Only the first "=" splits, so "--trace=a=b" names the file "a=b". Arguments without the
        // leading "--" stay whole.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInline = true;
        }
        // Moves `i` past the value it takes, so the loop does not read it as an option. The next
        // argument is taken whatever it looks like: "--prefs --headless" names a file
        // "--headless".
        auto needValue = [&](const char* what) -> bool {
            if (hasInline) return true;
            if (i + 1 >= argc) {
                error = "fistwave: " + arg + " needs " + what;
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Returns false so that a branch can set the message and leave in one statement. `arg`
        // needs no escaping here, having already matched a known option name.
        auto bad = [&](const char* what) {
            error = "fistwave: " + arg + " needs " + what + ", not '" + EscapeForMessage(value) + "'";
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--frames") {
            if (!needValue("a number of frames")) return false;
            // Zero is a real limit that runs no frames. The -1 meaning no limit cannot be typed,
            // since a sign is not a digit.
            if (!ParseLong(value, 0, 1000000000L, out.frames))
                return bad("a whole number of frames (0 or more)");
        } else if (arg == "--levels") {
            if (!needValue("a number of levels")) return false;
            if (!ParseLong(value, 1, 1000000000L, out.levels))
                return bad("a whole number of levels (1 or more)");
        } else if (arg == "--input") {
            if (!needValue("a file")) return false;
            if (value.empty()) return bad("a file");
            out.input = value;
        } else if (arg == "--autoplay") {
            out.autoplay = true;
        } else if (arg == "--dt") {
            if (!needValue("a frame time in seconds")) return false;
            if (!ParseSeconds(value, out.dt)) return bad("a frame time in seconds above 0 and at most 1");
            // Kept apart from the value because `dt` already holds a default: without this flag a
            // window runs on real time.
            out.dtSet = true;
        } else if (arg == "--seed") {
            if (!needValue("a seed")) return false;
            if (!ParseU64(value, out.seed)) return bad("a whole number 0 or more");
        } else if (arg == "--prefs") {
            if (!needValue("a file")) return false;
            if (value.empty()) return bad("a file");
            out.prefs = value;
        } else if (arg == "--trace") {
            if (!needValue("a file (or -)")) return false;
            if (value.empty()) return bad("a file (or -)");
            out.trace = value;
        } else if (arg == "--width" || arg == "--height") {
            if (!needValue("a size in pixels")) return false;
            long v = 0;
            // The upper bound also keeps the cast to int below from losing anything.
            if (!ParseLong(value, 1, 16384, v)) return bad("a size in pixels from 1 to 16384");
            (arg == "--width" ? out.width : out.height) = static_cast<int>(v);
            out.sizeSet = true;
        } else if (arg == "--screenshot") {
            if (!needValue("a file")) return false;
            if (value.empty()) return bad("a file");
            out.screenshot = value;
        } else {
            // Unlike the known names above, this is raw user text, so it is escaped. For "--foo=1"
            // only "--foo" is shown.
            error = "fistwave: unknown option '" + EscapeForMessage(arg) + "' (see fistwave --help)";
            return false;
        }
        // These branches never look at `value`, so without this check "--headless=no" would turn
        // headless on.
        if (hasInline && (arg == "--help" || arg == "--headless" || arg == "--autoplay")) {
            error = "fistwave: " + arg + " takes no value";
            return false;
        }
    }
    // Checked after the loop so that the order of the two options does not matter. Help is exempt
    // because Main then prints the text and runs nothing.
    if (out.headless && !out.screenshot.empty() && !out.help) {
        error = "fistwave: --screenshot needs a window; a --headless run draws nothing";
        return false;
    }
    return true;
}

}  // namespace fistwave
