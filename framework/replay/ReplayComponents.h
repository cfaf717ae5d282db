#pragma once

/// Registers the replay behaviours (Replay.ReplayManager, the four entities and the batch) so scene and
/// template data files can name them before any code has added one. Safe to call more than once.
void RegisterReplayComponents();
