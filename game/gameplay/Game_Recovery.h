#pragma once
// A zone on the track: the first non-enemy collider to enter it ends steering for the rest of the
// run and sends the swarm back to the centre line. Fires at most once per scene.
#include "scene/Engine.h"

class Game_Recovery : public platform::Behaviour {
public:
    /// Logs "关闭滑动" and calls the steering's Recovery(), once.
    void OnTriggerEnter(platform::Collider& other) override;

private:
    bool isUsing = false;
};
