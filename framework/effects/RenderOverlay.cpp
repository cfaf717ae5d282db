#include "effects/RenderOverlay.h"

#include <vector>

#include "base/StaticReset.h"
#include "scene/Engine.h"

namespace {

struct Entry {
    int id = 0;
    RenderOverlay::Apply apply;
    RenderOverlay::Undo undo;
    bool applied = false;
    bool removed = false;
};

struct State {
    std::vector<Entry> entries;
    int nextId = 1;
    bool hooked = false;
};

State& S() {
    static State s;
    // The engine's reset forgets its hooks; the overlays go with them.
    static platform::ResetHook reset([] { S() = State{}; });
    return s;
}

void ApplyAll() {
    State& s = S();
    // Apply may add overlays (they start next frame): walk by index over the entries present now.
    const std::size_t n = s.entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (s.entries[i].removed) continue;
        Entry& e = s.entries[i];
        RenderOverlay::Apply apply = e.apply;  // the call may grow the list
        bool alive = false;
        platform::Engine::Guard("RenderOverlay apply", nullptr, [&] { alive = apply(); });
        Entry& after = s.entries[i];
        after.applied = alive;
        if (!alive) after.removed = true;
    }
}

void UndoAll() {
    State& s = S();
    // Undo in reverse order, so overlays on the same object unwind like a stack.
    for (std::size_t i = s.entries.size(); i-- > 0;) {
        if (!s.entries[i].applied) continue;
        s.entries[i].applied = false;
        RenderOverlay::Undo undo = s.entries[i].undo;
        platform::Engine::Guard("RenderOverlay undo", nullptr, [&] { undo(); });
    }
    std::erase_if(s.entries, [](const Entry& e) { return e.removed; });
}

}  // namespace

int RenderOverlay::Add(Apply apply, Undo undo) {
    State& s = S();
    if (!s.hooked) {
        // UI layout runs first in the render stage and the cameras after it; the undo waits for the
        // immediate-mode pass, after every camera and canvas drew.
        platform::Engine::AddHook(platform::FrameStage::Render, ApplyAll, platform::HookOrder::UILayout);
        platform::Engine::AddHook(platform::FrameStage::Gui, UndoAll, platform::HookOrder::GuiLabelsReset);
        s.hooked = true;
    }
    const int id = s.nextId++;
    s.entries.push_back({id, std::move(apply), std::move(undo)});
    return id;
}

void RenderOverlay::Remove(int id) {
    for (Entry& e : S().entries)
        if (e.id == id) e.removed = true;
}

int RenderOverlay::Count() {
    int n = 0;
    for (const Entry& e : S().entries)
        if (!e.removed) ++n;
    return n;
}
