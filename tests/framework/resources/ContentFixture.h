/*
 * Builds small PNG and WAV files in memory and gives each test its own content folder to put such
 * files in. SetUp resets the engine, registers the loaders and then points the resource root at
 * the new folder; Write fills that folder, and TearDown resets root and engine before it deletes
 * the files. A derived fixture that overrides SetUp must call this one first, because Write
 * depends on dir.
 */
#pragma once
// A fresh application whose built-in resources read from a new temporary folder; the build's
// content folder is restored afterwards.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/BuiltinLoaders.h"
#include "assets/Resources.h"
#include "scene/Engine.h"

namespace resourcestest {

/// A small opaque PNG image of `w` x `h` pixels.
inline std::string TestPng(int w = 4, int h = 4) {
    std::vector<unsigned char> px(std::size_t(w) * std::size_t(h) * 4, 200);
    std::string png;
    auto append = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), std::size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, w, h, 4, px.data(), w * 4)) throw std::runtime_error("png");
    return png;
}

/// A one-channel 16-bit PCM WAV file of `frames` silent frames at 8000 Hz.
inline std::string TestWav(int frames = 80) {
    std::string d;
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, as RIFF requires whatever the host's byte order: 8000 (0x1F40)
        // becomes 40 1F 00 00.
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        d.push_back(static_cast<char>(v & 0xFF));
        d.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t size = static_cast<uint32_t>(frames) * 2;
    d += "RIFF";
    // The RIFF size counts all bytes after its own field: 80 frames give 160 data bytes, so 196 is
    // stored in a file of 204 bytes.
    u32(36 + size);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    d += "data";
    u32(size);
    d.append(size, '\0');
    return d;
}

class ContentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Engine::Reset();
        platform::RegisterBuiltinLoaders();
        const char* base = std::getenv("FISTWAVE_TEST_TMP");
        std::filesystem::path root =
            base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string pattern = (root / "resources-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable buffer, and
        // pattern afterwards holds the real folder name.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        dir = pattern;
        platform::Resources::SetRoot(dir.string());
    }
    void TearDown() override {
        platform::Resources::SetRoot("");
        platform::Engine::Reset();
        std::error_code ec;
        // The error_code overload keeps a failed delete from throwing out of TearDown.
        std::filesystem::remove_all(dir, ec);
    }

    /// Writes `bytes` to the content-relative file `rel` ("Prefabs/Fist.json"); returns its full path.
    std::string Write(const std::string& rel, const std::string& bytes) const {
        const std::filesystem::path file = dir / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file.string();
    }

    std::filesystem::path dir;
};

}  // namespace resourcestest
