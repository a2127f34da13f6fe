#pragma once
// Shared by the physics tests: an engine whose frame is exactly one fixed step,
// a component that records the trigger contacts its object hears of, and a
// check of a vector within a tolerance.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"

namespace physics_test {

inline void expectNear(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class TriggerLog : public platform::Component {
public:
    TriggerLog() { others.reserve(64); }
    std::vector<platform::Collider*> others;  // in the order heard
    std::function<void(platform::Collider&)> onEnter;
    int count() const { return static_cast<int>(others.size()); }

protected:
    void onTriggerEnter(platform::Collider& other) override {
        others.push_back(&other);
        if (onEnter) onEnter(other);
    }
};

class PhysicsFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;  // the engine's fixed step

    static platform::EngineConfig oneStepPerFrame() {
        platform::EngineConfig config;
        config.frameDelta = kStep;
        return config;
    }

    static platform::SceneObject& objectAt(const char* name, glm::vec3 position) {
        platform::SceneObject& object = platform::SceneObject::create(name);
        object.transform().setPosition(position);
        return object;
    }

    platform::Engine engine{oneStepPerFrame()};
};

}  // namespace physics_test
