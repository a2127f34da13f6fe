#pragma once
// Shared by the input tests: an engine on a 1080 x 1920 screen, a main camera at (0, 0, -10)
// looking along +Z, a millisecond clock the test sets frame by frame, and pointer helpers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/misc/misc.hpp"
#include "toolkit/misc/misc_clock.hpp"

namespace toolkit::testing {

// Milliseconds since 2020-01-01 00:00 local, as the test sets them.
class ScriptedMilliseconds final : public MiscClock {
public:
    LocalTime localNow() const override {
        using namespace std::chrono;
        return LocalTime{local_days{2020y / January / 1}} + milliseconds{ms};
    }
    std::int64_t millisecondsSinceBoot() const override { return 0; }

    std::int64_t ms = 0;
};

class InputFixture : public ::testing::Test {
protected:
    InputFixture() {
        Misc::setClock(&clock);
        platform::SceneObject& eye = platform::SceneObject::create("Main Camera");
        eye.setTag("MainCamera");
        eye.transform().setPosition({0.0f, 0.0f, -10.0f});
        camera = &eye.addComponent<platform::Camera>();
    }
    ~InputFixture() override { Misc::setClock(nullptr); }

    // One frame, with the millisecond clock at `ms` while it runs.
    void frameAt(std::int64_t ms) {
        clock.ms = ms;
        engine.step();
    }
    // Frames every 16 ms from `from` up to but not including `to`.
    void holdFrames(std::int64_t from, std::int64_t to) {
        for (std::int64_t t = from; t < to; t += 16) frameAt(t);
    }

    void press(glm::vec2 pixel, std::int64_t ms) {
        platform::Input::scripted().press(pixel);
        frameAt(ms);
    }
    void moveTo(glm::vec2 pixel, std::int64_t ms) {
        platform::Input::scripted().move(pixel);
        frameAt(ms);
    }
    void release(glm::vec2 pixel, std::int64_t ms) {
        platform::Input::scripted().release(pixel);
        frameAt(ms);
    }

    static platform::SceneObject& box(const char* name, glm::vec3 position) {
        platform::SceneObject& object = platform::SceneObject::create(name);
        object.transform().setPosition(position);
        object.addComponent<platform::BoxCollider>(glm::vec3(2.0f));
        return object;
    }
    // The pixel at which the camera sees a world point.
    glm::vec2 pixelOf(glm::vec3 world) const { return glm::vec2(camera->worldToScreenPoint(world)); }
    // Width units (1000 across the 1080-pixel screen) as pixels.
    static float px(float widthUnits) { return widthUnits * 1080.0f / 1000.0f; }

    platform::Engine engine;
    ScriptedMilliseconds clock;
    platform::Camera* camera = nullptr;
    const glm::vec2 centre{540.0f, 960.0f};
};

}  // namespace toolkit::testing
