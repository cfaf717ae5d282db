#include "gameplay/Game_FistStandIn.h"

#include <string>

#include "gameplay/Game_fist.h"
#include "render/Renderer.h"
#include "replay/ReplayManager.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"

using namespace platform;

Game_FistStandIn* Game_FistStandIn::For(Game_fist& fistComponent) {
    SceneObject* fistObject = fistComponent.Target.TryGet();
    if (!fistObject) return nullptr;
    auto* model = fistObject->GetComponentInChildren<MeshRenderer>(true);
    SceneObject* go = SceneObject::Create("FistStandIn " + std::to_string(fistComponent.id()));
    MeshRenderer* look = go->AddComponent<MeshRenderer>();
    if (model) {
        look->SetMesh(model->mesh());
        look->SetSharedMaterials(model->sharedMaterials());
    }
    look->SetEnabled(false);
    auto* standIn = go->AddComponent<Game_FistStandIn>();
    standIn->source = Ref<Transform>(model ? &model->transform() : &fistObject->transform());
    standIn->fist = Ref<SceneObject>(fistObject);
    standIn->fistId = fistComponent.id();
    standIn->look = Ref<MeshRenderer>(look);
    standIn->Follow(true);
    return standIn;
}

void Game_FistStandIn::Follow(bool inSwarm) {
    Transform* from = source.TryGet();
    if (!inSwarm || !fist || !from) {
        if (gameObject().activeSelf()) gameObject().SetActive(false);
        return;
    }
    Transform& self = transform();
    self.SetPosition(from->position());
    self.SetRotation(from->rotation());
    self.SetLocalScale(from->lossyScale());
}

void Game_FistStandIn::Start() {
    ReplayEntity::Start();
    Replay::ReplayManager& m = Replay::ReplayManager::Ins();
    if (!m.isRecording || !data) return;
    data->display.Add(false, 0.0f);
    data->display.Add(false, m.GetCurrentTime());
}

void Game_FistStandIn::OnReplayStart() {
    if (MeshRenderer* r = look.TryGet()) r->SetEnabled(true);
    ReplayEntity::OnReplayStart();
}
