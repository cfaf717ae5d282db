/*
 * Turns a text script of timed pointer events into a list in frame order and feeds it to the event
 * system as the frames come. LoadInputScript reads the file and gives its text to
 * ParseInputScript, which cuts it into lines and lets ParseLine fill one InputEvent from each.
 * InputPlayer walks the list with a cursor that only moves forward, relying on the order the
 * parser has enforced. A click stays a name until its frame, because FindUiElementCentre needs the
 * live scene to turn it into pixels.
 */
#include "app/InputScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CommandLine.h"
#include "base/Log.h"
#include "canvas/Canvas.h"
#include "canvas/EventSystem.h"
#include "canvas/UILayout.h"
#include "render/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "scene/Transform.h"

namespace fistwave {
namespace {

// Newline is left out because lines are already cut there; the carriage return of a CRLF ending
// goes as a blank.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the next whitespace-separated token of `s`.
std::string_view NextToken(std::string_view& s) {
    s = Trim(s);
    std::size_t n = 0;
    while (n < s.size() && !IsSpace(s[n])) ++n;
    // Empty once `s` has run out, which is how ParseLine notices a missing field.
    std::string_view t = s.substr(0, n);
    s.remove_prefix(n);
    return t;
}

// Digits alone are taken, so "-1" and "+5" both fail. `out` is written only on success.
bool ParseFrame(std::string_view t, long& out) {
    if (t.empty() || t.size() > 12) return false;
    long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool ParseCoord(std::string_view t, float& out) {
    if (t.empty()) return false;
    // Decimal numbers only: strtod alone would also read hexadecimal, "inf" and blanks.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return false;
    // strtod needs a terminated string, which a view into the script does not give.
    const std::string s(t);
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole token, also past a NUL inside it (where c_str() would seem to end).
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
    out = static_cast<float>(v);
    return true;
}

// Expects trimmed text. "30 down 540 960" gives frame 30, Down, x 540, y 960. On false `ev` may be
// partly filled, so the caller must drop it.
bool ParseLine(std::string_view text, InputEvent& ev, std::string& reason) {
    std::string_view rest = text;
    const std::string_view frame = NextToken(rest);
    if (!ParseFrame(frame, ev.frame)) {
        reason = "the frame must be a whole number 0 or more, not '" + EscapeForMessage(frame) + "'";
        return false;
    }
    const std::string_view verb = NextToken(rest);
    if (verb == "click") {
        ev.kind = InputEvent::Kind::Click;
        // The name is the whole rest of the line, so it may hold blanks: "12 click Start Button"
        // looks for "Start Button".
        ev.name = std::string(Trim(rest));
        if (ev.name.empty()) {
            reason = "click needs the name of a UI element";
            return false;
        }
        return true;
    }
    if (verb == "down")
        ev.kind = InputEvent::Kind::Down;
    else if (verb == "move")
        ev.kind = InputEvent::Kind::Move;
    else if (verb == "up")
        ev.kind = InputEvent::Kind::Up;
    else {
        reason = verb.empty() ? "an event (down, move, up or click) must follow the frame"
                              : "unknown event '" + EscapeForMessage(verb) + "' (down, move, up or click)";
        return false;
    }
    // The declarators are evaluated left to right, so X is taken before Y.
    const std::string_view xs = NextToken(rest), ys = NextToken(rest);
    if (!ParseCoord(xs, ev.x) || !ParseCoord(ys, ev.y)) {
        reason = std::string(verb) + " needs two screen coordinates X Y";
        return false;
    }
    if (!Trim(rest).empty()) {
        reason = "unexpected '" + EscapeForMessage(Trim(rest)) + "' after the coordinates";
        return false;
    }
    return true;
}

// Walks depth first, parent before children, so `out` ends up in hierarchy order.
// FindUiElementCentre depends on this to prefer the last match.
void CollectNamed(platform::Transform& t, const std::string& name,
                  std::vector<platform::RectTransform*>& out) {
    platform::SceneObject& go = t.gameObject();
    // Nothing below an inactive object is active in the hierarchy, so the whole branch can be
    // skipped.
    if (!go.activeInHierarchy()) return;
    // A screen or object made from a template carries the template's name plus "(Clone)".
    if (go.name() == name || go.name() == name + "(Clone)")
        if (auto* rt = dynamic_cast<platform::RectTransform*>(&t)) out.push_back(rt);
    for (platform::Transform* child : t.Children()) CollectNamed(*child, name, out);
}

// The root canvas above `rt`, or nullptr when it is not on any.
platform::Canvas* RootCanvas(platform::RectTransform& rt) {
    // Overwritten on the way up, so the topmost enabled canvas wins over nested ones.
    platform::Canvas* found = nullptr;
    for (platform::Transform* t = &rt; t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<platform::Canvas>(); c && c->enabled()) found = c;
    return found;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<InputEvent>& out, std::string& error) {
    // Collected apart from `out`, which receives the events only once the whole script has parsed.
    std::vector<InputEvent> events;
    int lineNo = 0;
    long lastFrame = 0;
    while (!text.empty() || lineNo == 0) {
        ++lineNo;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Cut before trimming, so a line with only a comment counts as blank, yet still advances
        // the line number used in messages.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        InputEvent ev;
        std::string reason;
        if (!ParseLine(line, ev, reason)) {
            error = "line " + std::to_string(lineNo) + ": " + reason;
            out.clear();
            return false;
        }
        // Equal frames pass: 10, 10, 12 is accepted, but a following 11 stops the parse.
        if (!events.empty() && ev.frame < lastFrame) {
            error = "line " + std::to_string(lineNo) + ": frame " + std::to_string(ev.frame) +
                    " is earlier than frame " + std::to_string(lastFrame) + " of the line before";
            out.clear();
            return false;
        }
        lastFrame = ev.frame;
        ev.line = lineNo;
        events.push_back(std::move(ev));
    }
    out = std::move(events);
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<InputEvent>& out, std::string& error) {
    const std::string shown = "'" + EscapeForMessage(path) + "'";
    // A folder opens as a stream on Linux and reads as nothing: an empty script, not an error.
    std::error_code ec;
    // The error_code form does not throw; a missing path gives false here and is reported by the
    // failed open below.
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read the input script " + shown + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the input script " + shown;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = "cannot read the input script " + shown;
        return false;
    }
    if (!ParseInputScript(ss.str(), out, error)) {
        error = "input script " + shown + " " + error;
        return false;
    }
    return true;
}

bool FindUiElementCentre(const std::string& name, platform::Vector2& out) {
    using namespace platform;
    // Positions of laid-out elements are written by the layout pass: make them current.
    UILayout::Update(false);
    std::vector<RectTransform*> found;
    // The active scene comes first, so between equally good matches one in the persistent scene
    // wins.
    for (Scene* scene : {&SceneRegistry::ActiveScene(), &SceneRegistry::DontDestroyScene()})
        for (SceneObject* root : scene->GetRootGameObjects()) CollectNamed(root->transform(), name, found);
    const Vector2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    bool have = false, haveOnScreen = false;
    for (RectTransform* rt : found) {
        Canvas* canvas = RootCanvas(*rt);
        if (!canvas) continue;
        // Uses the middle of the rect, since the transform's own position need not lie there.
        const Vector3 world = rt->TransformPoint(Vector3{rt->rect().center().x, rt->rect().center().y, 0});
        Vector2 p;
        if (canvas->renderMode() == RenderMode::WorldSpace) {
            Camera* cam = canvas->worldCamera().TryGet();
            if (!cam) cam = Camera::main();
            if (!cam) continue;
            p = cam->WorldToScreenPoint(world).xy();
        } else {
            // A screen-space canvas maps its own local units to pixels by its scale factor, centred.
            const Vector3 local = canvas->transform().InverseTransformPoint(world);
            // On a 1080 x 1920 screen with scale 0.5, local (100, -200) becomes (50, -100) + (540,
            // 960) = (590, 860).
            p = Vector2{local.x, local.y} * canvas->scaleFactor() + screen * 0.5f;
        }
        const bool onScreen = p.x >= 0 && p.y >= 0 && p.x <= screen.x && p.y <= screen.y;
        // Otherwise a later match replaces an earlier one. With A off screen, B on and C off, B is
        // kept; if C were on screen, C would win.
        if (haveOnScreen && !onScreen) continue;
        out = p;
        have = true;
        haveOnScreen = haveOnScreen || onScreen;
    }
    return have;
}

void InputPlayer::BeforeFrame(long frame) {
    using platform::EventSystem;
    using platform::PointerAction;
    while (_next < _events.size() && _events[_next].frame <= frame) {
        // The cursor moves before the event is looked at, so skipped events count for Done() and a
        // repeated call for the same frame queues nothing twice.
        const InputEvent& ev = _events[_next++];
        if (ev.frame < frame) continue;  // a frame that was not run (the driver skipped ahead)
        switch (ev.kind) {
            case InputEvent::Kind::Down:
                EventSystem::QueuePointer(PointerAction::Down, {ev.x, ev.y});
                break;
            case InputEvent::Kind::Move:
                EventSystem::QueuePointer(PointerAction::Move, {ev.x, ev.y});
                break;
            case InputEvent::Kind::Up:
                EventSystem::QueuePointer(PointerAction::Up, {ev.x, ev.y});
                break;
            case InputEvent::Kind::Click: {
                platform::Vector2 p;
                if (!FindUiElementCentre(ev.name, p)) {
                    platform::Log::Warning("input script line " + std::to_string(ev.line) +
                                           ": no active UI element named '" + EscapeForMessage(ev.name) +
                                           "' to click");
                    // Leaves only the switch; later events of this frame still play.
                    break;
                }
                EventSystem::QueuePointer(PointerAction::Down, p);
                EventSystem::QueuePointer(PointerAction::Up, p);
                break;
            }
        }
    }
}

}  // namespace fistwave
