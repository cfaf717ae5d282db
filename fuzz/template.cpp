// Object templates and scene files: any bytes as a template file and as a scene file. A template
// that builds is cloned and brought to life; a scene's objects come to life in a loaded scene.
#include "assets/Template.h"
#include "FuzzComponents.h"
#include "FuzzSupport.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::FreshApplication();
    fuzzsupport::RegisterFuzzComponents();
    const std::string_view text = fuzzsupport::Text(data, size);
    fuzzsupport::WriteContent("Prefabs/Input.json", text);
    if (auto* proto = platform::Resources::Load<platform::SceneObject>("Prefabs/Input")) {
        platform::Instantiate(*proto);
        platform::Engine::Frame(1.0 / 60.0);
    }
    fuzzsupport::WriteContent("Scenes/Input.json", text);
    platform::SceneRegistry::RegisterFile("Input", "Scenes/Input");
    if (platform::SceneRegistry::LoadSceneNow("Input")) platform::Engine::Frame(1.0 / 60.0);
    return 0;
}
