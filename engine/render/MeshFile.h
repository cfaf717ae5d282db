#pragma once
// Mesh data files read straight into the mesh, without building the generic JSON tree first: the
// vertex lists of a character mesh are thousands of small arrays, and the tree of them costs
// several times what reading the numbers does.
//
// Only the plain data form of Mesh.h is read here, with values the mesh takes as they are: the
// members "kind" ("Mesh"), "vertices", "triangles", "normals", "uv", "bindposes", "boneNames" and
// "boneWeights", each once; numbers within the float range (integers written as such within
// +-2^24, so every reading of them agrees); whole-number indices; bone names of plain ASCII. The
// mesh is built with the same calls, in the same order, as Mesh::FromJson. Anything else (a
// primitive copy, another member, a value of another kind, a file that is no mesh, any error)
// gives nullptr, and the caller reads the file through the JSON tree and Mesh::FromJson, whose
// result and error messages are the ones that count.
#include <memory>
#include <string_view>

#include "render/Mesh.h"

namespace platform {

/// The mesh of a data file in the plain form above, or nullptr when the file is not one.
std::unique_ptr<Mesh> ReadPlainMeshFile(std::string_view text);

}  // namespace platform
