#pragma once
// A throw-away content folder for loader tests: a fresh application whose built-in resources read
// from a new temporary directory; the default content folder is restored afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "assets/BuiltinLoaders.h"
#include "assets/Resources.h"
#include "scene/Engine.h"

namespace testsupport {

class ContentDir : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Engine::Reset();
        platform::RegisterBuiltinLoaders();
        const char* base = std::getenv("FISTWAVE_TEST_TMP");
        std::filesystem::path root =
            base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string pattern = (root / "content-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        _dir = pattern;
        platform::Resources::SetRoot(_dir.string());
    }
    void TearDown() override {
        platform::Resources::SetRoot("");  // back to the build's content folder
        platform::Engine::Reset();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    /// Writes `bytes` to the content-relative file `rel` ("Audio/a.wav").
    void Write(const std::string& rel, const std::string& bytes) const {
        const std::filesystem::path file = _dir / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }

private:
    std::filesystem::path _dir;
};

}  // namespace testsupport
