#pragma once
// A fresh application with a loopback server and a host behaviour for the request routines, plus
// a recorder of what the callbacks received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "http/HttpBase.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "support/LoopbackServer.h"

namespace httptest {

struct Host : platform::Behaviour {};

/// What the two callbacks of one request received, in order.
struct Outcome {
    std::vector<std::string> results;
    std::vector<std::string> errors;
    /// Error log lines already written when `error` was called.
    std::size_t errorLogsBeforeError = 0;

    HttpBase::Callback OnResult() {
        return [this](const std::string& s) { results.push_back(s); };
    }
    HttpBase::Callback OnError(const platform::LogCapture* log = nullptr) {
        return [this, log](const std::string& s) {
            if (log) errorLogsBeforeError = log->Count(platform::LogLevel::Error);
            errors.push_back(s);
        };
    }
    bool Any() const { return !results.empty() || !errors.empty(); }
};

/// A success body: Code "200" and Msg holding the data envelope with `data` (JSON text).
inline std::string SuccessBody(const std::string& data) {
    platform::Json inner = {{"Time", 1.5}, {"Data", platform::Json::parse(data)}};
    return platform::Json{{"Code", "200"}, {"Msg", inner.dump()}}.dump();
}

inline std::string TempDir() {
    const char* env = std::getenv("FISTWAVE_TEST_TMP");
    std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path() / "fistwave-tests";
    dir /= "http";
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\0\0\0\rIHDR", 8);

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Engine::Reset();
        hostObject = platform::SceneObject::Create("client");
        host = hostObject->AddComponent<Host>();
    }
    void TearDown() override { platform::Engine::Reset(); }

    static bool PumpUntil(const std::function<bool()>& done) { return testsupport::PumpUntil(done); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) platform::Engine::Frame(1.0 / 60.0);
    }

    testsupport::LoopbackServer server;
    platform::SceneObject* hostObject = nullptr;
    Host* host = nullptr;
};

}  // namespace httptest
