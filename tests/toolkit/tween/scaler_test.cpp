/*
 * Runs Scaler tweens on the local scale of one object, with 0.25 s per frame. Starting without a
 * callback reuses a Scaler already on the object and keeps its curve and callbacks, while the
 * callback forms add a new one for each call. Arrival sets the exact target, runs the callbacks
 * once and removes the Scaler; stopping it or giving no duration removes it without a callback.
 */
#include "toolkit/tween/scaler.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

constexpr float kSineInHalf = 0.29289322f;  // 1 - cos 45: sineIn half way

using platform::ObjectRef;
using platform::SceneObject;

using testsupport::atFrameDelta;

class ScalerTest : public ::testing::Test {
protected:
    // Members are built in the order of declaration, so the engine exists before obj is created
    // and outlives the reference. Keep it first.
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& obj = SceneObject::create("scaled");
};

TEST_F(ScalerTest, StaticStartWithoutCallbackReusesTheScalerWithItsCallbacksAndCurve) {
    std::vector<std::int32_t> parameters;
    Scaler& first = Scaler::startScale(
        obj, 2, 2, 2, 1.0f, [&](SceneObject&, std::int32_t p) { parameters.push_back(p); }, 7,
        Interpolation::sineIn);
    engine.step();
    Scaler& again = Scaler::startScale(obj, 3, 3, 3, 0.5f);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.interpolation, &Interpolation::sineIn);
    EXPECT_EQ(again.parameter, 7);
    EXPECT_EQ(obj.getComponents<Scaler>().size(), 1u);
    const float from = obj.transform().localScale().x;
    EXPECT_FLOAT_EQ(again.startX, from);  // restarted from where the scale is now
    engine.step();
    // One frame is half of the new 0.5 s. The kept sineIn curve gives 0.29289322 of the way there,
    // where a linear one would give 0.5, so this shows that the curve is really used and not just
    // stored.
    const float halfway = from + (3 - from) * kSineInHalf;
    EXPECT_NEAR(obj.transform().localScale().x, halfway, 1e-6f);
    engine.step();
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(3.0f));
    EXPECT_EQ(parameters, std::vector<std::int32_t>{7});
}

TEST_F(ScalerTest, StaticStartWithoutCallbackAddsALinearScalerWhenThereIsNone) {
    Scaler& scaler = Scaler::startScale(obj, 3, 5, 1, 1.0f);
    EXPECT_EQ(scaler.interpolation, &Interpolation::linear);
    engine.stepFrames(2);
    // Half way from the initial scale of 1: x is 1 + 2 * 0.5 = 2, y is 1 + 4 * 0.5 = 3 and z has
    // nowhere to go. These values are exact in float.
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(2, 3, 1));
    engine.stepFrames(2);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(3, 5, 1));
}

TEST_F(ScalerTest, CallbackFormsAddAScalerEachCall) {
    int calls = 0;
    Scaler& a = Scaler::startScale(obj, 2, 2, 2, 1.0f, [&] { ++calls; });
    const auto count = [&](SceneObject&, std::int32_t) { ++calls; };
    // The durations differ, so the three end in frames 4, 2 and 3. Each must report its own end,
    // and one that finishes must not take the others with it.
    Scaler& b = Scaler::startScale(obj, 2, 2, 2, 0.5f, count, 0);
    Scaler& c = Scaler::startScale(obj, 2, 2, 2, 0.75f, count, 0, Interpolation::sine);
    EXPECT_NE(&a, &b);
    EXPECT_NE(&b, &c);
    EXPECT_EQ(obj.getComponents<Scaler>().size(), 3u);
    engine.stepFrames(4);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(obj.getComponents<Scaler>().empty());
}

TEST_F(ScalerTest, ArrivalCallsTheParameterisedThenThePlainCallbackOnceAndLandsExactly) {
    std::vector<std::string> calls;
    // The start is far from the target in magnitude, so that start plus difference misses it: 1e7
    // + (0.3 - 1e7) is 0 in float. Only setting the target itself passes the exact check below.
    obj.transform().setLocalScale({1.0f, 1e7f, 0.3f});
    ObjectRef<Scaler> scaler(&Scaler::startScale(
        obj, 1e-8f, 0.3f, -2.5e-6f, 1.0f,
        [&](SceneObject& o, std::int32_t p) {
            EXPECT_EQ(&o, &obj);
            calls.push_back("parameterised " + std::to_string(p));
        },
        3, Interpolation::bounceOut));
    // The start above sets just the parameterised form, so the plain one is assigned directly to
    // have both on one Scaler. The parameterised one runs first here, the reverse of the Mover's
    // order.
    scaler->noParameterAction = [&] { calls.push_back("plain"); };
    engine.stepFrames(3);
    EXPECT_TRUE(calls.empty());
    engine.step();
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(1e-8f, 0.3f, -2.5e-6f));
    EXPECT_EQ(calls, (std::vector<std::string>{"parameterised 3", "plain"}));
    EXPECT_FALSE(scaler);
    engine.stepFrames(3);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ScalerTest, StopScaleLeavesTheScaleWithoutACallback) {
    int calls = 0;
    ObjectRef<Scaler> scaler(&Scaler::startScale(obj, 5, 5, 5, 1.0f, [&] { ++calls; }));
    engine.stepFrames(2);
    scaler->stopScale();
    engine.step();
    EXPECT_FALSE(scaler);
    engine.stepFrames(4);
    // Two of four frames bring the scale from 1 to 1 + 4 * 0.5 = 3, and it must stay there.
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(3.0f));
    EXPECT_EQ(calls, 0);
}

TEST_F(ScalerTest, WithoutADurationRemovesItselfWithoutScaling) {
    int calls = 0;
    ObjectRef<Scaler> scaler(&Scaler::startScale(obj, 5, 5, 5, 0.0f, [&] { ++calls; }));
    engine.step();
    EXPECT_FALSE(scaler);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(1.0f));
    EXPECT_EQ(calls, 0);
}

TEST_F(ScalerTest, SetScaleSetsTheLocalScaleAtOnce) {
    Scaler::setScale(obj, 2, 3, 4);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(2, 3, 4));
    Scaler::setScale(obj, 0.5f);
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(0.5f));
}

}  // namespace
}  // namespace toolkit
