#pragma once
// The run's generated sounds: gate, hit, fall, boss, marker, win and fail effects and the two music
// loops, as WAV files under Audio/. Synthesised from fixed formulas and fixed noise seeds, so every
// run writes the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "MeshGen.h"

/// Builds every run sound and checks that each reads back through the engine's WAV reader (and that
/// each music loop joins its end to its start without a jump); throws std::runtime_error when one
/// does not.
std::vector<GeneratedFile> GenerateSounds();

/// 16-bit mono PCM WAV of `samples` (in [-1, 1], clamped) at `rate` samples a second.
std::string Wav16(const std::vector<double>& samples, uint32_t rate);
