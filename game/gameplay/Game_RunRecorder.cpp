#include "gameplay/Game_RunRecorder.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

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
#include "replay/ReplayBatch.h"
#include "replay/ReplayEntity.h"
#include "replay/ReplayManager.h"
#include "scene/Scene.h"
#include "scene/Time.h"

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


/// Rows a batch reserves: a minute of physics steps, so that the row index never grows during a
/// level of the usual length.
std::size_t ExpectedSteps() { return static_cast<std::size_t>(60.0f / Time::fixedDeltaTime()); }

/// The placements of the scene's moving parts and the colours of its bodies and markers, each
/// object once, in one batch each.
class Placements {
public:
    Placements(Replay::ReplayBatch& batch, Replay::ReplayColorBatch& colors) : _batch(batch), _colors(colors) {}
    void Add(Transform& t, Replay::ReplayBatch::Space space) {
        if (_added.insert(&t).second) _batch.Add(t, t, space);
    }
    /// The colours of `go`'s skinned mesh, else of its renderer (none: nothing to record).
    void AddColors(SceneObject& go) {
        Renderer* r = go.GetComponent<SkinnedMeshRenderer>();
        if (!r) r = go.GetComponent<Renderer>();
        if (r && _colored.insert(r).second) _colors.Add(*r);
    }

private:
    Replay::ReplayBatch& _batch;
    Replay::ReplayColorBatch& _colors;
    std::unordered_set<const Transform*> _added;
    std::unordered_set<const Renderer*> _colored;
};

/// A character (enemy or boss): its root in world space, every bone below it in local space (the
/// animator and the ragdoll move them), and the colours of each skinned mesh.
void AttachCharacter(SceneObject& root, Placements& placements) {
    placements.Add(root.transform(), Replay::ReplayBatch::Space::World);
    for (Transform* t : root.GetComponentsInChildren<Transform>(true)) {
        SceneObject& go = t->gameObject();
        if (&go == &root) continue;
        if (go.GetComponent<SkinnedMeshRenderer>())
            placements.AddColors(go);
        else if (!go.GetComponent<Renderer>())
            placements.Add(*t, Replay::ReplayBatch::Space::Local);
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

Replay::ReplayBatch* Game_RunRecorder::FistBatch() const { return _fistBatch.TryGet(); }
Replay::ReplayBatch* Game_RunRecorder::SceneBatch() const { return _sceneBatch.TryGet(); }

void Game_RunRecorder::Update() {
    if (_phase == Phase::Waiting && _updated) {
        // While the menu waits for the tap: twice the memory of a 30 s level at 200 fists (some
        // 4 MB: most objects store nothing in most steps), one block a frame from the scene's
        // second frame on, so that the run does not pay for fresh memory as it records (a page
        // fault per 4 KB) and the scene's first frame does not wait for it; later levels find
        // the blocks of the last one.
        _prepared = std::min(kPrepareBytes, _prepared + Replay::ReplayBatch::kBlockBytes);
        Replay::ReplayBatch::PrepareSpareBlocks(_prepared);
    }
    _updated = true;
    if (_phase == Phase::Waiting && GameControll::GameRun()) Begin();
    if (_restorePending) {
        // After this frame's physics steps: the final pose of playback has been shown by now.
        _restorePending = false;
        RestoreScene();
        std::function<void()> ended = std::move(_ended);
        _ended = nullptr;
        if (ended) ended();
    }
}

void Game_RunRecorder::FixedUpdate() {
    if (_phase != Phase::Recording) return;
    if (_resultSeen) {
        Stop();
        return;
    }
    FollowFists();
    // The step that first sees the run over still samples: the result as it looked, with the
    // fists it destroyed gone. The next step stops.
    if (!GameControll::GameRun()) _resultSeen = true;
}

void Game_RunRecorder::Begin() {
    _phase = Phase::Recording;
    AttachEntities();
    auto* batch = gameObject().AddComponent<Replay::ReplayBatch>();
    _fistBatch = Ref<Replay::ReplayBatch>(batch);
    // The fists move with the swarm: sampled relative to it, each costs only its own two levels.
    if (Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet()) batch->SetOrigin(&swarm->transform());
    batch->Reserve(ExpectedSteps());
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
    using Space = Replay::ReplayBatch::Space;
    auto* batch = gameObject().AddComponent<Replay::ReplayBatch>();
    _sceneBatch = Ref<Replay::ReplayBatch>(batch);
    batch->Reserve(ExpectedSteps());
    Placements placements(*batch, *gameObject().AddComponent<Replay::ReplayColorBatch>());
    for (SceneObject* root : SceneRegistry::ActiveScene().GetRootGameObjects()) {
        for (Game_Move* m : root->GetComponentsInChildren<Game_Move>(true))
            placements.Add(m->transform(), Space::World);
        for (FollowCamera* f : root->GetComponentsInChildren<FollowCamera>(true))
            placements.Add(f->transform(), Space::World);
        for (Camera* c : root->GetComponentsInChildren<Camera>(true))
            placements.Add(c->transform(), c->transform().parent() ? Space::Local : Space::World);
        for (Game_Hurt* e : root->GetComponentsInChildren<Game_Hurt>(true)) AttachCharacter(e->gameObject(), placements);
        for (Game_HurtBoss* b : root->GetComponentsInChildren<Game_HurtBoss>(true))
            AttachCharacter(b->gameObject(), placements);
        for (Game_Level* marker : root->GetComponentsInChildren<Game_Level>(true))
            placements.AddColors(marker->gameObject());
    }
}

void Game_RunRecorder::FollowFists() {
    Replay::ReplayBatch* batch = _fistBatch.TryGet();
    Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
    if (!batch) return;
    if (!swarm) {
        for (FistTrack& f : _fists) {
            if (f.left) continue;
            f.left = true;
            batch->Leave(f.member);
        }
        _fistsInSwarm = 0;
        return;
    }
    const auto& table = swarm->_disFist;
    // Fist ids only grow: the fists not seen yet are those above the last id seen.
    for (auto it = table.upper_bound(_lastFistId); it != table.end(); ++it) {
        _lastFistId = it->first;
        FistTrack track;
        track.fistId = it->first;
        if (Game_fist* fist = it->second.TryGet())
            if (Game_FistStandIn* s = Game_FistStandIn::For(*fist)) {
                _standIns.emplace_back(s);
                track.member = batch->Add(*s->source, s->transform(), Replay::ReplayBatch::Space::World,
                                          Replay::ReplayBatch::Shown::WhileAlive);
            }
        _fists.push_back(track);
        ++_fistsInSwarm;
    }
    // A fist never comes back: with as many fists in the table as tracks not let go, the table
    // holds exactly those. Otherwise one walk through both (each in id order) finds who left.
    if (int(table.size()) == _fistsInSwarm) return;
    auto at = table.begin();
    for (FistTrack& f : _fists) {
        if (f.left) continue;
        while (at != table.end() && at->first < f.fistId) ++at;
        if (at != table.end() && at->first == f.fistId) continue;
        f.left = true;
        --_fistsInSwarm;
        batch->Leave(f.member);
    }
}

bool Game_RunRecorder::Play(std::function<void()> ended) {
    if (_phase != Phase::Recorded || _watching || _restorePending) return false;
    _watching = true;
    _ended = std::move(ended);
    KeepScene();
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
    _restorePending = true;
}

void Game_RunRecorder::KeepScene() {
    _kept.clear();
    auto keep = [this](Transform& t) {
        _kept.push_back({Ref<Transform>(&t), t.localPosition(), t.localScale(), t.localRotation(),
                         t.gameObject().activeSelf()});
    };
    if (Replay::ReplayBatch* batch = _sceneBatch.TryGet())
        for (int i = 0; i < batch->MemberCount(); ++i)
            if (Transform* t = batch->Target(i)) keep(*t);
    // The fists still in the swarm ride along with the replayed mover: hidden while their
    // stand-ins play.
    _hiddenLooks.clear();
    if (Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet())
        for (const auto& [id, ref] : swarm->_disFist)
            if (Game_fist* fist = ref.TryGet())
                if (SceneObject* go = fist->Target.TryGet())
                    for (Renderer* r : go->GetComponentsInChildren<Renderer>(true))
                        if (r->enabled()) {
                            r->SetEnabled(false);
                            _hiddenLooks.emplace_back(r);
                        }
}

void Game_RunRecorder::RestoreScene() {
    for (const Kept& k : _kept) {
        Transform* t = k.transform.TryGet();
        if (!t) continue;
        t->SetLocalPosition(k.position);
        t->SetLocalRotation(k.rotation);
        t->SetLocalScale(k.scale);
        if (t->gameObject().activeSelf() != k.active) t->gameObject().SetActive(k.active);
    }
    _kept.clear();
    for (const Ref<Game_FistStandIn>& ref : _standIns)
        if (Game_FistStandIn* s = ref.TryGet(); s && s->gameObject().activeSelf()) s->gameObject().SetActive(false);
    for (const Ref<Behaviour>& ref : _hiddenLooks)
        if (Behaviour* r = ref.TryGet()) r->SetEnabled(true);
    _hiddenLooks.clear();
}
