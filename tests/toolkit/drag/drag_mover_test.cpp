/*
 * Checks that a held pointer moves an object along the X, Y and Z axes, scaled by gains and game
 * time and bounded by per-axis limits. The tests attach a mover through the static DragObject,
 * script the button and the pointer, and step the engine so that the mover sees the input, then
 * read the result from the object's transform. The helpers share one pointer position, so a move
 * continues from where the last one ended.
 */
#include "toolkit/drag/drag_mover.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace toolkit {
namespace {

using platform::Input;
using platform::SceneObject;

// Frames of 0.1 s; the pointer axes read 0.1 per pixel of movement.
class DragMoverTest : public ::testing::Test {
protected:
    static platform::EngineConfig tenthOfASecond() {
        platform::EngineConfig config;
        config.frameDelta = 0.1f;
        return config;
    }
    // Holds the button, then moves the pointer by `pixels` over one frame.
    void pressAndMove(glm::vec2 pixels) {
        // The press gets a frame with the pointer still, so the whole movement is read in the
        // second frame.
        Input::scripted().press(_pointer);
        engine.step();
        moveBy(pixels);
    }
    void moveBy(glm::vec2 pixels) {
        // The scripted input takes absolute positions while the tests speak in differences, so the
        // running sum is kept here.
        _pointer += pixels;
        Input::scripted().move(_pointer);
        engine.step();
    }
    void releaseButton() {
        Input::scripted().release(_pointer);
        engine.step();
    }
    static void expectNear(glm::vec3 got, glm::vec3 want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }

    // Members are built in the order they are declared, so the engine exists before the object is
    // created.
    platform::Engine engine{tenthOfASecond()};
    SceneObject& object = SceneObject::create("dragged");
    glm::vec2 _pointer{540.0f, 960.0f};
};

TEST_F(DragMoverTest, PointerAxesDriveTheAxesThroughTheirGains) {
    struct Case {
        glm::vec3 gains;
        glm::vec2 movePixels;
        glm::vec3 moved;
    };
    // With gains of one, {10, 20} reads 1 and 2 on the pointer axes. Times 0.1 s that is 0.1 on X,
    // and 0.2 on both Y and Z, which share the vertical axis.
    const Case cases[] = {
        {{2, 0, 0}, {30, 0}, {0.6f, 0, 0}},  // "Mouse X" 3 at 0.1 s
        {{0, 0, 1}, {0, 30}, {0, 0, 0.3f}},  // the vertical axis drives Z
        {{0, 1, 0}, {0, -30}, {0, -0.3f, 0}}, {{1, 1, 1}, {10, 20}, {0.1f, 0.2f, 0.2f}},
        {{2, 0, 0}, {0, 40}, {0, 0, 0}},  // no gain on the axis that moved
    };
    for (const Case& c : cases) {
        // Starting away from the origin shows that the movement is added to the position. The
        // reset keeps one case from shifting the next.
        object.transform().setPosition({1.0f, 2.0f, 3.0f});
        DragMover::DragObject(object, c.gains.x, c.gains.y, c.gains.z);
        pressAndMove(c.movePixels);
        expectNear(object.transform().position(), glm::vec3(1.0f, 2.0f, 3.0f) + c.moved);
        releaseButton();
    }
    EXPECT_EQ(object.getComponents<DragMover>().size(), 1u);  // reused every time
}

TEST_F(DragMoverTest, OnlyAHeldButtonAndADraggableMoverMove) {
    DragMover& mover = DragMover::DragObject(object, 1.0f, 1.0f, 1.0f);
    moveBy({50.0f, 50.0f});  // hovering
    expectNear(object.transform().position(), {0, 0, 0});

    EXPECT_TRUE(DragMover::SetDraggable(object, false));
    pressAndMove({50.0f, 50.0f});
    expectNear(object.transform().position(), {0, 0, 0});
    EXPECT_FALSE(mover.isDraggable);

    DragMover::SetDraggable(object, true);
    // The button is still down from before, so the drag resumes without a new press. The movement
    // made while switched off is not caught up: X is 0.5, not 1.0.
    moveBy({50.0f, 0.0f});
    expectNear(object.transform().position(), {0.5f, 0, 0});
}

TEST_F(DragMoverTest, MovementCountsGameTime) {
    DragMover::DragObject(object, 1.0f, 0.0f, 0.0f);
    platform::Time::setTimeScale(0.0f);
    pressAndMove({50.0f, 0.0f});
    expectNear(object.transform().position(), {0, 0, 0});  // frozen
    platform::Time::setTimeScale(0.5f);
    // 50 pixels read 5, times 0.1 s at half speed gives 0.25.
    moveBy({50.0f, 0.0f});
    expectNear(object.transform().position(), {0.25f, 0, 0});
}

TEST_F(DragMoverTest, ALimitClampsOnlyOnceTheObjectStandsAtIt) {
    DragMover::DragObject(object, 1.0f, 0.0f, 0.0f);  // 50 pixels: a step of 0.5
    // The upper limit comes before the lower one for X, Y and Z in turn. The zeros leave Y and Z
    // free.
    ASSERT_TRUE(DragMover::LimitPositions(object, 5.0f, -5.0f, 0, 0, 0, 0));
    object.transform().setPosition({4.9f, 0.0f, 0.0f});

    // The limit is compared with the position before the step: 4.9 is below 5, so the full 0.5 is
    // added. The next frame starts at 5.4, beyond the limit, and is set back to 5.
    pressAndMove({50.0f, 0.0f});
    EXPECT_NEAR(object.transform().position().x, 5.4f, 1e-4f);  // from inside: overshoots
    moveBy({50.0f, 0.0f});
    EXPECT_NEAR(object.transform().position().x, 5.0f, 1e-4f);  // clamped
    moveBy({-50.0f, 0.0f});
    EXPECT_NEAR(object.transform().position().x, 4.5f, 1e-4f);  // leftward goes through

    // Beyond the limit but moving inwards, the step is taken from 5.4 itself. Clamping to 5 first
    // would give 4.5.
    object.transform().setPosition({5.4f, 0.0f, 0.0f});
    moveBy({-50.0f, 0.0f});
    EXPECT_NEAR(object.transform().position().x, 4.9f, 1e-4f);

    object.transform().setPosition({-5.0f, 0.0f, 0.0f});
    moveBy({-300.0f, 0.0f});
    EXPECT_NEAR(object.transform().position().x, -5.0f, 1e-4f);
}

TEST_F(DragMoverTest, EachAxisHasItsOwnLimitsAndAZeroUpperLimitFreesIt) {
    DragMover::DragObject(object, 1.0f, 1.0f, 1.0f);
    // X: upper 0, so free whatever the lower says; Y in [0, 2]; Z in [-1, 1].
    DragMover::LimitPositions(object, 0.0f, 10.0f, 2.0f, 0.0f, 1.0f, -1.0f);
    object.transform().setPosition({0.0f, 2.0f, 1.0f});
    // Y and Z stand exactly at their upper limits and the pointer goes up, so they stay while X
    // moves.
    pressAndMove({-50.0f, 50.0f});
    expectNear(object.transform().position(), {-0.5f, 2.0f, 1.0f});
    moveBy({-50.0f, -50.0f});
    expectNear(object.transform().position(), {-1.0f, 1.5f, 0.5f});
}

TEST_F(DragMoverTest, ButtonCallbacksRunWhetherOrNotAnythingMoves) {
    std::vector<std::string> log;
    DragMover::DragObject(
        object, 0.0f, 0.0f, 0.0f, [&log] { log.push_back("down"); }, [&log] { log.push_back("up"); });
    // Zero gains and the switch both rule out movement, so the log depends on the button alone.
    DragMover::SetDraggable(object, false);
    Input::scripted().press(_pointer);
    engine.step();
    EXPECT_EQ(log, (std::vector<std::string>{"down"}));
    // A release and a new press in one frame: the release is told first.
    Input::scripted().release(_pointer);
    Input::scripted().press(_pointer);
    engine.step();
    releaseButton();
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST_F(DragMoverTest, SettingUpAnObjectWithoutAMoverChangesNothing) {
    EXPECT_FALSE(DragMover::SetDraggable(object, false));
    EXPECT_FALSE(DragMover::LimitPositions(object, 1, -1, 1, -1, 1, -1));
    EXPECT_EQ(object.getComponent<DragMover>(), nullptr);
}

}  // namespace
}  // namespace toolkit
