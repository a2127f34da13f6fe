/*
 * Runs UIShaker and follows the UIMover legs it starts one after another on the same element. A
 * shake goes out by half a leg, crosses from side to side in full legs, returns by half a leg and
 * then calls back once. LegRecorder looks at the movers before the first frame and after each
 * step, so it has to be created right after the shake to catch the first leg. The shaker itself
 * stays on the element when done, while the legs remove themselves.
 */
#include "toolkit/ui_tween/ui_shaker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/toolkit/ui_tween/leg_recorder.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

constexpr float kSineOutHalf = 0.70710678f;  // sin 45: sineOut half way

using platform::ObjectRef;
using platform::SceneObject;
using platform::Time;
using test_support::Leg;
using test_support::LegRecorder;

using testsupport::atFrameDelta;

// 0.125 s per frame: a full leg of 1 s is 8 frames, a half leg 4, all exactly.
class UIShakerTest : public ::testing::Test {
protected:
    // The z of 3 is there to show that a shake in x and y leaves depth alone.
    SceneObject& makeElement() {
        SceneObject& element = SceneObject::create("element");
        element.addComponent<platform::RectTransform>(200.0f, 80.0f);
        element.transform().setPosition({540, 960, 3});
        return element;
    }
    glm::vec2 at(const SceneObject& element) const { return glm::vec2(element.transform().position()); }

    platform::Engine engine{atFrameDelta(0.125f)};
};

// What the closing callback was given and the frame it ran in.
struct Ending {
    SceneObject* object;
    std::int32_t parameter;
    std::int64_t frame;
};

TEST_F(UIShakerTest, ShakesOutAndBackTimesLegsThenReturnsAndCallsBackOnce) {
    struct Case {
        std::int32_t times;
        std::vector<int> sides;        // -1: start - amplitude, 1: start + amplitude, 0: start
        std::vector<float> durations;  // x duration
    };
    // A shake of n times has n + 1 legs, the first and last of half length, so together they take
    // n durations: for 3 times, 0.5 + 1 + 1 + 0.5 = 3. The sides alternate, starting with start -
    // amplitude.
    const Case cases[] = {
        {1, {-1, 0}, {0.5f, 0.5f}},
        {2, {-1, 1, 0}, {0.5f, 1, 0.5f}},
        {3, {-1, 1, -1, 0}, {0.5f, 1, 1, 0.5f}},
        {4, {-1, 1, -1, 1, 0}, {0.5f, 1, 1, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        // Hides the fixture's engine, so that frames count from 0 in each case.
        platform::Engine engine{atFrameDelta(0.125f)};
        SceneObject& element = makeElement();
        std::vector<Ending> endings;
        // 10 across is 10.8 pixels, 20 down 38.4 on the 1080 x 1920 screen.
        UIShaker& shaker = UIShaker::shake(
            element, 10, 20, 1.0f, c.times,
            [&](SceneObject& o, std::int32_t p) {
                endings.push_back({&o, p, Time::frameCount()});
            },
            42);
        EXPECT_FLOAT_EQ(shaker.shakeX, 10.8f);
        EXPECT_FLOAT_EQ(shaker.shakeY, 38.4f);
        const glm::vec2 start(540, 960);
        // Read back from the shaker instead of written as 10.8 and 38.4, so that the leg targets
        // can be compared exactly.
        const glm::vec2 amplitude(shaker.shakeX, shaker.shakeY);
        LegRecorder recorder(element);
        recorder.stepFrames(engine, c.times * 8);
        ASSERT_EQ(recorder.legs().size(), c.sides.size()) << c.times;
        float seconds = 0.0f;
        for (std::size_t i = 0; i < c.sides.size(); ++i) {
            const Leg& leg = recorder.legs()[i];
            const glm::vec2 target = start + amplitude * static_cast<float>(c.sides[i]);
            EXPECT_EQ(leg.target, target) << c.times << " leg " << i;
            EXPECT_EQ(leg.duration, c.durations[i]) << c.times << " leg " << i;
            // A leg starts in the same frame in which the one before it arrives, with no idle
            // frame between. For 2 times the legs start in frames 0, 4 and 12, and the shake ends
            // in frame 16.
            EXPECT_EQ(leg.frame, static_cast<int>(seconds * 8)) << c.times << " leg " << i;
            EXPECT_EQ(leg.curve, &Interpolation::linear);
            seconds += leg.duration;
        }
        EXPECT_EQ(seconds, static_cast<float>(c.times)) << "the shake takes times x duration";
        ASSERT_EQ(endings.size(), 1u) << c.times;
        EXPECT_EQ(endings[0].object, &element);
        EXPECT_EQ(endings[0].parameter, 42);
        EXPECT_EQ(endings[0].frame, c.times * 8);
        EXPECT_EQ(element.transform().position(), glm::vec3(540, 960, 3));

        // Two more seconds with no new leg and no second callback.
        recorder.stepFrames(engine, 16);
        EXPECT_EQ(endings.size(), 1u);
        EXPECT_EQ(recorder.legs().size(), c.sides.size());
        EXPECT_TRUE(element.getComponents<UIMover>().empty());
        EXPECT_NE(element.getComponent<UIShaker>(), nullptr) << "the shaker stays, idle";
        EXPECT_EQ(at(element), start);
    }
}

TEST_F(UIShakerTest, LegsPassTheShakersCurveAndParameter) {
    SceneObject& element = makeElement();
    std::vector<std::int32_t> parameters;
    UIShaker::shake(
        element, 10, 0, 1.0f, 2, [&](SceneObject&, std::int32_t p) { parameters.push_back(p); }, -8,
        Interpolation::sineOut);
    // The first leg is on the element as soon as shake returns, before any step.
    UIMover* leg = element.getComponent<UIMover>();
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->interpolation, &Interpolation::sineOut);
    EXPECT_EQ(leg->parameter, -8);
    engine.stepFrames(2);  // halfway through the first half leg
    EXPECT_NEAR(at(element).x, 540.0f - 10.8f * kSineOutHalf, 1e-3f);
    // Frame 16 in all: 2 times 1 s at 8 frames a second. The parameter arrives once, though each
    // leg carries it.
    engine.stepFrames(14);
    EXPECT_EQ(parameters, std::vector<std::int32_t>{-8});
}

// A count below 1 starts no lasting movement, and the callback never comes, so a caller must not
// wait for it.
TEST_F(UIShakerTest, FewerThanOneTimesDoesNotShakeForever) {
    for (const std::int32_t times : {0, -3}) {
        SceneObject& element = makeElement();
        int calls = 0;
        UIShaker::shake(
            element, 10, 20, 1.0f, times, [&](SceneObject&, std::int32_t) { ++calls; }, 0);
        engine.stepFrames(40);
        EXPECT_TRUE(element.getComponents<UIMover>().empty()) << times;
        EXPECT_EQ(at(element), glm::vec2(540, 960)) << times;
        EXPECT_EQ(calls, 0) << times;
    }
}

TEST_F(UIShakerTest, RemovingTheShakerStopsItsLegWhereItIs) {
    SceneObject& element = makeElement();
    int calls = 0;
    UIShaker& shaker = UIShaker::shake(
        element, 10, 20, 1.0f, 3, [&](SceneObject&, std::int32_t) { ++calls; }, 0);
    // The first half leg ends in frame 4, so this is 2 of 8 frames into the crossing to the other
    // side, away from the start position.
    engine.stepFrames(6);  // into the second leg
    // Destroys the component, not the element, which must keep its place without being moved back
    // to the start.
    SceneObject::destroy(shaker);
    // The position is read after this step, so that the removal has taken effect before the
    // element is expected to stand still.
    engine.step();
    const glm::vec2 stopped = at(element);
    engine.stepFrames(30);
    EXPECT_EQ(at(element), stopped);
    EXPECT_TRUE(element.getComponents<UIMover>().empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(UIShakerTest, ShakingAgainRestartsFromWhereTheElementIs) {
    SceneObject& element = makeElement();
    int calls = 0;
    UIShaker& shaker = UIShaker::shake(
        element, 10, 0, 1.0f, 3, [&](SceneObject&, std::int32_t) { ++calls; }, 0);
    engine.stepFrames(6);
    // A quarter of the way from -10.8 to +10.8, so 534.6 across. This, not 540, is the start of
    // the second shake and the place it returns to.
    const glm::vec2 from = at(element);
    // The short form passes no callback; the one from the first shake is kept and runs when this
    // one ends.
    shaker.shake(5, 0, 1.0f, 1);
    LegRecorder recorder(element);
    recorder.stepFrames(engine, 8);
    ASSERT_EQ(recorder.legs().size(), 2u) << "one leg at a time, the old one halted";
    EXPECT_EQ(at(element), from);
    // The interrupted shake does not report; the single call comes from the second one.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace toolkit
