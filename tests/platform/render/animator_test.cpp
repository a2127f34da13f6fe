/*
 * Steps a whole engine at a fixed quarter-second frame and checks how an animator starts,
 * switches, times and ends its states. The fixture hangs an arm below a body and gives the body's
 * animator three states, one of which carries keys for the arm. The tests then ask for states,
 * step, and read back the name, the time or the arm's local transform.
 */
#include "platform/render/animator.hpp"

#include <gtest/gtest.h>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

class AnimatorFixture : public ::testing::Test {
protected:
    AnimatorFixture() {
        arm.transform().setParent(&body.transform());
        anim.addState("SkyDive_Flying", 1.0f);
        // Half a second long and not looping, so two steps of 0.25 s finish it and pass control to
        // the named next state.
        anim.addState("SkyDive_Flyingtofloat 0", 0.5f, false, "SkyDive_Flying");
        AnimationState& dance = anim.addState("SkyDive_Dance", 1.0f);
        dance.tracks.push_back(
            {"arm", {{0.0f, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {1.0f, {0, 2, 0}, {0, 0, 90}, {1, 1, 1}}}});
    }
    // Declared ahead of the object references because members are initialised in order: the engine
    // exists before the first create() and outlives the objects' use.
    Engine engine{[] {
        EngineConfig c;
        c.frameDelta = 0.25f;
        return c;
    }()};
    SceneObject& body = SceneObject::create("body");
    SceneObject& arm = SceneObject::create("arm");
    Animator& anim = body.addComponent<Animator>();
};

}  // namespace

TEST_F(AnimatorFixture, FirstStatePlaysUntilAnotherIsAsked) {
    EXPECT_EQ(anim.currentState(), "");
    engine.step();
    EXPECT_EQ(anim.currentState(), "SkyDive_Flying");
    EXPECT_TRUE(anim.play("SkyDive_Dance"));
    EXPECT_TRUE(anim.isPlaying("SkyDive_Dance"));
    // play() switches at once, without waiting for a step, and the new state begins at zero.
    EXPECT_EQ(anim.stateTime(), 0.0f);
}

TEST_F(AnimatorFixture, UnknownStateWarnsAndKeepsTheCurrentOne) {
    ConsoleCapture capture;
    engine.step();
    EXPECT_FALSE(anim.play("SkyDive_Swim"));
    EXPECT_EQ(anim.currentState(), "SkyDive_Flying");
    EXPECT_TRUE(capture.contains(LogChannel::Warning, "state \"SkyDive_Swim\" could not be found"));
}

TEST_F(AnimatorFixture, TracksMoveTheChildAlongTheirKeys) {
    anim.play("SkyDive_Dance");
    engine.step();  // 0.25 s in
    // A quarter of the way between the keys at 0 s and 1 s: 2 * 0.25 = 0.5 up and 90 * 0.25 = 22.5
    // degrees.
    EXPECT_NEAR(arm.transform().localPosition().y, 0.5f, 1e-5f);
    EXPECT_NEAR(arm.transform().localEulerAngles().z, 22.5f, 1e-3f);
    engine.step();
    EXPECT_NEAR(arm.transform().localPosition().y, 1.0f, 1e-5f);
    engine.stepFrames(3);  // 1.25 s: looped back to a quarter
    EXPECT_NEAR(arm.transform().localPosition().y, 0.5f, 1e-4f);
}

TEST_F(AnimatorFixture, AskingForThePlayingStateKeepsItsTime) {
    anim.play("SkyDive_Dance");
    engine.stepFrames(2);
    const int changes = anim.stateChanges();
    anim.play("SkyDive_Dance");
    EXPECT_FLOAT_EQ(anim.stateTime(), 0.5f);
    EXPECT_EQ(anim.stateChanges(), changes);
    // An explicit start time restarts even the playing state, whereas the call without one left
    // its time at 0.5.
    anim.play("SkyDive_Dance", 0.0f);
    EXPECT_FLOAT_EQ(anim.stateTime(), 0.0f);
}

TEST_F(AnimatorFixture, ANonLoopingStateHandsOverToItsNext) {
    anim.play("SkyDive_Flyingtofloat 0");
    engine.step();
    EXPECT_EQ(anim.currentState(), "SkyDive_Flyingtofloat 0");
    EXPECT_FLOAT_EQ(anim.normalizedTime(), 0.5f);
    engine.step();
    EXPECT_EQ(anim.currentState(), "SkyDive_Flying");
}

TEST_F(AnimatorFixture, GameTimeScaleFreezesIt) {
    anim.play("SkyDive_Dance");
    Time::setTimeScale(0.0f);
    engine.stepFrames(4);
    EXPECT_EQ(anim.stateTime(), 0.0f);
}
