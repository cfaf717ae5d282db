/*
 * Writes trace lines to one process-wide file or standard output. While open it is also a log
 * sink, so log lines pass through Write like other events. First use of the state registers Close
 * as a reset, which ends the trace with the application state.
 */
#include "base/Trace.h"

#include <cmath>
#include <cstdio>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "scene/Time.h"

namespace platform {
namespace {
struct TraceState {
    std::FILE* file = nullptr;
    bool ownsFile = false;
    int sink = 0;
    long lines = 0;
};
TraceState& S() {
    static TraceState s;
    static ResetHook hook([] { Trace::Close(); });
    return s;
}
}  // namespace

bool Trace::Open(const std::string& path, std::string* error) {
    TraceState& s = S();
    // The old trace ends before the new path is tried, so a failed open leaves no trace open.
    Close();
    if (path == "-") {
        s.file = stdout;
        s.ownsFile = false;
    } else {
        s.file = std::fopen(path.c_str(), "wb");
        if (!s.file) {
            if (error) *error = "cannot write the trace file '" + path + "'";
            return false;
        }
        s.ownsFile = true;
    }
    s.lines = 0;
    // Nothing in Write may log: the line would return through this sink and recurse.
    s.sink = Log::AddSink([](LogLevel level, std::string_view text) {
        nlohmann::ordered_json f;
        f["level"] = LogLevelName(level);
        f["text"] = std::string(text);
        Write("log", f);
    });
    return true;
}

void Trace::Close() {
    TraceState& s = S();
    if (s.sink) Log::RemoveSink(s.sink);
    s.sink = 0;
    if (s.file) {
        std::fflush(s.file);
        if (s.ownsFile) std::fclose(s.file);
    }
    s.file = nullptr;
    s.ownsFile = false;
}

bool Trace::IsOpen() { return S().file != nullptr; }

long Trace::Lines() { return S().lines; }

void Trace::Write(const std::string& type, const nlohmann::ordered_json& fields) {
    TraceState& s = S();
    if (!s.file) return;
    nlohmann::ordered_json line;
    line["frame"] = Time::frameCount();
    // For example, 1/60 s becomes 16666.67, rounds to 16667 and is stored as 0.016667.
    line["time"] = std::round(Time::timeAsDouble() * 1e6) / 1e6;
    line["type"] = type;
    // A field named like one of the three above replaces its value but keeps its place.
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Invalid UTF-8 in a text must not stop the run: replace it.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), s.file);
    std::fflush(s.file);
    ++s.lines;
}

}  // namespace platform
