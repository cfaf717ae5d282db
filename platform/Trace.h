#pragma once
// The run trace: one JSON object per line, {"frame":N,"time":T,"type":"...",...}. Every log line
// goes into it as {"frame":N,"time":T,"type":"log","level":"info|warning|error","text":"..."}.
// "time" is the real time since start-up in seconds (the sum of frame times in a fixed-step run),
// rounded to microseconds, so a fixed-step run writes the same bytes every time.
#include <nlohmann/json.hpp>

#include <string>

namespace platform {

class Trace {
public:
    /// Opens the trace at `path` ("-" for standard output), replacing an open one. False, with
    /// the reason in `error`, when the file cannot be written.
    static bool Open(const std::string& path, std::string* error = nullptr);
    static void Close();
    static bool IsOpen();
    /// Writes one line: frame, time and type first, then the members of `fields` in their order.
    static void Write(const std::string& type,
                      const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
    /// Lines written since Open.
    static long Lines();
};

}  // namespace platform
