#include "gameplay/Game_RunRecorder.h"

#include <cmath>
#include <typeinfo>

#include "base/StaticReset.h"
#include "base/Trace.h"
#include "gameplay/FollowCamera.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_FistStandIn.h"
#include "gameplay/Game_Hurt.h"
#include "gameplay/Game_HurtBoss.h"
#include "gameplay/Game_Level.h"
#include "gameplay/Game_Move.h"
#include "gameplay/Game_fist.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "replay/ReplayEntity.h"
#include "replay/ReplayManager.h"
#include "scene/Scene.h"

using namespace platform;
using Replay::ReplayManager;

namespace {

Ref<Game_RunRecorder> g_current;
// A fresh application hands out slots again: the old handle must not name a new object.
ResetHook g_reset([] { g_current = nullptr; });

void TraceReplay(const char* action, float length) {
    if (!Trace::IsOpen()) return;
    nlohmann::ordered_json f;
    f["action"] = action;
    // Microseconds, as the trace writes its times: no float digits beyond what was measured.
    f["length"] = std::round(double(length) * 1e6) / 1e6;
    Trace::Write("replay", f);
}

/// Adds an entity of exactly class E to `go` unless it has one (a colour entity and a placement
/// entity may share an object).
template <class E>
void Ensure(SceneObject& go) {
    for (Component* c : go.Components())
        if (!c->IsDestroyed() && typeid(*c) == typeid(E)) return;
    go.AddComponent<E>();
}

/// A character (enemy or boss): its root in world space, every bone below it in local space (the
/// animator and the ragdoll move them), and the colours of each skinned mesh.
void AttachCharacter(SceneObject& root) {
    Ensure<Replay::ReplayEntity>(root);
    for (Transform* t : root.GetComponentsInChildren<Transform>(true)) {
        SceneObject& go = t->gameObject();
        if (&go == &root) continue;
        if (go.GetComponent<SkinnedMeshRenderer>())
            Ensure<Replay::ReplayColorEntity>(go);
        else if (!go.GetComponent<Renderer>())
            Ensure<Replay::ReplayLocalEntity>(go);
    }
}

}  // namespace

Game_RunRecorder* Game_RunRecorder::Current() { return g_current.TryGet(); }

void Game_RunRecorder::Awake() { g_current = Ref<Game_RunRecorder>(this); }

void Game_RunRecorder::OnDestroy() {
    if (g_current.TryGet() == this) g_current = nullptr;
}

float Game_RunRecorder::Length() const {
    return _phase == Phase::Recorded && ReplayManager::Exists() ? ReplayManager::Ins().Length() : 0.0f;
}

float Game_RunRecorder::PlayTime() const {
    return ReplayManager::Exists() ? ReplayManager::Ins().PlayTime() : 0.0f;
}

void Game_RunRecorder::Update() {
    if (_phase == Phase::Waiting && GameControll::GameRun()) Begin();
}

void Game_RunRecorder::FixedUpdate() {
    if (_phase != Phase::Recording) return;
    if (_resultSeen) {
        Stop();
        return;
    }
    FollowFists();
    // The step that first sees the run over still samples: the result as it looked, with the
    // fists it destroyed switched off. The next step stops.
    if (!GameControll::GameRun()) _resultSeen = true;
}

void Game_RunRecorder::Begin() {
    _phase = Phase::Recording;
    AttachEntities();
    FollowFists();
    ReplayManager::Ins().StartReplay();
    TraceReplay("record", 0);
}

void Game_RunRecorder::Stop() {
    ReplayManager& m = ReplayManager::Ins();
    m.StopReplay();
    _phase = Phase::Recorded;
    TraceReplay("stop", m.Length());
}

void Game_RunRecorder::AttachEntities() {
    for (SceneObject* root : SceneRegistry::ActiveScene().GetRootGameObjects()) {
        for (Game_Move* m : root->GetComponentsInChildren<Game_Move>(true))
            Ensure<Replay::ReplayEntity>(m->gameObject());
        for (FollowCamera* f : root->GetComponentsInChildren<FollowCamera>(true))
            Ensure<Replay::ReplayEntity>(f->gameObject());
        for (Camera* c : root->GetComponentsInChildren<Camera>(true)) {
            SceneObject& go = c->gameObject();
            if (go.transform().parent())
                Ensure<Replay::ReplayLocalEntity>(go);
            else
                Ensure<Replay::ReplayEntity>(go);
        }
        for (Game_Hurt* e : root->GetComponentsInChildren<Game_Hurt>(true)) AttachCharacter(e->gameObject());
        for (Game_HurtBoss* b : root->GetComponentsInChildren<Game_HurtBoss>(true))
            AttachCharacter(b->gameObject());
        for (Game_Level* marker : root->GetComponentsInChildren<Game_Level>(true))
            Ensure<Replay::ReplayColorEntity>(marker->gameObject());
    }
}

void Game_RunRecorder::FollowFists() {
    Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
    if (swarm) {
        // Fist ids only grow, so the fists not seen yet are those above the last id seen.
        for (auto it = swarm->_disFist.upper_bound(_lastFistId); it != swarm->_disFist.end(); ++it) {
            _lastFistId = it->first;
            if (Game_fist* fist = it->second.TryGet())
                if (Game_FistStandIn* s = Game_FistStandIn::For(*fist)) _standIns.emplace_back(s);
        }
    }
    // The stand-ins are in id order, as the table is: one walk through both finds each fist. A
    // fist never comes back, so a stand-in once switched off is left alone.
    auto fist = swarm ? swarm->_disFist.begin() : decltype(swarm->_disFist.begin()){};
    for (const Ref<Game_FistStandIn>& ref : _standIns) {
        Game_FistStandIn* s = ref.TryGet();
        if (!s || !s->gameObject().activeSelf()) continue;
        while (swarm && fist != swarm->_disFist.end() && fist->first < s->fistId) ++fist;
        s->Follow(swarm && fist != swarm->_disFist.end() && fist->first == s->fistId);
    }
}

bool Game_RunRecorder::Play(std::function<void()> ended) {
    if (_phase != Phase::Recorded || _watching) return false;
    _watching = true;
    _ended = std::move(ended);
    ReplayManager& m = ReplayManager::Ins();
    TraceReplay("play", m.Length());
    Ref<Game_RunRecorder> self(this);
    m.PlayReplay([self] {
        if (Game_RunRecorder* r = self.TryGet()) r->Ended();
    });
    return true;
}

void Game_RunRecorder::Scrub(float seconds) {
    if (!_watching) return;
    ReplayManager& m = ReplayManager::Ins();
    m.isPlaying = false;
    m.SetPlayTime(seconds);
    m.SetCursor(m.PlayTime());
}

void Game_RunRecorder::Resume(float seconds) {
    if (!_watching) return;
    ReplayManager& m = ReplayManager::Ins();
    m.SetPlayTime(seconds);
    m.isPlaying = true;
}

void Game_RunRecorder::End() {
    if (!_watching) return;
    ReplayManager& m = ReplayManager::Ins();
    m.isPlaying = false;
    m.SetCursor(m.Length());
    Ended();
}

void Game_RunRecorder::Ended() {
    if (!_watching) return;
    _watching = false;
    TraceReplay("end", Length());
    std::function<void()> ended = std::move(_ended);
    _ended = nullptr;
    if (ended) ended();
}
