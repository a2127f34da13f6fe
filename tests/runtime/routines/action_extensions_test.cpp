/*
 * Checks that an action delayed through the extension waits in real time, and that giving it a key
 * adds start and end reports and refuses a second start under that key.
 */
#include "runtime/routines/action_extensions.hpp"

#include <gtest/gtest.h>

#include "tests/runtime/routines/scheduler_fixture.hpp"

using namespace scheduler_test;
using NuvixCoroutine::ActionExtensions;
using NuvixCoroutine::CoroutineController;

TEST_F(SchedulerTest, ActionExtensionWaitsInRealTimeWithOrWithoutKey) {
    Time::setTimeScale(0.0f);  // real time: a frozen game clock does not matter
    ActionExtensions::DoAfterGivenTime(action("unkeyed"), 1.0f);
    ActionExtensions::DoAfterGivenTime(action("keyed"), 1.0f, "k");
    ActionExtensions::DoAfterGivenTime(action("refused"), 1.0f, "k");  // never overrides
    // One second is four frames, and the keyed wait begins a frame later, so six frames cover
    // both.
    engine.stepFrames(6);
    EXPECT_EQ(log.entries(), (Lines{"0 started k", "4 unkeyed", "5 keyed", "5 finished k ended"}));
    EXPECT_TRUE(console.contains(platform::LogChannel::Error, "Coroutine ALREADY exists! Key: k\n"));
}
