#pragma once
// Shared set-up of the fuzz targets: a quiet log, a fresh application per input and a private
// content folder that the loaders read the input from.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "assets/BuiltinLoaders.h"
#include "assets/Resources.h"
#include "base/Log.h"
#include "scene/Engine.h"

namespace fuzzsupport {

/// The input as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// A content folder of this process, removed at exit.
inline const std::filesystem::path& ContentRoot() {
    static const std::filesystem::path root = [] {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("fistwave-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ContentRoot(), ec);
        });
        return dir;
    }();
    return root;
}

/// A fresh application reading built-in resources from ContentRoot(); the log is dropped (loaders
/// log every bad input, and the fuzzer wants its output for findings).
inline void FreshApplication() {
    platform::Log::SetStderr(false);
    platform::Engine::Reset();
    platform::RegisterBuiltinLoaders();
    platform::Resources::SetRoot(ContentRoot().string());
}

/// Writes `bytes` to the content-relative file `rel`.
inline void WriteContent(const std::string& rel, std::string_view bytes) {
    const std::filesystem::path file = ContentRoot() / rel;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

/// Aborts (a finding) when `condition` is false: for properties the parser promises.
inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzzsupport
