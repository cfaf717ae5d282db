/*
 * Sends each log line to standard error, if the echo is on, and then to the registered sinks on
 * the caller's thread. One function-local state, built on first use, holds the sinks and the echo
 * flag. A LogCapture is itself a sink that stores lines for later queries, and it restores the
 * earlier echo setting when destroyed, so nested captures must end in reverse order.
 */
#include "base/Log.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

struct SinkEntry {
    int id;
    Log::Sink sink;
};

struct LogState {
    std::vector<SinkEntry> sinks;
    // Ids start at 1 and are not reused, so a holder can keep 0 for no sink.
    int nextId = 1;
    bool echo = true;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    LogState& s = State();
    if (s.echo) {
        // The precision bounds the read, since a string_view need not end in a null.
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    }
    // A sink may add or remove sinks while it runs; walk a copy.
    if (s.sinks.empty()) return;
    // A sink removed during this walk still gets the current line; one added gets its first line
    // from the next write.
    std::vector<SinkEntry> copy = s.sinks;
    for (auto& e : copy) e.sink(level, text);
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    int id = s.nextId++;
    s.sinks.push_back({id, std::move(sink)});
    return id;
}

void Log::RemoveSink(int id) {
    auto& v = State().sinks;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->id == id) {
            v.erase(it);
            return;
        }
    }
}

void Log::SetStderr(bool on) { State().echo = on; }
bool Log::Stderr() { return State().echo; }

LogCapture::LogCapture(bool echo) {
    _echoBefore = Log::Stderr();
    Log::SetStderr(echo && _echoBefore);
    // The sink holds this object's address, so the destructor must remove it before the entries go
    // away.
    _sink = Log::AddSink([this](LogLevel level, std::string_view text) {
        _entries.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    Log::RemoveSink(_sink);
    Log::SetStderr(_echoBefore);
}

bool LogCapture::Has(LogLevel level, std::string_view text) const {
    for (const auto& e : _entries)
        if (e.level == level && e.text == text) return true;
    return false;
}

bool LogCapture::HasPart(LogLevel level, std::string_view part) const {
    for (const auto& e : _entries)
        if (e.level == level && e.text.find(part) != std::string::npos) return true;
    return false;
}

std::size_t LogCapture::Count(LogLevel level) const {
    std::size_t n = 0;
    for (const auto& e : _entries)
        if (e.level == level) ++n;
    return n;
}

}  // namespace platform
