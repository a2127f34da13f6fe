/*
 * Checks a single coroutine object: pausing, the order of its callback and Finished event,
 * stopping, and the ownership that Start demands. Objects made here directly bypass the
 * controller, so the fixture's started and finished lines are missing from their logs.
 */
#include "runtime/routines/nvx_coroutine.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tests/runtime/routines/scheduler_fixture.hpp"

using namespace scheduler_test;
using NuvixCoroutine::CoroutineController;
using NuvixCoroutine::NvxCoroutine;

TEST_F(SchedulerTest, PausedRoutineIsNotSteppedUntilResumed) {
    std::shared_ptr<NvxCoroutine> started;
    // The start event is where the test gets hold of the object; the shared pointer keeps it valid
    // past the handler.
    CoroutineController::CoroutineStarted().add([&](NvxCoroutine& c) { started = c.shared_from_this(); });
    CoroutineController::StartCoroutine(steps.count(2), "p");
    ASSERT_TRUE(started);
    engine.step();
    started->SetPaused(true);
    // Frames 2 to 4 pass without a step, so step 1 waits for frame 5.
    engine.stepFrames(3);
    EXPECT_TRUE(started->Running());
    started->SetPaused(false);
    engine.stepFrames(2);
    EXPECT_EQ(log.entries(), (Lines{"0 started p", "1 step 0", "5 step 1", "6 end", "6 finished p ended"}));
}

TEST_F(SchedulerTest, FinishedCarriesTheRoutineAndRunsAfterTheCallback) {
    auto coroutine = std::make_shared<NvxCoroutine>("own", steps.immediate(), onFinished("callback"));
    coroutine->Finished.add([this](NvxCoroutine& c, bool isStopped) {
        log.record("Finished " + c.Key + (isStopped ? " true" : " false"));
    });
    coroutine->Start();
    EXPECT_TRUE(coroutine->Running());
    engine.step();
    EXPECT_FALSE(coroutine->Running());
    EXPECT_EQ(log.entries(), (Lines{"1 ran", "1 callback.onFinished(false)", "1 Finished own false"}));
}

TEST_F(SchedulerTest, StopOnlySetsTheFlagsAndTheWrapperReportsStopped) {
    auto coroutine = std::make_shared<NvxCoroutine>("own", steps.count(5), onFinished("callback"));
    coroutine->Start();
    engine.step();
    // Running turns false at once in frame 1, but the callback waits until the wrapper runs again
    // in frame 2.
    coroutine->Stop();
    EXPECT_FALSE(coroutine->Running());
    engine.stepFrames(2);
    EXPECT_EQ(log.entries(), (Lines{"1 step 0", "2 callback.onFinished(true)"}));
}

TEST_F(SchedulerTest, StartRefusesACoroutineNotOwnedBySharedPtr) {
    NvxCoroutine coroutine("loose", steps.count(1));
    coroutine.Start();
    EXPECT_FALSE(coroutine.Running());
    EXPECT_TRUE(console.contains(platform::LogChannel::Error, "must be owned by a std::shared_ptr"));
    engine.stepFrames(2);
    EXPECT_TRUE(log.entries().empty());
}
