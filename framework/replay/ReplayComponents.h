#pragma once

/// Registers the replay behaviours (Replay.ReplayManager and the four entities) so scene and
/// template data files can name them before any code has added one. Safe to call more than once.
void RegisterReplayComponents();
