/*
 * Enters the gameplay behaviours in the platform's component registry, one template call per
 * class, and has the replay subsystem enter its own. It has to run before a scene or template that
 * names one of these classes is loaded. A new gameplay component needs both its header above and a
 * line in the function.
 */
#include "gameplay/GameplayComponents.h"

#include "gameplay/FollowCamera.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_Confetti.h"
#include "gameplay/Game_Feedback.h"
#include "gameplay/Game_FinaleBlur.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_FistStandIn.h"
#include "gameplay/Game_FistTest.h"
#include "gameplay/Game_FloatText.h"
#include "gameplay/Game_FractionalBoard.h"
#include "gameplay/Game_Hurt.h"
#include "gameplay/Game_HurtBoss.h"
#include "gameplay/Game_Level.h"
#include "gameplay/Game_MarkerLabel.h"
#include "gameplay/Game_Move.h"
#include "gameplay/Game_PosSynchronization.h"
#include "gameplay/Game_Recovery.h"
#include "gameplay/Game_RunRecorder.h"
#include "gameplay/Game_SliderMove.h"
#include "gameplay/Game_fist.h"
#include "gameplay/LoadMap.h"
#include "replay/ReplayComponents.h"

void RegisterGameplayComponents() {
    platform::RegisterComponent<GameControll>();
    platform::RegisterComponent<Game_FistCreate>();
    platform::RegisterComponent<Game_fist>();
    platform::RegisterComponent<Game_FistTest>();
    platform::RegisterComponent<Game_Move>();
    platform::RegisterComponent<Game_SliderMove>();
    platform::RegisterComponent<Game_PosSynchronization>();
    platform::RegisterComponent<FollowCamera>();
    platform::RegisterComponent<Game_FractionalBoard>();
    platform::RegisterComponent<Game_Recovery>();
    platform::RegisterComponent<Game_Hurt>();
    // No header above carries this class's name; its declaration comes in with one of the others,
    // so removing an include that looks unrelated can break this line.
    platform::RegisterComponent<Game_HurtChild>();
    platform::RegisterComponent<Game_HurtBoss>();
    platform::RegisterComponent<Game_Level>();
    platform::RegisterComponent<Game_MarkerLabel>();
    platform::RegisterComponent<LoadMap>();
    // The replay types are listed in the replay subsystem's own function, which keeps this list
    // free of them. The recorder registered next works with that subsystem's batches, so a program
    // that registers the recorder wants both.
    RegisterReplayComponents();
    platform::RegisterComponent<Game_RunRecorder>();
    platform::RegisterComponent<Game_FistStandIn>();
    platform::RegisterComponent<Game_FinaleBlur>();
    platform::RegisterComponent<Game_Feedback>();
    platform::RegisterComponent<Game_FloatText>();
    platform::RegisterComponent<Game_Confetti>();
}
