/*
 * Checks when routines run by letting them note the frame number at each step and comparing the
 * list after stepping the engine by hand. Recorder supplies the routines, and the fixture supplies
 * an engine and a host to start them on. The last test needs neither, as it only reads the names a
 * routine carries.
 */
#include "platform/routines/routine_host.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

struct Recorder {
    std::vector<std::int64_t> frames;
    void mark() { frames.push_back(Time::frameCount()); }

    // Marks steps + 1 times: everyFrame(2) started in frame 0 gives 0, 1, 2.
    Routine everyFrame(int steps) {
        SKYDIVE_ROUTINE;
        for (int i = 0; i < steps; ++i) {
            mark();
            co_yield nullptr;
        }
        mark();
    }
    Routine gameSeconds(float s) {
        SKYDIVE_ROUTINE;
        co_yield Wait::seconds(s);
        mark();
    }
    Routine realSeconds(float s) {
        SKYDIVE_ROUTINE;
        co_yield Wait::realSeconds(s);
        mark();
    }
    Routine outer() {
        SKYDIVE_ROUTINE;
        co_yield everyFrame(2);
        mark();
    }
    Routine throws() {
        SKYDIVE_ROUTINE;
        // Puts the throw into a later engine step instead of the call that starts the routine.
        co_yield nullptr;
        throw std::runtime_error("boom");
    }
};

struct Flag : AsyncOperation {
    bool done = false;
    bool isDone() const override { return done; }
};

class RoutineFixture : public ::testing::Test {
protected:
    // Members are initialised in this order, so the engine exists before the host's object is
    // created.
    Engine engine;
    RoutineHost& host = SceneObject::create("host").addComponent<RoutineHost>();
    Recorder rec;
};

}  // namespace

TEST_F(RoutineFixture, FirstStepRunsAtStartThenOncePerFrame) {
    host.startRoutine(rec.everyFrame(2));
    // Frame 0 is noted before any engine step: starting a routine runs it up to its first yield.
    EXPECT_EQ(rec.frames, (std::vector<std::int64_t>{0}));
    engine.stepFrames(3);
    EXPECT_EQ(rec.frames, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(host.routineCount(), 0u);
}

TEST_F(RoutineFixture, GameTimeWaitFollowsTimeScaleRealTimeDoesNot) {
    Time::setTimeScale(0.5f);
    host.startRoutine(rec.gameSeconds(1.0f));
    host.startRoutine(rec.realSeconds(1.0f));
    engine.stepFrames(130);
    // The real-time wait ends first although it was started second, so it is entry 0.
    ASSERT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(rec.frames[0], 60);   // real: first frame at or past one second
    EXPECT_EQ(rec.frames[1], 120);  // game: two real seconds at half speed
}

TEST_F(RoutineFixture, NestedRoutineResumesParentAfterItEnds) {
    host.startRoutine(rec.outer());
    engine.stepFrames(5);
    // Nested runs at 0, 1, 2; the parent sees it finished in the next frame.
    EXPECT_EQ(rec.frames, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST_F(RoutineFixture, OperationWaitResumesInFirstFrameItIsDone) {
    Flag flag;
    bool resumed = false;
    // References come in as parameters, which the coroutine keeps in its own frame; captures would
    // stay in the lambda object.
    auto waiter = [](Flag& f, bool& r) -> Routine {
        SKYDIVE_ROUTINE;
        co_yield Wait::until(f);
        r = true;
    };
    host.startRoutine(waiter(flag, resumed));
    engine.stepFrames(3);
    EXPECT_FALSE(resumed);
    flag.done = true;
    engine.step();
    EXPECT_TRUE(resumed);
}

TEST_F(RoutineFixture, ExceptionEndsOnlyThatRoutine) {
    ConsoleCapture console;
    host.startRoutine(rec.throws());
    host.startRoutine(rec.everyFrame(3));
    engine.stepFrames(4);
    EXPECT_TRUE(console.contains(LogChannel::Error, "boom"));
    // The surviving routine marks frames 0 to 3, unaffected by the other's failure in frame 1.
    EXPECT_EQ(rec.frames.size(), 4u);
}

TEST_F(RoutineFixture, DestroyingHostEndsItsRoutines) {
    // Long enough that the routine cannot end by itself within this test.
    host.startRoutine(rec.everyFrame(100));
    engine.step();
    SceneObject::destroy(host.sceneObject());
    engine.stepFrames(3);
    // Asked between frames 1 and 2: no step after the request.
    EXPECT_EQ(rec.frames, (std::vector<std::int64_t>{0, 1}));
}

TEST(RoutineIdentity, SameFunctionSameIdentityDifferentFunctionsDiffer) {
    Recorder rec;
    Routine a = rec.everyFrame(1);
    Routine b = rec.everyFrame(2);
    Routine c = rec.gameSeconds(1);
    EXPECT_EQ(a.declaringClass(), "Recorder");
    EXPECT_EQ(a.functionName(), "everyFrame");
    // The argument plays no part in the identity: one step or two, the name is the same.
    EXPECT_EQ(a.functionName(), b.functionName());
    EXPECT_NE(a.functionName(), c.functionName());
    auto lambda = []() -> Routine {
        SKYDIVE_ROUTINE;
        co_return;
    };
    EXPECT_EQ(lambda().declaringClass(), "");
}
