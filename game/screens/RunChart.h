#pragma once
// The run on a chart: the swarm sizes the HUD's badge showed, against game time, drawn as a
// smooth line on the end screens with the final count written at its end.
#include <vector>

#include "canvas/Text.h"
#include "lines/DrawLineComponent.h"
#include "scene/Behaviour.h"

class UI_Game;

/// The badge's values over the current run: one entry per change, kept for the HUD that showed
/// them (a new HUD, in the next scene, starts a new run).
class RunSwarmLog {
public:
    struct Entry {
        float time;  ///< game seconds
        int count;   ///< the badge's value from then on
    };
    /// Notes what `hud` shows now; nothing when it shows the same value as before.
    static void Add(const UI_Game& hud, float time, int count);
    /// The entries of the last HUD that showed a value, oldest first.
    static const std::vector<Entry>& Entries();
    /// Forgets the run.
    static void Clear();
    /// A number of the current run: changes whenever a new HUD starts one, or the log is cleared.
    static unsigned Run();
};

/// On an end screen: fills `chart` with the run's entries once when the screen opens (one point
/// per entry, time across, count up, scaled to the chart's rectangle) and writes the last count
/// into `mTxFinal` at the line's end, clear above the line where the label spans it. The entries are
/// those of the run's end: shown again for the same run (after watching its replay), the screen
/// shows what it showed first, not the badge's later values (fists still draining into the boss).
class RunChart : public platform::Behaviour {
public:
    /// The chart, its pivot at its bottom-left corner.
    platform::Ref<DrawLineComponent> chart;
    /// The final count's label, placed at the end of the line.
    platform::Ref<platform::Text> mTxFinal;
    /// Units left free above the highest point (room for the label).
    float headroom = 40;
    /// Half the line's thickness, in units.
    float lineSize = 3;

    /// The points of `entries` in a chart of `width` x `height` units: the first at x 0, the
    /// last at `width`; 0 fists at y 0, the most at `height` - `headroom`.
    static std::vector<platform::Vector3> Points(const std::vector<RunSwarmLog::Entry>& entries, float width,
                                                 float height, float headroom);

    /// Fills the chart.
    void OnEnable() override;
    /// chart, mTxFinal, headroom, lineSize.
    void Fields(platform::FieldVisitor& v) override;

private:
    std::vector<RunSwarmLog::Entry> _shown;  // the entries drawn, taken at the first opening for a run
    unsigned _shownRun = 0;                  // RunSwarmLog::Run() when they were taken; 0 for none
};
