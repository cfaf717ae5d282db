/*
 * Builds a switched-off root object that looks like one fist and remembers which fist it copies.
 * For finds the fist's model, copies its world placement, mesh and materials, and fills the
 * references that tie the copy to its source.
 */
#include "gameplay/Game_FistStandIn.h"

#include <string>

#include "gameplay/Game_fist.h"
#include "render/Renderer.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;

Game_FistStandIn* Game_FistStandIn::For(Game_fist& fistComponent) {
    SceneObject* fistObject = fistComponent.Target.TryGet();
    if (!fistObject) return nullptr;
    auto* model = fistObject->GetComponentInChildren<MeshRenderer>(true);
    Transform& from = model ? model->transform() : fistObject->transform();
    SceneObject* go = SceneObject::Create("FistStandIn " + std::to_string(fistComponent.id()));
    // Switched off before the renderer is added, so the copy does not show beside the real fist.
    go->SetActive(false);
    go->transform().SetPosition(from.position());
    go->transform().SetRotation(from.rotation());
    // The new object has no parent, so the model's world scale can serve as its local scale.
    go->transform().SetLocalScale(from.lossyScale());
    MeshRenderer* look = go->AddComponent<MeshRenderer>();
    if (model) {
        look->SetMesh(model->mesh());
        look->SetSharedMaterials(model->sharedMaterials());
    }
    auto* standIn = go->AddComponent<Game_FistStandIn>();
    standIn->source = Ref<Transform>(&from);
    standIn->fist = Ref<SceneObject>(fistObject);
    standIn->fistId = fistComponent.id();
    standIn->look = Ref<MeshRenderer>(look);
    return standIn;
}
