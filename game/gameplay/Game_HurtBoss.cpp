/*
 * Runs the finale from a single trigger contact. Start prepares the tier table, material and
 * animator; OnTriggerEnter turns the swarm's fist count into a marker, starts the camera tweens,
 * speeds up the mover and drains the swarm over the same duration as the boss's slide. The slide's
 * completion callback then calls Arrived, which ends the run and opens the win screen. isMove
 * stays set after the first fist, so the sequence cannot start twice.
 */
#include "gameplay/Game_HurtBoss.h"

#include <string>

#include "gameplay/GameControll.h"
#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_Hurt.h"
#include "gameplay/Game_Move.h"
#include "gameplay/GameplaySlots.h"
#include "physics/Collider.h"
#include "render/Camera.h"
#include "screens/UI_Win.h"
#include "tween/Tween.h"

using namespace platform;

namespace {
constexpr const char* kWho = "Game_HurtBoss";
constexpr float kCameraSeconds = 0.5f;
constexpr float kSpeedUp = 4;
}  // namespace

void Game_HurtBoss::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("CamerBoosPos", CamerBoosPos);
    v("CamerBoosRoe", CamerBoosRoe);
}

void Game_HurtBoss::Start() {
    // Rows must stay in ascending MaxFist order because LevelFor takes the first match. The bound
    // is exclusive: 9 fists give marker 1, 10 give marker 2, and 40 up to 9999 give marker 8.
    lsLeMgr = {{10, 1}, {15, 2}, {20, 3}, {25, 4}, {30, 5}, {35, 6}, {40, 7}, {10000, 8}};
    _material = platform::Ref(SecondChildMaterial(transform(), std::string(kWho) + " on " + name()));
    Animator* a = GetComponent<Animator>();
    if (!a) a = GetComponentInChildren<Animator>();
    _anim = platform::Ref(a);
    if (!a) GameplaySlots::Missing(std::string(kWho) + " on " + name(), "the animator");
}

int Game_HurtBoss::LevelFor(int fistCount) const {
    for (const LevelMgr& row : lsLeMgr)
        if (row.MaxFist > fistCount) return row.Level;
    return 0;
}

void Game_HurtBoss::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Fist") || isMove) return;
    isMove = true;
    Game_Feedback::BossHit();
    if (Animator* a = _anim.TryGet()) a->SetTrigger("BossDeath");

    Game_FistCreate* swarm = GameplaySlots::Swarm(kWho);
    const int n = swarm ? int(swarm->_disFist.size()) : 0;
    const int level = LevelFor(n);
    if (level == 0) return;

    Transform& self = transform();
    float goalZ = self.position().z;
    Transform* marker = nullptr;
    if (swarm) {
        auto it = swarm->DicLevel.find(level);
        if (it != swarm->DicLevel.end()) marker = it->second.TryGet();
    }
    // Without its marker the boss stays where it is and the finale ends at once: the run is still won.
    if (marker)
        goalZ = marker->position().z;
    else
        GameplaySlots::Missing(kWho, "finish-line marker " + std::to_string(level) + " in DicLevel");
    const float distance = goalZ - self.position().z;

    if (Camera* cam = Camera::main()) {
        Tweens::LocalMove(Ref(&cam->transform()), CamerBoosPos, kCameraSeconds);
        Tweens::LocalRotate(Ref(&cam->transform()), CamerBoosRoe, kCameraSeconds);
    } else {
        GameplaySlots::Missing(kWho, "the main camera");
    }

    float speed = Game_Move::kDefaultMoveSpeed * kSpeedUp;
    // This changes the mover's own MoveSpeed, so the swarm really travels faster too: from 5 it
    // becomes 20, and a marker 30 units ahead is reached in 1.5 s. Without a mover the default
    // speed stands in.
    if (Game_Move* mover = GameplaySlots::Move(kWho)) speed = mover->MoveSpeed *= kSpeedUp;
    // A stopped (or reversed) swarm would make the slide endless; end it at once instead.
    const float duration = speed > 0 && distance > 0 ? distance / speed : 0.0f;

    if (swarm) StartRoutine(swarm->RemvoeAsy(duration));
    // The callback runs later, when the boss may already be gone, so it holds a Ref and checks it
    // instead of capturing this.
    Ref<Game_HurtBoss> me(this);
    Tweens::MoveZ(Ref(&self), goalZ, duration).SetEase(Ease::Linear).OnComplete([me] {
        if (Game_HurtBoss* boss = me.TryGet()) boss->Arrived();
    });
}

void Game_HurtBoss::Arrived() {
    GameControll::SetGameRun(false);
    if (Animator* a = _anim.TryGet()) a->SetTrigger("Death");
    GameplaySlots::HideHudAndOpen<UI_Win>(kWho);
    PaintGrey(_material.TryGet());
    Game_Feedback::Won();
}
