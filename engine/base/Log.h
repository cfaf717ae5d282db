#pragma once
// Engine log: information, warning and error lines. Every line goes to the registered sinks
// (the trace, standard error, test captures) in the order they were added.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info, Warning, Error };

/// "info", "warning" or "error".
const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    /// Writes one information line.
    static void Info(std::string_view text);
    /// Writes one warning line.
    static void Warning(std::string_view text);
    /// Writes one error line.
    static void Error(std::string_view text);
    /// Writes one line at the given level to every sink.
    static void Write(LogLevel level, std::string_view text);

    /// Adds a sink; returns its id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    /// Standard error echo, on by default; while any LogCapture lives the echo is muted.
    static void SetStderr(bool on);
    static bool Stderr();
};

/// Captures every log line written while it lives (nested captures each see every line).
class LogCapture {
public:
    /// `echo` keeps the standard error copy while the capture lives.
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return _entries; }
    /// True when a line at `level` equals `text` exactly.
    bool Has(LogLevel level, std::string_view text) const;
    /// True when a line at `level` contains `part`.
    bool HasPart(LogLevel level, std::string_view part) const;
    /// Number of lines at `level`.
    std::size_t Count(LogLevel level) const;
    void Clear() { _entries.clear(); }

private:
    std::vector<LogEntry> _entries;
    int _sink = 0;
    bool _echoBefore = true;
};

}  // namespace platform
