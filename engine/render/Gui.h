#pragma once
// Immediate-mode labels. Behaviours call GUI::Label from OnGUI; each call is recorded for the
// current frame's GUI pass, and the renderer (and tests) read the records back through
// GUI::Labels(). The list is cleared by a FrameStage::Gui hook, which the frame runs before the
// behaviours' OnGUI, so after a frame it holds exactly that frame's labels.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "math/Math.h"
#include "math/MathJson.h"

namespace platform {

/// How a label's text is drawn.
struct GUIStyle {
    /// Font size in pixels; 0 means the font's default size.
    int fontSize = 0;
    /// Colour of the text in the normal state (black for a new style, as on the original engine).
    Color textColor = Color::black();

    friend bool operator==(const GUIStyle&, const GUIStyle&) = default;
};

/// Style fields as a JSON object {"fontSize": n, "textColor": [r,g,b,a]}; missing keys keep defaults.
void to_json(nlohmann::json& j, const GUIStyle& s);
void from_json(const nlohmann::json& j, GUIStyle& s);

/// One label drawn during the current GUI pass.
struct GUILabel {
    Rect position;  ///< screen rectangle in GUI pixels (origin top left, y down)
    std::string text;
    GUIStyle style;
};

class GUI {
public:
    /// Records a label at `position` with `text` drawn in `style`.
    static void Label(const Rect& position, const std::string& text, const GUIStyle& style);
    /// Records a label in the skin's label style (LabelStyle()).
    static void Label(const Rect& position, const std::string& text);

    /// The default skin's label style: default font size, white text.
    static const GUIStyle& LabelStyle();

    /// The labels recorded since the start of the last (or current) GUI pass, in call order.
    static const std::vector<GUILabel>& Labels();
};

}  // namespace platform
