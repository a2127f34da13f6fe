#pragma once
// Shared by the physics tests: an engine whose frame is exactly one fixed step,
// and a component that records the trigger contacts its object hears of.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"

namespace physics_test {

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
