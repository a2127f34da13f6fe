// The last frame of every tweener lands where its curve ends: start + difference x apply(1).
// That is the target itself for a curve ending at 1, and the start again for a curve that goes
// there and back.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/engine/engine.hpp"
#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"
#include "toolkit/tween/scaler.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

using testsupport::atFrameDelta;

// Up to the target at half time and back to the start: apply(1) = 0.
class ThereAndBack : public InterpolationMain {
public:
    float apply(float a) const override { return 4.0f * a * (1.0f - a); }
};

// Ends half way: apply(1) = 0.5.
class HalfWay : public InterpolationMain {
public:
    float apply(float a) const override { return a * 0.5f; }
};

const ThereAndBack kThereAndBack;
const HalfWay kHalfWay;

struct EndCase {
    const char* name;
    const InterpolationMain& curve;
    float end;  // where the curve ends, as a fraction of the way
};

const EndCase kEnds[] = {
    {"thereAndBack", kThereAndBack, 0.0f},
    {"halfWay", kHalfWay, 0.5f},
    {"linear", Interpolation::linear, 1.0f},
};

// Starts a one-second tween from `from` to `to` with the curve; reads back the tweened value.
struct Tweener {
    const char* name;
    glm::vec3 from;
    glm::vec3 to;
    std::function<void(SceneObject&, glm::vec3 from, glm::vec3 to, const InterpolationMain&, int& calls)>
        start;
    std::function<glm::vec3(const SceneObject&)> value;
};

const Tweener kTweeners[] = {
    {"mover",
     {1, 2, 3},
     {11, -8, 3.5f},
     [](SceneObject& o, glm::vec3 from, glm::vec3 to, const InterpolationMain& curve, int& calls) {
         o.transform().setPosition(from);
         Mover::move(
             o, to.x, to.y, to.z, 1.0f, [&calls] { ++calls; }, curve);
     },
     [](const SceneObject& o) { return o.transform().position(); }},
    {"rotater",
     {0, 0, 10},
     {0, 0, 90},
     [](SceneObject& o, glm::vec3 from, glm::vec3 to, const InterpolationMain& curve, int& calls) {
         o.transform().setEulerAngles(from);
         Rotater::rotate(
             o, to.x, to.y, to.z, 1.0f, [&calls] { ++calls; }, curve);
     },
     [](const SceneObject& o) { return o.transform().eulerAngles(); }},
    {"scaler",
     {1, 1, 1},
     {3, 2, 5},
     [](SceneObject& o, glm::vec3 from, glm::vec3 to, const InterpolationMain& curve, int& calls) {
         o.transform().setLocalScale(from);
         Scaler::startScale(
             o, to.x, to.y, to.z, 1.0f, [&calls](SceneObject&, std::int32_t) { ++calls; }, 0, curve);
     },
     [](const SceneObject& o) { return o.transform().localScale(); }},
    {"uiMover",
     {100, 100, 0},
     {300, 500, 0},
     [](SceneObject& o, glm::vec3 from, glm::vec3 to, const InterpolationMain& curve, int& calls) {
         o.transform().setPosition(from);
         UIMover::startMoveNonScaled(
             o, to.x, to.y, 1.0f, [&calls](SceneObject&, std::int32_t) { ++calls; }, 0, curve);
     },
     [](const SceneObject& o) { return o.transform().position(); }},
};

TEST(TweenLanding, TheLastFrameLandsWhereTheCurveEnds) {
    for (const Tweener& tweener : kTweeners) {
        for (const EndCase& end : kEnds) {
            platform::Engine engine{atFrameDelta(0.25f)};
            SceneObject& obj = SceneObject::create("tweened");
            int calls = 0;
            tweener.start(obj, tweener.from, tweener.to, end.curve, calls);
            engine.stepFrames(4);
            const glm::vec3 landed = tweener.value(obj);
            const glm::vec3 expected = tweener.from + (tweener.to - tweener.from) * end.end;
            const std::string what = std::string(tweener.name) + " " + end.name;
            EXPECT_NEAR(landed.x, expected.x, 1e-3f) << what;
            EXPECT_NEAR(landed.y, expected.y, 1e-3f) << what;
            EXPECT_NEAR(landed.z, expected.z, 1e-3f) << what;
            EXPECT_EQ(calls, 1) << what;
            engine.stepFrames(2);  // gone: nothing writes the value again
            EXPECT_EQ(tweener.value(obj), landed) << what;
            EXPECT_TRUE(obj.components().empty()) << what;
        }
    }
}

TEST(TweenLanding, ACurveEndingAtOneLandsExactlyOnTheTarget) {
    // 1 + (1e-8 - 1) is 0 in float: start + difference misses such a target by rounding.
    platform::Engine engine;  // 60 frames per second
    SceneObject& obj = SceneObject::create("tweened");
    obj.transform().setPosition({1, 1e7f, -0.1f});
    Mover::move(obj, 1e-8f, 0.3f, 12345.678f, 1.0f, {}, Interpolation::sineOut);
    SceneObject& element = SceneObject::create("element");
    element.transform().setPosition({1e7f, 0.3f, 0});
    UIMover::startMoveNonScaled(element, 1e-8f, 12345.678f, 1.0f);
    engine.stepFrames(60);
    EXPECT_EQ(obj.transform().position(), glm::vec3(1e-8f, 0.3f, 12345.678f));
    EXPECT_EQ(glm::vec2(element.transform().position()), glm::vec2(1e-8f, 12345.678f));
}

}  // namespace
}  // namespace toolkit
