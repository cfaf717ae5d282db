#pragma once
// What the end screens say about the run just over: the finish-line marker the boss came to rest
// on after a win, and how far along the track the swarm got before a loss. Read from the scene
// as the run left it; nothing here changes the run.
#include <optional>
#include <string>

namespace runsummary {

/// Notes where the swarm starts the run (its mover's z when the HUD opens); forgotten when the
/// engine resets.
void NoteStart();
/// The number of the finish-line marker nearest the boss, or 0 when there is no boss or no marker.
int ReachedMarker();
/// How far the swarm got, 0..100 % of the way from its start to the boss; nullopt when there is
/// no swarm or no boss to measure against.
std::optional<int> TrackPercent();
/// "×N" for a marker number, "" for 0.
std::string MarkerText(int marker);
/// "N% OF THE TRACK", "" for none.
std::string PercentText(std::optional<int> percent);

}  // namespace runsummary
