#pragma once
// Shared ground of the game's tests: an engine on a virtual clock, frame
// stepping by count, by seconds or until something holds, and the console
// captured so that nothing a test provokes is printed.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

namespace game_test {

class GameTest : public ::testing::Test {
protected:
    ~GameTest() override { engine.reset(); }

    void startEngine(float frameDelta = 1.0f / 60.0f) {
        platform::EngineConfig config;
        config.frameDelta = frameDelta;
        engine = std::make_unique<platform::Engine>(std::move(config));
    }
    void step(int frames = 1) { engine->stepFrames(frames); }
    // Whole frames covering `seconds` of game time at the engine's frame delta.
    void stepSeconds(double seconds) {
        step(static_cast<int>(std::lround(seconds / static_cast<double>(engine->frameDelta()))));
    }
    bool stepUntil(const std::function<bool()>& pred, int maxFrames = 6000) {
        return engine->stepUntil(pred, maxFrames);
    }

    platform::ConsoleCapture console;
    std::unique_ptr<platform::Engine> engine;
};

inline bool near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-3f) {
    return glm::length(a - b) <= tolerance;
}

}  // namespace game_test
