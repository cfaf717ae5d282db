/*
 * Keeps a target x apart from the object's real x: drags move the target at once, and each running
 * frame the object covers part of the gap.
 */
#include "gameplay/Game_SliderMove.h"

#include "gameplay/GameControll.h"
#include "gameplay/GameplaySlots.h"
#include "math/Mathf.h"
#include "screens/UI_Game.h"
#include "ui/Util.h"

using namespace platform;

void Game_SliderMove::Start() {
    cachePos = transform().position();
    GameControll::SetGame_SliderMove(platform::Ref(this));
}

// Moves only the target, so the swarm glides back to the centre through Update's easing while the
// run goes on.
void Game_SliderMove::Recovery() {
    isControl = false;
    cachePos.x = 0;
}

void Game_SliderMove::Update() {
    if (!GameControll::GameRun()) return;
    if (UI_Game::IsDown && isControl) {
        const float half = MaxWidth * 0.5f;
        // With MaxWidth 3 the band is -1.5 to 1.5: from 1.2, a drag of 0.4 at ratio 1.5 asks for
        // 1.8 and gets 1.5.
        cachePos.x = Mathf::Clamp(cachePos.x + UI_Game::SlefDelta.x * AccelerationRatio, -half, half);
    }
    Transform& t = transform();
    // The position is read afresh and only x replaced, so y and z set elsewhere are kept.
    Vector3 p = t.position();
    p.x = Mathf::Lerp(p.x, cachePos.x, TweenTime);
    t.SetPosition(p);
    if (UI_Game* hud = GameplaySlots::Hud()) hud->MoveTxNumber(Util::ObjToUIPosition(t.position()));
}

void Game_SliderMove::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("MaxWidth", MaxWidth);
    v("AccelerationRatio", AccelerationRatio);
    v("TweenTime", TweenTime);
}
