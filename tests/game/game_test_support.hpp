#pragma once
// Shared ground of the game's tests: the engine fixture, and a test of nearness.

#include <glm/glm.hpp>

#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/support/engine_test.hpp"

namespace game_test {

using GameTest = testsupport::EngineTest;  // frames of 1/60 s unless a test sets `frameDelta`

inline bool near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-3f) {
    return glm::length(a - b) <= tolerance;
}

// The screen point at the middle of a UI element.
inline glm::vec2 centreOf(const platform::SceneObject& element) {
    const glm::vec4 r = element.getComponent<platform::RectTransform>()->rect();
    const glm::vec3 at = element.transform().position();
    return {at.x + r.x + r.z * 0.5f, at.y + r.y + r.w * 0.5f};
}

// Queues a press and a release at the element's middle: a click once two frames have run.
inline void queueClick(const platform::SceneObject& element) {
    platform::ScriptedInput& input = platform::Input::scripted();
    input.press(centreOf(element));
    input.release(centreOf(element));
}

}  // namespace game_test
