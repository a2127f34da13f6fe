// What every tween shares: its callback runs once at arrival, and never when the scene
// object goes first (destroyed, or its scene unloaded); several tweens share one object.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/timer/timer.hpp"
#include "toolkit/tween/move_rotate.hpp"
#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"
#include "toolkit/tween/scaler.hpp"
#include "toolkit/tween/swing_scaler.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

using testsupport::atFrameDelta;

// Each starts a tween that takes 1 second (4 frames of 0.25 s) and counts its callback.
struct Starter {
    const char* name;
    // The tween's callback keeps a reference to the int, so the counter must outlive the tween;
    // the fixture's member does.
    std::function<void(SceneObject&, int&)> start;
};

// Shared by the parameterised starters: the callback must be handed the very object the tween was
// started on and the 9 the starter passed, not just run.
void countParameterised(int& calls, SceneObject& expectedObject, SceneObject& o, std::int32_t p) {
    EXPECT_EQ(&o, &expectedObject);
    EXPECT_EQ(p, 9);
    ++calls;
}

const Starter kStarters[] = {
    {"mover_plain", [](SceneObject& o, int& n) { Mover::move(o, 1, 2, 3, 1.0f, [&n] { ++n; }); }},
    {"mover_parameterised",
     [](SceneObject& o, int& n) {
         Mover::move(
             o, 1, 2, 3, 1.0f, [&n, &o](SceneObject& at, std::int32_t p) { countParameterised(n, o, at, p); },
             9, Interpolation::sineOut);
     }},
    {"rotater", [](SceneObject& o, int& n) { Rotater::rotate(o, 0, 90, 0, 1.0f, [&n] { ++n; }); }},
    {"scaler_plain", [](SceneObject& o, int& n) { Scaler::startScale(o, 2, 2, 2, 1.0f, [&n] { ++n; }); }},
    {"scaler_parameterised",
     [](SceneObject& o, int& n) {
         Scaler::startScale(
             o, 2, 2, 2, 1.0f, [&n, &o](SceneObject& at, std::int32_t p) { countParameterised(n, o, at, p); },
             9);
     }},
    {"move_rotate",
     [](SceneObject& o, int& n) {
         MoveRotate::moveRotate(
             o, 1, 2, 3, 0, 90, 0, 1.0f, [&n] { ++n; }, Interpolation::linear);
     }},
    // Two legs of 0.5 s.
    {"swing_once", [](SceneObject& o, int& n) { SwingScaler::swingOnce(o, 0.5f, 1.0f, [&n] { ++n; }); }},
};

// Members are built in the order they are declared: the engine has to come before obj, which is
// created as the fixture is set up, before the test body runs.
class TweenLifecycle : public ::testing::TestWithParam<Starter> {
protected:
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& obj = SceneObject::create("tweened");
    int calls = 0;
};

TEST_P(TweenLifecycle, CallsBackOnceAtArrivalAndRemovesItself) {
    GetParam().start(obj, calls);
    // 0.75 s of the 1 s: one frame short of arrival.
    engine.stepFrames(3);
    EXPECT_EQ(calls, 0);
    engine.step();
    EXPECT_EQ(calls, 1);
    // Twice the tween's length again, so a tween that restarted or stayed on would show up as a
    // second call.
    engine.stepFrames(8);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(obj.components().empty());  // every tween removed itself, the object stays
    EXPECT_NE(SceneObject::find("tweened"), nullptr);
}

TEST_P(TweenLifecycle, DestroyingTheObjectFirstEndsItWithoutACallback) {
    GetParam().start(obj, calls);
    // Half way, so the tween is running and still owes its callback when the object goes.
    engine.stepFrames(2);
    SceneObject::destroy(obj);
    engine.stepFrames(8);
    EXPECT_EQ(calls, 0);
}

TEST_P(TweenLifecycle, ObjectDestroyedEarlierInTheArrivalFrameGetsNoCallback) {
    // The timer runs before the tween in each frame and ends the object in the arrival frame.
    Timer::startTimer(obj, 1.0f, 0.0f, [this] { SceneObject::destroy(obj); });
    // Started after the timer, which is what puts it behind the timer in the frame. Both last 1 s,
    // so they fall due together in frame 4; with the two starts swapped, the tween would call back
    // before the object is destroyed.
    GetParam().start(obj, calls);
    engine.stepFrames(8);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SceneObject::find("tweened"), nullptr);
}

TEST_P(TweenLifecycle, LoadingAnotherSceneEndsItWithoutACallback) {
    engine.scenes().registerScene(0, "first", [] {});
    engine.scenes().registerScene(1, "second", [] {});
    engine.loadFirstScene(0);
    // Made after the first scene is loaded, so that it belongs to that scene and goes with it; the
    // fixture's obj was created before any scene was loaded.
    auto& inScene = SceneObject::create("in-scene");
    GetParam().start(inScene, calls);
    // One frame of four, so the load interrupts a tween that is already running.
    engine.step();
    platform::SceneLoader::loadScene(1);
    engine.stepFrames(8);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SceneObject::find("in-scene"), nullptr);
}

// The entry's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(EveryTween, TweenLifecycle, ::testing::ValuesIn(kStarters),
                         [](const ::testing::TestParamInfo<Starter>& info) {
                             return std::string(info.param.name);
                         });

TEST(SeveralTweens, DifferentPropertiesOfOneObjectTweenTogether) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("tweened");
    std::string order;
    Mover::move(obj, 4, 0, 0, 1.0f, [&] { order += "move "; });
    Scaler::startScale(obj, 3, 3, 3, 0.5f, [&] { order += "scale "; });
    Rotater::rotate(obj, 0, 0, 90, 0.75f, [&] { order += "turn "; });
    // At 0.5 s the move is half way, 4 x 0.5 = 2, while the scale has just arrived at 3.
    engine.stepFrames(2);
    EXPECT_EQ(obj.transform().position(), glm::vec3(2, 0, 0));
    EXPECT_EQ(obj.transform().localScale(), glm::vec3(3.0f));
    engine.stepFrames(2);
    // Callbacks come in order of arrival, not of starting: the scale in frame 2, the turn in frame
    // 3, the move in frame 4.
    EXPECT_EQ(order, "scale turn move ");
    EXPECT_EQ(obj.transform().position(), glm::vec3(4, 0, 0));
    EXPECT_NEAR(obj.transform().eulerAngles().z, 90.0f, 1e-3f);
    EXPECT_TRUE(obj.components().empty());
}

// Neither mover stops or replaces the other. Each works out the position from its own start and
// writes it whole, so the one started later overwrites the other's value in the same frame.
TEST(SeveralTweens, TwoMoversOnOneObjectBothWriteAndTheLaterWinsWhileBothRun) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("tweened");
    int first = 0;
    int second = 0;
    Mover::move(obj, 8, 0, 0, 1.0f, [&] { ++first; });
    Mover::move(obj, 0, 4, 0, 0.5f, [&] { ++second; });
    engine.step();
    // The first mover alone would give (2, 0, 0) after 0.25 s of 1 s; the second, half way through
    // its 0.5 s, leaves (0, 2, 0).
    EXPECT_EQ(obj.transform().position(), glm::vec3(0, 2, 0));
    engine.step();
    EXPECT_EQ(obj.transform().position(), glm::vec3(0, 4, 0));
    EXPECT_EQ(second, 1);
    // The first goes on from its own start: the position jumps back onto its path.
    engine.step();
    // 0.75 of the way from 0 to 8 is 6, and y is back at 0 because the first mover started there.
    EXPECT_EQ(obj.transform().position(), glm::vec3(6, 0, 0));
    engine.step();
    EXPECT_EQ(obj.transform().position(), glm::vec3(8, 0, 0));
    EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace toolkit
