/*
 * Makes the animation and render component classes known to the engine by type and hooks four
 * kinds of ".json" asset into Resources. All four loaders claim the same extension, so each
 * decides from the file's content whether it is the one to build an asset. Only the mesh loader
 * has a shortcut that reads the text before a JSON tree is made.
 */
#include "render/RenderComponents.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "animation/AnimationClip.h"
#include "animation/Animator.h"
#include "animation/AnimatorController.h"
#include "assets/JsonLimits.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/MeshFile.h"
#include "render/Renderer.h"
#include "render/TextMesh.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

/// A loader of ".json" files whose "kind" is `kind`; files of another kind give nothing, so the
/// other ".json" loaders may have them. `direct`, when given, reads the text first and gives
/// nullptr for anything it leaves to the JSON tree and `build`.
template <class T, class Build>
void RegisterJsonKind(const char* loaderName, const std::string& kind, Build build,
                      std::unique_ptr<T> (*direct)(std::string_view) = nullptr) {
    Resources::RegisterLoader(loaderName, {".json"}, RefTypeFor<T>(),
                              [kind, build, direct](const std::string& file, const std::string&) {
                                  std::vector<std::unique_ptr<Object>> out;
                                  std::ifstream in(file, std::ios::binary);
                                  // An unreadable file throws, while a file of another kind
                                  // returns the empty list, so a caller can tell the two apart.
                                  if (!in) throw std::runtime_error("cannot read " + file);
                                  std::ostringstream text;
                                  text << in.rdbuf();
                                  const std::string body = text.str();
                                  // A non-null result skips both the parse and the kind check
                                  // below, so `direct` itself has to turn down files of another
                                  // kind. Without a `direct` this is null and control falls
                                  // through to the parser.
                                  if (auto asset = direct ? direct(body) : nullptr) {
                                      out.push_back(std::move(asset));
                                      return out;
                                  }
                                  const nlohmann::json j = ParseJsonLimited(body);
                                  // The order matters: a root that is an array or a number has no
                                  // members, and operator[] on a const json needs the key to be
                                  // present.
                                  if (!j.is_object() || !j.contains("kind") || j["kind"] != kind) return out;
                                  out.push_back(build(j));
                                  return out;
                              });
}

}  // namespace

void RegisterRenderComponents() {
    static bool done = false;
    if (done) return;
    // Set before the registrations run, so a call that ends in an exception is not repeated by a
    // later one.
    done = true;
    RegisterComponent<Animator>();
    RegisterComponent<Camera>();
    RegisterComponent<Light>();
    RegisterComponent<MeshRenderer>();
    RegisterComponent<SkinnedMeshRenderer>();
    RegisterComponent<TextMesh>();
    RegisterJsonKind<AnimationClip>("animation clip", "AnimationClip",
                                    [](const nlohmann::json& j) { return AnimationClip::FromJson(j); });
    RegisterJsonKind<AnimatorController>(
        "animator controller", "AnimatorController",
        [](const nlohmann::json& j) { return AnimatorController::FromJson(j); });
    RegisterJsonKind<Material>("material", "Material",
                               [](const nlohmann::json& j) { return Material::FromJson(j); });
    // The only kind with a `direct` reader; whatever ReadPlainMeshFile leaves takes the JSON route
    // like the other kinds.
    RegisterJsonKind<Mesh>(
        "mesh", "Mesh", [](const nlohmann::json& j) { return Mesh::FromJson(j); }, &ReadPlainMeshFile);
}

}  // namespace platform
