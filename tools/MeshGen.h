#pragma once
// The game's generated meshes (the fist), as data files the engine's mesh reader loads.
#include <string>
#include <vector>

/// One file to write under the content folder.
struct GeneratedFile {
    std::string path;   ///< relative to the content folder, e.g. "Prefabs/Meshes/Fist.json"
    std::string bytes;  ///< the file's whole text
};

/// Builds every generated mesh and checks that each reads back through the engine's mesh reader;
/// throws std::runtime_error when one does not.
std::vector<GeneratedFile> GenerateMeshes();
