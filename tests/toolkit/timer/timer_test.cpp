#include "toolkit/timer/timer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::ObjectRef;
using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

// Frame numbers (Time::frameCount, 1 for the first step) in which something happened.
using Frames = std::vector<std::int64_t>;

Callback recordFrame(Frames& frames) {
    return [&frames] { frames.push_back(Time::frameCount()); };
}

class TimerAt60Fps : public ::testing::Test {
protected:
    platform::Engine engine;  // virtual clock, 60 frames per second
    SceneObject& obj = SceneObject::create("timed");
};

// 0.3125 s per frame is exact in binary, so the frame of every expiry is known exactly.
class TimerAtExactDelta : public ::testing::Test {
protected:
    platform::Engine engine{atFrameDelta(0.3125f)};
    SceneObject& obj = SceneObject::create("timed");
};

TEST_F(TimerAt60Fps, OneShotFiresInTheFrameTheAccumulatedDeltaReachesItsTime) {
    Frames fired;
    ObjectRef<Timer> timer(&Timer::startTimer(obj, 4.0f, 0.0f, recordFrame(fired)));
    double accumulated = 0.0;
    std::int64_t reachedAt = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        engine.step();
        accumulated += Time::deltaTime();
        if (reachedAt == 0 && accumulated >= 4.0) reachedAt = frame;
    }
    EXPECT_EQ(reachedAt, 240);
    EXPECT_EQ(fired, Frames{reachedAt});
    EXPECT_FALSE(timer);                             // a one-shot removes itself
    EXPECT_NE(SceneObject::find("timed"), nullptr);  // and only itself
}

TEST_F(TimerAt60Fps, NoTimeLeftAtTheStartFiresAtTheFirstStep) {
    for (float start : {0.0f, -1.0f}) {
        Frames fired;
        const std::int64_t startFrame = Time::frameCount();
        Timer::startTimer(obj, start, 0.0f, recordFrame(fired));
        engine.stepFrames(5);
        EXPECT_EQ(fired, Frames{startFrame + 1}) << "starting at " << start;
    }
}

TEST_F(TimerAtExactDelta, RepeatingTimerCarriesItsOvershoot) {
    // Expiries where the accumulated time crosses 1, 2, 3, 4 s: 1.25, 2.1875, 3.125, 4.0625.
    // Re-arming from the full interval instead would give frames 4, 8, 12, 16.
    Frames fired;
    Timer& timer = Timer::startTimer(obj, 1.0f, 1.0f, recordFrame(fired));
    engine.step();
    EXPECT_FLOAT_EQ(timer.timerValue, 0.6875f);
    engine.stepFrames(3);
    EXPECT_FLOAT_EQ(timer.timerValue, 0.75f);  // -0.25 left over, plus the interval
    engine.stepFrames(12);
    EXPECT_EQ(fired, (Frames{4, 7, 10, 13, 16}));
}

TEST_F(TimerAtExactDelta, IntervalShorterThanAFrameExpiresOncePerFrame) {
    Frames fired;
    Timer& timer = Timer::startTimer(obj, 0.125f, 0.125f, recordFrame(fired));
    engine.stepFrames(6);
    // No catching up inside a frame: once per frame, however far behind the countdown is.
    EXPECT_EQ(fired, (Frames{1, 2, 3, 4, 5, 6}));
    EXPECT_LE(timer.timerValue, 0.125f);
}

TEST_F(TimerAt60Fps, TimeScaleZeroFreezesTheCountdown) {
    Frames fired;
    Frames firedAtZero;
    Timer& timer = Timer::startTimer(obj, 1.0f, 0.0f, recordFrame(fired));
    Timer::startTimer(obj, 0.0f, 0.0f, recordFrame(firedAtZero));
    Time::setTimeScale(0.0f);
    engine.stepFrames(600);
    EXPECT_TRUE(fired.empty());
    EXPECT_FLOAT_EQ(timer.timerValue, 1.0f);
    EXPECT_EQ(firedAtZero, Frames{1});  // already at 0: expires even when frozen
    Time::setTimeScale(1.0f);
    engine.stepFrames(70);
    EXPECT_EQ(fired, Frames{660});
}

TEST_F(TimerAtExactDelta, CallbackDestroyingItsOwnObjectEndsEveryTimerOnIt) {
    int destroyerCalls = 0;
    Frames later;
    ObjectRef<SceneObject> ref(&obj);
    Timer::startTimer(obj, 0.5f, 0.5f, [&] {
        ++destroyerCalls;
        SceneObject::destroy(obj);
    });
    // Expires in the same frame, after the first: its object is already going.
    ObjectRef<Timer> second(&Timer::startTimer(obj, 0.5f, 0.5f, recordFrame(later)));
    engine.stepFrames(10);
    EXPECT_EQ(destroyerCalls, 1);
    EXPECT_TRUE(later.empty());
    EXPECT_FALSE(ref);
    EXPECT_FALSE(second);
}

TEST_F(TimerAtExactDelta, LoadingASceneCancelsItsTimers) {
    engine.scenes().registerScene(0, "first", [] {});
    engine.scenes().registerScene(1, "second", [] {});
    engine.loadFirstScene(0);
    Frames fired;
    auto& inScene = SceneObject::create("in-scene");
    Timer::startTimer(inScene, 1.0f, 0.0f, recordFrame(fired));
    engine.step();
    platform::SceneLoader::loadScene(1);
    engine.stepFrames(10);
    EXPECT_TRUE(fired.empty());
}

TEST_F(TimerAtExactDelta, StaticReloadWithZeroFiresOnceMoreThenRemovesTheTimer) {
    Frames fired;
    ObjectRef<Timer> timer(&Timer::startTimer(obj, 1.0f, 1.0f, recordFrame(fired)));
    engine.stepFrames(4);  // first expiry, 0.75 s left in the next period
    Timer::reloadTimer(*timer, 0);
    EXPECT_FLOAT_EQ(timer->timerValue, 0.75f);  // the countdown is untouched
    engine.stepFrames(10);
    EXPECT_EQ(fired, (Frames{4, 7}));
    EXPECT_FALSE(timer);
}

TEST_F(TimerAtExactDelta, StaticReloadSetsTheIntervalFromAnInteger) {
    Timer& timer = Timer::startTimer(obj, 1.0f, 1.0f, Callback{});
    Timer::reloadTimer(timer, 3);
    EXPECT_FLOAT_EQ(timer.reloadValue, 3.0f);
    EXPECT_FLOAT_EQ(timer.timerValue, 1.0f);
}

TEST(TimerReload, ReloadOnATimerRestartsTheCountdownAndKeepsTheInterval) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("timed");
    Frames fired;
    Timer& timer = Timer::startTimer(obj, 1.5f, 3.0f, recordFrame(fired));
    engine.stepFrames(4);
    ASSERT_FLOAT_EQ(timer.timerValue, 0.5f);
    timer.reloadTimer(2.0f);
    EXPECT_FLOAT_EQ(timer.reloadValue, 3.0f);
    engine.stepFrames(20);
    EXPECT_EQ(fired, (Frames{12, 24}));  // 2 s after the reload, then every 3 s
}

TEST_F(TimerAtExactDelta, StopTimerInItsOwnCallbackStillRunsTheRestOfThatExpiry) {
    std::vector<std::string> calls;
    ObjectRef<Timer> timer(&Timer::startTimer(obj, 0.3125f, 0.5f, [&] { calls.push_back("plain"); }));
    timer->startTimer(
        0.3125f, 0.5f,
        [&](SceneObject&, std::int32_t) {
            calls.push_back("parameterised");
            timer->stopTimer();
        },
        0);
    timer->timerAction = [&](Timer&) { calls.push_back("timer"); };
    engine.step();
    EXPECT_FALSE(timer);  // removed after the frame
    engine.stepFrames(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"parameterised", "plain", "timer"}));
}

TEST_F(TimerAtExactDelta, CallbacksReceiveTheObjectTheParameterAndTheTimer) {
    SceneObject* seenObject = nullptr;
    std::int32_t seenParameter = 0;
    Timer* seenTimer = nullptr;
    Timer& parameterised = Timer::startTimer(
        obj, 0.25f, 0.0f,
        [&](SceneObject& o, std::int32_t p) {
            seenObject = &o;
            seenParameter = p;
        },
        -7);
    Timer& withTimer = Timer::startTimer(obj, 0.25f, 0.0f, [&](Timer& t) { seenTimer = &t; });
    EXPECT_NE(&parameterised, &withTimer);  // a new timer per call
    engine.step();
    EXPECT_EQ(seenObject, &obj);
    EXPECT_EQ(seenParameter, -7);
    EXPECT_EQ(seenTimer, &withTimer);
}

TEST_F(TimerAtExactDelta, RearmingFromItsOwnCallbackSwitchesToTheNewCallback) {
    std::vector<std::int32_t> seen;
    Timer* self = nullptr;
    self = &Timer::startTimer(
        obj, 0.25f, 0.0f,
        [&](SceneObject&, std::int32_t p) {
            seen.push_back(p);
            // Replaces the callback that is running right now.
            self->startTimer(
                0.5f, 0.0f, [&](SceneObject&, std::int32_t q) { seen.push_back(q * 10); }, 2);
        },
        1);
    // A one-shot is removed after its expiry frame even when re-armed in it.
    ObjectRef<Timer> ref(self);
    engine.stepFrames(4);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(ref);
}

TEST_F(TimerAtExactDelta, TimerCallbackCanRearmAndClearItself) {
    Frames parameterised;
    Frames timerCalls;
    Timer::startTimer(obj, 0.25f, 1.0f, [&](Timer& t) {
        timerCalls.push_back(Time::frameCount());
        t.startTimer(
            0.25f, 1.0f, [&](SceneObject&, std::int32_t) { parameterised.push_back(Time::frameCount()); }, 0);
        t.timerAction = nullptr;  // cleared while it runs: stays cleared
    });
    engine.stepFrames(9);
    EXPECT_EQ(timerCalls, Frames{1});
    // 0.25 s after the re-arm (frame 2, 0.0625 over), then 1 s later less that overshoot
    // (frame 5 ends at exactly 0), then a full second later.
    EXPECT_EQ(parameterised, (Frames{2, 5, 9}));
}

TEST_F(TimerAtExactDelta, TimersOnOneObjectAreIndependent) {
    Frames first;
    Frames second;
    Timer& a = Timer::startTimer(obj, 0.625f, 0.625f, recordFrame(first));
    Timer& b = Timer::startTimer(obj, 0.625f, 0.625f, recordFrame(second));
    EXPECT_NE(&a, &b);
    engine.stepFrames(2);
    a.stopTimer();
    engine.stepFrames(4);
    EXPECT_EQ(first, Frames{2});
    EXPECT_EQ(second, (Frames{2, 4, 6}));
    EXPECT_EQ(obj.getComponents<Timer>().size(), 1u);
}

TEST_F(TimerAtExactDelta, TimerStartedDuringAFrameCountsFromTheNextStep) {
    Frames fired;
    Timer::startTimer(obj, 0.625f, 0.0f, [&] { Timer::startTimer(obj, 0.3125f, 0.0f, recordFrame(fired)); });
    engine.stepFrames(5);
    EXPECT_EQ(fired, Frames{3});
}

TEST_F(TimerAtExactDelta, TimerWithoutCallbacksStillExpiresAndRemovesItself) {
    ObjectRef<Timer> timer(&obj.addComponent<Timer>());
    EXPECT_FLOAT_EQ(timer->timerValue, 0.0f);
    EXPECT_FLOAT_EQ(timer->reloadValue, 0.0f);
    engine.step();
    EXPECT_FALSE(timer);
}

}  // namespace
}  // namespace toolkit
