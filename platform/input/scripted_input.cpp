#include "platform/input/scripted_input.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/core/console.hpp"
#include "platform/input/input.hpp"

namespace platform {

void ScriptedInput::push(const PointerEvent& event) { _target->enqueue(event); }

void ScriptedInput::press(glm::vec2 position, int button) {
    push({PointerAction::Press, position, button, 0, {}});
}

void ScriptedInput::move(glm::vec2 position) { push({PointerAction::Move, position, 0, 0, {}}); }

void ScriptedInput::release(glm::vec2 position, int button) {
    push({PointerAction::Release, position, button, 0, {}});
}

void ScriptedInput::scroll(glm::vec2 steps) { push({PointerAction::Scroll, {}, 0, 0, steps}); }

void ScriptedInput::touchBegin(int fingerId, glm::vec2 position) {
    push({PointerAction::TouchBegin, position, 0, fingerId, {}});
}

void ScriptedInput::touchMove(int fingerId, glm::vec2 position) {
    push({PointerAction::TouchMove, position, 0, fingerId, {}});
}

void ScriptedInput::touchEnd(int fingerId, glm::vec2 position) {
    push({PointerAction::TouchEnd, position, 0, fingerId, {}});
}

void ScriptedInput::touchCancel(int fingerId) { push({PointerAction::TouchCancel, {}, 0, fingerId, {}}); }

void ScriptedInput::schedule(double seconds, const PointerEvent& event) {
    // Keep the consumed prefix; insert after every event at the same time.
    auto pos = std::upper_bound(_scheduled.begin() + static_cast<std::ptrdiff_t>(_next), _scheduled.end(), seconds,
                                [](double t, const Timed& e) { return t < e.time; });
    _scheduled.insert(pos, Timed{seconds, event});
}

void ScriptedInput::clearScheduled() {
    _scheduled.clear();
    _next = 0;
}

namespace {

bool finite(float v) { return std::isfinite(v); }

// Parses one non-empty line; returns an error text, empty on success.
std::string parseLine(const std::string& line, double& time, PointerEvent& out) {
    std::istringstream in(line);
    std::string action;
    if (!(in >> time) || !std::isfinite(time) || time < 0.0) return "expected a time in seconds (0 or more)";
    if (!(in >> action)) return "expected an action";
    out = {};
    auto readXY = [&](glm::vec2& v) { return static_cast<bool>(in >> v.x >> v.y) && finite(v.x) && finite(v.y); };
    if (action == "press" || action == "release" || action == "move") {
        out.action = action == "press"     ? PointerAction::Press
                     : action == "release" ? PointerAction::Release
                                           : PointerAction::Move;
        if (!readXY(out.position)) return "expected x and y in pixels";
        if (out.action != PointerAction::Move && !(in >> out.button)) {
            out.button = 0;
            in.clear();
        }
        if (out.button < 0 || out.button >= kMouseButtonCount) return "button must be 0, 1 or 2";
    } else if (action == "scroll") {
        out.action = PointerAction::Scroll;
        if (!readXY(out.scroll)) return "expected dx and dy";
    } else if (action == "touch-begin" || action == "touch-move" || action == "touch-end") {
        out.action = action == "touch-begin"  ? PointerAction::TouchBegin
                     : action == "touch-move" ? PointerAction::TouchMove
                                              : PointerAction::TouchEnd;
        if (!(in >> out.fingerId) || out.fingerId < 0) return "expected a finger id (0 or more)";
        if (!readXY(out.position)) return "expected x and y in pixels";
    } else if (action == "touch-cancel") {
        out.action = PointerAction::TouchCancel;
        if (!(in >> out.fingerId) || out.fingerId < 0) return "expected a finger id (0 or more)";
    } else {
        return "unknown action \"" + action + "\"";
    }
    std::string extra;
    if (in >> extra) return "unexpected \"" + extra + "\"";
    return {};
}

}  // namespace

bool ScriptedInput::loadEvents(std::string_view text, std::string_view sourceName) {
    std::vector<Timed> parsed;
    bool ok = true;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Timed timed{};
        const std::string error = parseLine(line, timed.time, timed.event);
        if (!error.empty()) {
            Console::error("ScriptedInput: " + std::string(sourceName) + ":" + std::to_string(number) + ": " + error);
            ok = false;
            continue;
        }
        parsed.push_back(timed);
    }
    if (!ok) return false;
    for (const Timed& t : parsed) schedule(t.time, t.event);
    return true;
}

bool ScriptedInput::loadEventsFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Console::error("ScriptedInput: cannot open events file \"" + path + "\"");
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return loadEvents(text.str(), path);
}

}  // namespace platform
