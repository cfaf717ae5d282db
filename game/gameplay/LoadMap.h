#pragma once
// Loads the track of the current level into the game scene before its first frame: the level's
// layout (stored level index mod 5) + 1 names the template "Prefabs/Level/Enemy_<n>".
#include <string>

#include "core/SingleMonoObj.h"

class LoadMap : public SingleMonoObj<LoadMap> {
public:
    /// "Prefabs/Level/Enemy_" + (layout + 1), the template of the track of `layout` (0..4).
    static std::string TrackPath(int layout);

    /// Sends the level-start event, logs the track path and places the track at the origin.
    void Start() override;
};
