#pragma once
// The run trace: one JSON object per line, {"frame":N,"time":T,"type":"...",...}. "frame" counts
// the frames begun since start-up (0 in the first), "time" is the scaled game time in seconds
// (Time::timeAsDouble) rounded to microseconds, so a fixed-step run writes the same bytes every
// time. Line types and their members:
//   "log"        "level" ("info", "warning", "error"), "text"       every log line
//   "scene"      "name"                                              a scene has finished loading
//   "screen"     "name" (class name), "action" ("show","hide","close") a screen's show or hide
//                                                                    starts, or its close is asked
//   "analytics"  "status" ("start","complete","fail"), "level"       a progression event
//                "call" ("init")                                     the analytics start
//   "permission" "name"                                              a runtime-permission request
//   "social"     "call" ("init", "activate")                         a social-platform call
//   "swarm"      "count"                                             the HUD's swarm badge is set
//   "pref"       "key" (the stored key), "value"                     a preference is stored
//   "replay"     "action" ("record","stop","play","end"), "length"   the run's recording and replay
//   "sound"      "name" (the clip)                                   a clip starts playing
// Writers check IsOpen before building their members, so a closed trace costs one test.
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
