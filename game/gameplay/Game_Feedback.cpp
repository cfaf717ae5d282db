/*
 * Turns run events into sounds, vibration and short visual effects, with the shared data in one
 * State behind S(). The event methods play their sound before they look for a camera, swarm or
 * resource, so a missing one costs only the visual part. An enemy's flash is a FlashState held
 * both by the list in State and by the callbacks given to RenderOverlay, which apply and undo it.
 * Won and Failed stop the music and set ended; Update then leaves the music alone until a
 * different swarm shows that a new level has begun.
 */
#include "gameplay/Game_Feedback.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/AudioMa.h"
#include "base/StaticReset.h"
#include "core/SceneObjectExtens.h"
#include "device/Haptics.h"
#include "effects/CameraShake.h"
#include "effects/RenderOverlay.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_FloatText.h"
#include "gameplay/Game_FractionalBoard.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "resources/ResourcesMa.h"
#include "scene/Time.h"
#include "sound/AudioClip.h"

using namespace platform;

namespace {

constexpr const char* kGainTextPath = "Prefabs/Effects/FX_GainText";
constexpr const char* kConfettiPath = "Prefabs/Effects/FX_Confetti";
constexpr float kFlashSeconds = 0.16f;
constexpr float kPushDistance = 0.18f;  // world units at the start of the push
constexpr Color kGainColour{0.36f, 0.95f, 0.45f, 1};
constexpr Color kLossColour{1.0f, 0.36f, 0.32f, 1};

/// One enemy's flash and push, drawn while it lasts; a new hit restarts it.
struct FlashState {
    Ref<Transform> enemy;
    Ref<Material> material;
    Vector3 push{};
    float start = 0;
    // True between ApplyFlash and UndoFlash, while the saved values below wait to be put back.
    bool applied = false;
    Vector3 savedPosition{};
    Color savedColour{}, savedShadow{};
};

struct State {
    std::vector<std::shared_ptr<FlashState>> flashes;
    // Far in the past, so the first hit pulses at once.
    float lastPulse = -1e9f;
    bool ended = false;
    Ref<Game_FistCreate> swarm;
    // The track last asked for, so Update does not start it again each frame; empty after a win or
    // a loss.
    std::string music;
};

State& S() {
    static State s;
    static ResetHook reset([] { S() = State{}; });
    return s;
}

constexpr const char* kAudioFolder = "Audio/";

/// By resource path: the clip is loaded once by the resources and kept there, and the manager's
/// cache stays the hub's six clips.
void Play(const std::string& clip) { AudioMa::PlayAudio(kAudioFolder + clip, false, 0); }

void Pulse(int ms, float strength) {
    if (GameControll::IsShock()) Haptics::Vibrate(ms, strength);
}

/// The material the enemy's body draws with (its own copy, as the enemy greys it), or nullptr.
Material* BodyMaterial(Transform& enemy) {
    // The body is taken from the child at index 1; an enemy without it, or without a renderer
    // there, is pushed but does not change colour.
    Transform* child = enemy.GetChild(1);
    Renderer* r = child ? child->gameObject().GetComponent<Renderer>() : nullptr;
    return r ? r->material() : nullptr;
}

bool ApplyFlash(FlashState& f) {
    Transform* t = f.enemy.TryGet();
    const float u = (Time::time() - f.start) / kFlashSeconds;
    if (!t || u >= 1 || u < 0) {
        // Drops the list entry, so the next hit makes a new flash instead of restarting an ended
        // one.
        std::erase_if(S().flashes, [&f](const std::shared_ptr<FlashState>& p) { return p.get() == &f; });
        return false;
    }
    // Fades fast at first: halfway, at 0.08 s, k is 0.25, so a push of 0.18 has shrunk to 0.045
    // and the colour is 20% of the way to white.
    const float k = (1 - u) * (1 - u);
    f.savedPosition = t->localPosition();
    t->SetPosition(t->position() + f.push * k);
    if (Material* m = f.material.TryGet()) {
        f.savedColour = m->color();
        f.savedShadow = m->GetColor("_SColor");
        m->SetColor(Color::Lerp(f.savedColour, Color::white(), 0.8f * k));
        m->SetColor("_SColor", Color::Lerp(f.savedShadow, Color::white(), 0.7f * k));
    }
    f.applied = true;
    return true;
}

void UndoFlash(FlashState& f) {
    // Without this test, a flash that was not applied would write an old position and colours over
    // the enemy's present ones.
    if (!f.applied) return;
    f.applied = false;
    if (Transform* t = f.enemy.TryGet()) t->SetLocalPosition(f.savedPosition);
    if (Material* m = f.material.TryGet()) {
        m->SetColor(f.savedColour);
        m->SetColor("_SColor", f.savedShadow);
    }
}

}  // namespace

std::string Game_Feedback::MarkerSound(int number) {
    // Numbers out of range share the end clips: 0 gives the first, 12 the eighth.
    return "SFX_Marker" + std::to_string(std::clamp(number, 1, kMarkerSounds));
}

void Game_Feedback::Preload() {
    std::vector<std::string> clips{Sound_GatePlus,  Sound_GateMinus, Sound_Hit,
                                   Sound_EnemyFall, Sound_BossHit,   Sound_Win,
                                   Sound_Fail,      Music_Menu,      Music_Run};
    for (int m = 1; m <= kMarkerSounds; ++m) clips.push_back(MarkerSound(m));
    // Loaded now, so the first hit of a run does not wait for a file.
    for (const std::string& c : clips) ResourcesMa::Load<AudioClip>(kAudioFolder + c);
    AudioMa::SetVoiceLimit(Sound_Hit, kHitVoices);
    AudioMa::SetVoiceLimit(Sound_EnemyFall, 2);
    AudioMa::SetVoiceLimit(Sound_GatePlus, 2);
    AudioMa::SetVoiceLimit(Sound_GateMinus, 2);
    for (int m = 1; m <= kMarkerSounds; ++m) AudioMa::SetVoiceLimit(MarkerSound(m), 2);
}

void Game_Feedback::GateUsed(const Game_FractionalBoard& gate) {
    Play(gate.AddNumber >= 0 ? Sound_GatePlus : Sound_GateMinus);
    const std::string label = Game_FractionalBoard::Label(gate.AddNumber);
    Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
    // The gate's sound has already played; only the floating number needs a label and a live
    // swarm.
    if (label.empty() || !swarm) return;
    SceneObject* go = ResourcesMa::Load<SceneObject>(kGainTextPath, true);
    if (!go) return;  // the resource manager said what is missing
    Game_FloatText* text = go->GetComponent<Game_FloatText>();
    if (!text) return;
    // On the swarm's side towards the middle of the track (x = 0), so it stays on screen.
    const Vector3 at = swarm->transform().position();
    // Only the sign is chosen here: with the swarm at x = 2 an offset of 0.5 becomes -0.5, and at
    // x = -2 it stays 0.5.
    text->offset.x = at.x > 0 ? -std::abs(text->offset.x) : std::abs(text->offset.x);
    text->Show(label, gate.AddNumber >= 0 ? kGainColour : kLossColour, at);
}

void Game_Feedback::EnemyHit(Transform& enemy, Vector3 fist, bool knockedOut) {
    Play(Sound_Hit);
    State& s = S();
    const float now = Time::time();
    // The gap counts from the last pulse, not the last hit, so a steady stream of hits cannot hold
    // pulses off: hits at 0, 0.05 and 0.12 s pulse at 0 and 0.12.
    if (now - s.lastPulse >= kPulseGap) {
        s.lastPulse = now;
        Pulse(kHitPulseMs, kHitPulseStrength);
    }
    Vector3 away = enemy.position() - fist;
    away.y = 0;
    // A fist straight above or below the enemy leaves no horizontal direction, so the push goes
    // along +z.
    away = away.sqrMagnitude() > 0 ? away.normalized() : Vector3{0, 0, 1};
    // A knocked-out enemy flashes without a push.
    Flash(enemy, knockedOut ? Vector3{} : away * kPushDistance);
    if (knockedOut) {
        Play(Sound_EnemyFall);
        Shake(0.07f, 0.3f);
    }
}

void Game_Feedback::BossHit() {
    Play(Sound_BossHit);
    Shake(0.12f, 0.35f);
}

void Game_Feedback::MarkerPassed(int number) { Play(MarkerSound(number)); }

void Game_Feedback::Won() {
    State& s = S();
    s.ended = true;
    AudioMa::StopBGM();
    // Forgotten so that the next level starts its music even when it is the same track.
    s.music.clear();
    Play(Sound_Win);
    Pulse(kWinPulseMs, kWinPulseStrength);
    Camera* cam = Camera::main();
    if (!cam) return;
    SceneObject* go = ResourcesMa::Load<SceneObject>(kConfettiPath, true);
    if (!go) return;
    // In front of the camera and a little above the middle of the view, so the pieces fall across it.
    const Transform& c = cam->transform();
    go->transform().SetPosition(c.position() + c.forward() * 5.0f + c.up() * 0.8f);
}

void Game_Feedback::Failed() {
    State& s = S();
    s.ended = true;
    AudioMa::StopBGM();
    s.music.clear();
    Play(Sound_Fail);
    Shake(0.22f, 0.45f);
}

void Game_Feedback::Update() {
    State& s = S();
    Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet();
    if (!swarm) return;                            // no track yet (start-up)
    if (s.swarm != Ref<Game_FistCreate>(swarm)) {  // a new level
        s.swarm = Ref<Game_FistCreate>(swarm);
        s.ended = false;
    }
    if (s.ended) return;
    const std::string& want = GameControll::GameRun() ? Music_Run : Music_Menu;
    if (want == s.music) return;
    s.music = want;
    AudioMa::PlayBGM(kAudioFolder + want);
}

void Game_Feedback::Shake(float amplitude, float seconds) {
    Camera* cam = Camera::main();
    if (!cam) return;
    SceneObjectExtens::GetOrAdd<CameraShake>(cam->gameObject())->Shake(amplitude, seconds);
}

void Game_Feedback::Flash(Transform& enemy, Vector3 push) {
    State& s = S();
    // One flash per enemy: a second overlay could save the already whitened colour and pushed
    // position as the originals and put those back.
    for (const std::shared_ptr<FlashState>& f : s.flashes)
        if (f->enemy == Ref<Transform>(&enemy)) {
            f->start = Time::time();
            f->push = push;
            return;
        }
    auto f = std::make_shared<FlashState>();
    f->enemy = Ref<Transform>(&enemy);
    f->material = Ref<Material>(BodyMaterial(enemy));
    f->push = push;
    f->start = Time::time();
    s.flashes.push_back(f);
    // Both callbacks hold the shared pointer, so the flash outlives its entry in the list.
    RenderOverlay::Add([f] { return ApplyFlash(*f); }, [f] { UndoFlash(*f); });
}

void Game_Feedback::ResetStatics() { S() = State{}; }
