/*
 * Checks a SwingScaler, which pulses an object's scale by starting one Scaler leg after another. A
 * swing goes from the present scale to the maximum, then through the middle to the minimum and
 * back, without end; swingOnce makes one pulse, calls back and removes itself. The arrival of a
 * leg starts the next one, so the tests also check that a restart, a stop or a removal leaves no
 * stray leg running.
 */
#include "toolkit/tween/swing_scaler.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::ObjectRef;
using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

// 0.125 s per frame: a leg of 1 s is 8 frames, one of 0.5 s is 4, all exactly.
class SwingScalerTest : public ::testing::Test {
protected:
    // Reads x alone, which stands for the whole scale as long as the swing is uniform; the first
    // test checks that it is.
    float scale() const { return obj.transform().localScale().x; }

    // Declared before obj so that the engine exists when the object is created.
    platform::Engine engine{atFrameDelta(0.125f)};
    SceneObject& obj = SceneObject::create("pulsing");
};

struct Sample {
    int frame;
    float scale;
};

// Half way along the two curves of a swing: sin 45 and 1 - cos 45.
constexpr float kSineOutHalf = 0.70710678f;
constexpr float kSineInHalf = 0.29289322f;

TEST_F(SwingScalerTest, SwingRunsItsLegsInOrderEachHalfTheDuration) {
    const float middle = (1.2f + 0.8f) * 0.5f;
    SwingScaler& swinger = SwingScaler::swing(obj, 0.8f, 1.2f, 2.0f);
    // These are 1 and 1 while the leg to the maximum runs. Once it has arrived and the leg back to
    // the middle has begun they are 0 and -1, as the end of this test checks.
    EXPECT_EQ(swinger.nextState, 1);
    EXPECT_EQ(swinger.direction, 1);
    // From 1 to max, middle, min, middle, max: out of the middle with sineOut, out of an
    // extreme with sineIn.
    const Sample samples[] = {
        {4, 1.0f + 0.2f * kSineOutHalf},
        {8, 1.2f},
        {12, 1.2f + (middle - 1.2f) * kSineInHalf},
        {16, middle},
        {20, middle + (0.8f - middle) * kSineOutHalf},
        {24, 0.8f},
        {28, 0.8f + (middle - 0.8f) * kSineInHalf},
        {32, middle},
        {36, middle + (1.2f - middle) * kSineOutHalf},
        {40, 1.2f},
    };
    int frame = 0;
    for (const Sample& s : samples) {
        // Sample frames count from the start of the swing, so only the difference is stepped: for
        // the sample at 12 after the one at 8, that is 4 frames.
        engine.stepFrames(s.frame - frame);
        frame = s.frame;
        EXPECT_NEAR(scale(), s.scale, 1e-6f) << "frame " << frame;
        EXPECT_EQ(obj.transform().localScale(), glm::vec3(scale())) << "uniform";
        EXPECT_EQ(obj.getComponents<Scaler>().size(), 1u) << "one leg at a time";
    }
    // The max leg arrived in frame 40 and the leg back to the middle has begun.
    EXPECT_EQ(swinger.nextState, 0);
    EXPECT_EQ(swinger.direction, -1);
    // uiScaler has to follow the leg now running, since each leg's Scaler removes itself on
    // arrival.
    EXPECT_EQ(swinger.uiScaler.get(), obj.getComponent<Scaler>());
}

TEST_F(SwingScalerTest, SwingOnceMakesOnePulseAndEndsAtOne) {
    std::vector<std::int64_t> finished;
    // The pulse of 1 s has two legs of 0.5 s, 4 frames each: up to 1 + 0.2 = 1.2, then back to 1.
    // In frame 6 the scale is 1.2 - 0.2 * 0.29289322 = 1.141.
    ObjectRef<SwingScaler> swinger(
        &SwingScaler::swingOnce(obj, 0.2f, 1.0f, [&] { finished.push_back(Time::frameCount()); }));
    EXPECT_TRUE(swinger->once);
    const Sample samples[] = {
        {2, 1.0f + 0.2f * kSineOutHalf},
        {4, 1.2f},
        {6, 1.2f - 0.2f * kSineInHalf},
        {8, 1.0f},
    };
    int frame = 0;
    for (const Sample& s : samples) {
        engine.stepFrames(s.frame - frame);
        frame = s.frame;
        EXPECT_NEAR(scale(), s.scale, 1e-6f) << "frame " << frame;
    }
    // The samples allow a small error; the end must be exactly 1, so that repeated pulses cannot
    // let the scale drift.
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_EQ(finished, std::vector<std::int64_t>{8});
    EXPECT_FALSE(swinger);
    engine.stepFrames(10);
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_TRUE(obj.getComponents<Scaler>().empty());
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(SwingScalerTest, SwingingAgainRestartsWithASingleLeg) {
    SwingScaler& swinger = SwingScaler::swing(obj, 0.8f, 1.2f, 2.0f);
    engine.stepFrames(4);
    // The first leg is only half done, at about 1.141. If it kept running beside the new one, two
    // Scalers would write the same scale.
    swinger.swing(0.5f, 1.5f, 1.0f);  // legs of 0.5 s from where the scale is now
    engine.stepFrames(4);
    EXPECT_EQ(scale(), 1.5f);
    EXPECT_EQ(swinger.nextState, 0);
    engine.stepFrames(4);
    EXPECT_EQ(scale(), (1.5f + 0.5f) * 0.5f);
    EXPECT_EQ(obj.getComponents<Scaler>().size(), 1u);
}

TEST_F(SwingScalerTest, StopHaltsTheLegWhereItIs) {
    ObjectRef<SwingScaler> swinger(&SwingScaler::swing(obj, 0.5f, 2.0f, 2.0f));
    engine.stepFrames(3);
    const float at = scale();
    swinger->stop();
    // Ten frames are more than the five the halted leg had left, so a leg still running, or a next
    // one, would change the scale.
    engine.stepFrames(10);
    EXPECT_EQ(scale(), at);
    EXPECT_FALSE(swinger);
    EXPECT_TRUE(obj.getComponents<Scaler>().empty());
}

TEST_F(SwingScalerTest, StopOnTheObjectSetsTheScale) {
    SwingScaler::swing(obj, 0.5f, 2.0f, 2.0f);
    engine.stepFrames(3);
    SwingScaler::stop(obj, 1.0f);
    // The scale is checked before any step: this form of stop sets it at once, where stop on the
    // component leaves it as it is.
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(1.0f));
    engine.stepFrames(10);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(1.0f));
    EXPECT_EQ(obj.getComponent<SwingScaler>(), nullptr);
}

TEST_F(SwingScalerTest, StopOnAnObjectWithoutASwingScalerDoesNothing) {
    obj.transform().setLocalScale({2, 3, 4});
    // A Scaler that belongs to no swing is on the object, so a stop that removed any Scaler it
    // found would be caught.
    Scaler::startScale(obj, 5, 5, 5, 1.0f);
    SwingScaler::stop(obj, 1.0f);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(2, 3, 4));
    engine.stepFrames(8);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(5.0f));  // the plain scaler ran on
}

TEST_F(SwingScalerTest, RemovingTheSwingScalerStopsItsLeg) {
    SwingScaler& swinger = SwingScaler::swing(obj, 0.5f, 2.0f, 2.0f);
    engine.stepFrames(3);
    SceneObject::destroy(swinger);  // not through stop(): the leg must not call back into it
    engine.step();
    // The scale is read after the step that carries out the removal, so the test does not depend
    // on whether the leg still moves in that frame.
    const float at = scale();
    // Twenty frames are 2.5 s, more than two legs of 1 s, so a leg that lived on or started
    // another would show.
    engine.stepFrames(20);
    EXPECT_EQ(scale(), at);
    EXPECT_TRUE(obj.getComponents<Scaler>().empty());
}

}  // namespace
}  // namespace toolkit
