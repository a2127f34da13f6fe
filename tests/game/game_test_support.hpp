#pragma once
// Shared ground of the game's tests: the engine fixture, and a test of nearness.

#include <glm/glm.hpp>

#include "platform/scene/scene_object.hpp"
#include "tests/support/engine_test.hpp"

namespace game_test {

using GameTest = testsupport::EngineTest;  // frames of 1/60 s unless a test sets `frameDelta`

inline bool near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-3f) {
    return glm::length(a - b) <= tolerance;
}

}  // namespace game_test
