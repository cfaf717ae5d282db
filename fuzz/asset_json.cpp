// Mesh, material, animation clip and animator controller files: any bytes as each kind's file.
#include "FuzzComponents.h"
#include "FuzzSupport.h"
#include "animation/AnimationClip.h"
#include "animation/AnimatorController.h"
#include "render/Material.h"
#include "render/Mesh.h"

// Stores the input as one content file and loads it as four asset kinds in turn, after resetting
// the application; a mesh that loads must also keep its index rules, or the process aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::FreshApplication();
    fuzzsupport::RegisterFuzzComponents();
    fuzzsupport::WriteContent("Assets/Input.json", fuzzsupport::Text(data, size));
    if (auto* mesh = platform::Resources::Load<platform::Mesh>("Assets/Input")) {
        // Six indices pass and seven abort; a mesh without triangles passes this and the loop.
        fuzzsupport::Require(mesh->triangles().size() % 3 == 0, "a mesh holds whole triangles");
        for (int index : mesh->triangles())
            fuzzsupport::Require(index >= 0 && std::size_t(index) < mesh->vertices().size(),
                                 "every triangle corner names a vertex");
    }
    platform::Resources::Load<platform::Material>("Assets/Input");
    // The length is dropped; the call only runs length() on a clip made from the input.
    if (auto* clip = platform::Resources::Load<platform::AnimationClip>("Assets/Input")) (void)clip->length();
    platform::Resources::Load<platform::AnimatorController>("Assets/Input");
    return 0;
}
