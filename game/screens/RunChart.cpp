/*
 * Logs the swarm's size during a run as a list of changes and draws that list as a line with the
 * final count beside it. Add feeds one log shared by the whole program, which belongs to one HUD
 * at a time. When enabled, the chart copies the log and scales the copy with Points. Emptying the
 * log always gives it a new run number, which tells the chart that its copy is out of date.
 */
#include "screens/RunChart.h"

#include <algorithm>
#include <string>

#include "base/StaticReset.h"
#include "screens/UI_Game.h"

using platform::Vector3;

namespace {

struct Log {
    platform::Ref<UI_Game> hud;
    std::vector<RunSwarmLog::Entry> entries;
    unsigned run = 1;
};

unsigned& NextRun() {
    // Starts at 2 because the first log already holds number 1.
    static unsigned next = 2;  // run numbers only grow, across resets too
    return next;
}

Log& TheLog() {
    static Log log;
    static platform::ResetHook reset([] {
        log = Log{};
        log.run = NextRun()++;
    });
    return log;
}

}  // namespace

void RunSwarmLog::Add(const UI_Game& hud, float time, int count) {
    Log& log = TheLog();
    // A different HUD, or one that no longer exists, means another run: the old entries go and a
    // new number is taken.
    if (!log.hud || !log.hud.SameAs(platform::Ref<UI_Game>(const_cast<UI_Game*>(&hud)))) {
        log.hud = platform::Ref<UI_Game>(const_cast<UI_Game*>(&hud));
        log.entries.clear();
        log.run = NextRun()++;
    }
    // Only changes are stored, so counts of 5, 5, 6 leave two entries, each with the time its
    // count was first seen.
    if (!log.entries.empty() && log.entries.back().count == count) return;
    log.entries.push_back({time, count});
}

const std::vector<RunSwarmLog::Entry>& RunSwarmLog::Entries() { return TheLog().entries; }

void RunSwarmLog::Clear() {
    TheLog() = Log{};
    // The fresh Log carries run 1 again, so it must be renumbered or a chart could mistake it for
    // the first run.
    TheLog().run = NextRun()++;
}

unsigned RunSwarmLog::Run() { return TheLog().run; }

std::vector<Vector3> RunChart::Points(const std::vector<RunSwarmLog::Entry>& entries, float width,
                                      float height, float headroom) {
    std::vector<Vector3> out;
    if (entries.empty()) return out;
    const float t0 = entries.front().time, span = entries.back().time - t0;
    // Starting at 1 keeps the division below valid when every count is zero.
    int most = 1;
    for (const auto& e : entries) most = std::max(most, e.count);
    const float top = std::max(1.0f, height - headroom);
    for (const auto& e : entries) {
        // Entries (10 s, 4), (15 s, 8), (20 s, 2) with width 300, height 120 and headroom 20 give
        // (0, 50), (150, 100), (300, 25). A single entry has no span and lands at x 0.
        const float x = span > 0 ? (e.time - t0) / span * width : 0;
        out.push_back({x, float(std::max(0, e.count)) / float(most) * top, 0});
    }
    return out;
}

void RunChart::OnEnable() {
    DrawLineComponent* c = chart.TryGet();
    if (!c) return;
    const platform::Rect r = c->rectTransform().rect();
    // The copy is taken once per run number, so showing the chart again in the same run draws the
    // same line.
    if (_shownRun != RunSwarmLog::Run()) {
        _shown = RunSwarmLog::Entries();
        _shownRun = RunSwarmLog::Run();
    }
    const auto& entries = _shown;
    const std::vector<Vector3> pts = Points(entries, r.width, r.height, headroom);
    c->ClearPoint();
    c->SetSize(lineSize);
    c->AddPoint(pts);
    if (platform::Text* label = mTxFinal.TryGet()) {
        label->SetText(entries.empty() ? "" : std::to_string(entries.back().count));
        if (auto* rt = dynamic_cast<platform::RectTransform*>(&label->transform()); rt && !pts.empty()) {
            // Centred a little left of the line's end, and above the line wherever the label spans it.
            const float x = std::max(0.0f, pts.back().x - 60), halfWidth = rt->rect().width / 2;
            float top = pts.back().y;
            for (const auto& p : pts)
                if (p.x >= x - halfWidth && p.x <= x + halfWidth) top = std::max(top, p.y);
            // With top 100, a label 40 high and lineSize 4, y becomes 124.
            rt->SetAnchoredPosition({x, top + rt->rect().height / 2 + lineSize});
        }
    }
}

void RunChart::Fields(platform::FieldVisitor& v) {
    v("chart", chart);
    v("mTxFinal", mTxFinal);
    v("headroom", headroom);
    v("lineSize", lineSize);
}
