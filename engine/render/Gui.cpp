#include "render/Gui.h"

#include "base/StaticReset.h"
#include "scene/Engine.h"

namespace platform {
namespace {

struct GuiState {
    std::vector<GUILabel> labels;
    int hook = 0;  // id of the FrameStage::Gui hook that clears `labels`; 0 while none is registered
};

GuiState& State() {
    static GuiState s;
    static ResetHook reset([] {
        // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
        if (s.hook != 0) Engine::RemoveHook(s.hook);
        s.hook = 0;
        s.labels.clear();
    });
    return s;
}

/// Registers the clearing hook on first use (and again after a reset dropped it). It runs first
/// among the Gui hooks so that no other hook sees the previous frame's labels as current.
void EnsureHook(GuiState& s) {
    if (s.hook != 0) return;
    s.hook = Engine::AddHook(
        FrameStage::Gui, [] { State().labels.clear(); }, HookOrder::GuiLabelsReset);
}

}  // namespace

void to_json(nlohmann::json& j, const GUIStyle& s) {
    j = nlohmann::json::object();
    j["fontSize"] = s.fontSize;
    j["textColor"] = s.textColor;
}

void from_json(const nlohmann::json& j, GUIStyle& s) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "GUIStyle must be an object", &j);
    GUIStyle out;
    if (auto it = j.find("fontSize"); it != j.end()) it->get_to(out.fontSize);
    if (auto it = j.find("textColor"); it != j.end()) it->get_to(out.textColor);
    s = out;
}

void GUI::Label(const Rect& position, const std::string& text, const GUIStyle& style) {
    GuiState& s = State();
    EnsureHook(s);
    s.labels.push_back(GUILabel{position, text, style});
}

void GUI::Label(const Rect& position, const std::string& text) { Label(position, text, LabelStyle()); }

const GUIStyle& GUI::LabelStyle() {
    static const GUIStyle style{0, Color::white()};
    return style;
}

const std::vector<GUILabel>& GUI::Labels() { return State().labels; }

}  // namespace platform
