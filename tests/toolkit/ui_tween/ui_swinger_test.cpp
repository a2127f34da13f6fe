/*
 * Drives a UISwinger through an engine with a fixed frame time and compares the element's position
 * and the recorded legs with hand-computed values. The first test follows a whole run of legs:
 * out, home, out to the other side, home. The other two interrupt a swing, once by destroying the
 * swinger and once by swinging again. Each starts the swing before stepping frames, because the
 * legs advance with the engine.
 */
#include "toolkit/ui_tween/ui_swinger.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/toolkit/ui_tween/leg_recorder.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

constexpr float kSineOutHalf = 0.70710678f;  // sin 45: sineOut half way
constexpr float kSineInHalf = 0.29289322f;   // 1 - cos 45: sineIn half way

using platform::SceneObject;
using test_support::Leg;
using test_support::LegRecorder;

using testsupport::atFrameDelta;

// 0.125 s per frame: the first leg of 1 s is 8 frames, every later one 4.
class UISwingerTest : public ::testing::Test {
protected:
    glm::vec2 at() const { return glm::vec2(element.transform().position()); }

    // Members are initialised in declaration order, so the engine exists before the element is
    // created.
    platform::Engine engine{atFrameDelta(0.125f)};
    SceneObject& element = []() -> SceneObject& {
        SceneObject& e = SceneObject::create("element");
        e.addComponent<platform::RectTransform>(200.0f, 80.0f);
        e.transform().setPosition({300, 1200, 0});
        return e;
    }();
};

TEST_F(UISwingerTest, SwingsOutForTheFullDurationThenByHalvesAroundItsPlace) {
    UISwinger& swinger = UISwinger::swing(element, 50, -25, 1.0f);
    // The arguments are thousandths of the reference size: 50 * 1080 / 1000 = 54 and -25 * 1920 /
    // 1000 = -48.
    EXPECT_FLOAT_EQ(swinger.shakeX, 54.0f);   // 50 across 1080
    EXPECT_FLOAT_EQ(swinger.shakeY, -48.0f);  // -25 down 1920
    EXPECT_EQ(swinger.nextState, 1);
    EXPECT_EQ(swinger.direction, 1);
    const glm::vec2 start(300, 1200);
    const glm::vec2 amplitude(swinger.shakeX, swinger.shakeY);
    struct Expected {
        int side;
        float duration;
        const InterpolationMain* curve;
        int frame;
    };
    // The side multiplies the amplitude, so 0 is the starting place. Starting frames add up the
    // durations: 1 s takes 8 frames, then 0.5 s takes 4 each, giving 8, 12, 16 and so on.
    const Expected expected[] = {
        {1, 1.0f, &Interpolation::sineOut, 0},   {0, 0.5f, &Interpolation::sineIn, 8},
        {-1, 0.5f, &Interpolation::sineOut, 12}, {0, 0.5f, &Interpolation::sineIn, 16},
        {1, 0.5f, &Interpolation::sineOut, 20},  {0, 0.5f, &Interpolation::sineIn, 24},
        {-1, 0.5f, &Interpolation::sineOut, 28},
    };
    LegRecorder recorder(element);
    recorder.stepFrames(engine, 4);
    EXPECT_NEAR(at().x, start.x + amplitude.x * kSineOutHalf, 1e-3f);
    EXPECT_NEAR(at().y, start.y + amplitude.y * kSineOutHalf, 1e-3f);
    recorder.stepFrames(engine, 4);
    EXPECT_EQ(at(), start + amplitude);
    recorder.stepFrames(engine, 2);
    // Two of the leg's four frames have passed, so x is 354 - 54 * 0.29289 = 338.18.
    const glm::vec2 sineIn = start + amplitude + (start - (start + amplitude)) * kSineInHalf;
    EXPECT_NEAR(at().x, sineIn.x, 1e-3f);
    EXPECT_NEAR(at().y, sineIn.y, 1e-3f);
    // This makes 4 + 4 + 2 + 18 = 28 frames. The seventh leg begins in that last frame but has not
    // moved the element yet.
    recorder.stepFrames(engine, 18);
    ASSERT_EQ(recorder.legs().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Leg& leg = recorder.legs()[i];
        EXPECT_EQ(leg.target, start + amplitude * static_cast<float>(expected[i].side)) << i;
        EXPECT_EQ(leg.duration, expected[i].duration) << i;
        EXPECT_EQ(leg.curve, expected[i].curve) << i;
        EXPECT_EQ(leg.frame, expected[i].frame) << i;
    }
    EXPECT_EQ(at(), start) << "the leg home begun in frame 24 has arrived";
    EXPECT_LE(element.getComponents<UIMover>().size(), 2u) << "an arrived leg and the next";
}

TEST_F(UISwingerTest, RemovingTheSwingerStopsItsLegWhereItIs) {
    UISwinger& swinger = UISwinger::swing(element, 50, 0, 1.0f);
    // Eight frames out and two on the way home, so the removal falls in the middle of a leg.
    engine.stepFrames(10);
    SceneObject::destroy(swinger);
    engine.step();
    // The position is read after one more step; from then on nothing may move the element.
    const glm::vec2 stopped = at();
    engine.stepFrames(20);
    EXPECT_EQ(at(), stopped);
    EXPECT_TRUE(element.getComponents<UIMover>().empty());
}

TEST_F(UISwingerTest, SwingingAgainRestartsWithASingleLeg) {
    UISwinger& swinger = UISwinger::swing(element, 50, 0, 1.0f);
    engine.stepFrames(3);
    const glm::vec2 from = at();
    swinger.swing(10, 0, 0.5f);
    LegRecorder recorder(element);
    recorder.stepFrames(engine, 4);
    EXPECT_EQ(at(), from + glm::vec2(10.8f, 0));
    EXPECT_EQ(recorder.legs().size(), 2u) << "the new first leg, then the way back";
    // The new swing is centred where the element was when it restarted, not at the original x of
    // 300.
    EXPECT_EQ(swinger.startX, from.x);
}

}  // namespace
}  // namespace toolkit
