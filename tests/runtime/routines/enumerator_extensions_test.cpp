/*
 * Checks that the extension calls reach the same controller as direct ones, with the override flag
 * and the callback passed along. A start or stop without a key uses one generated from the
 * routine's class and function, such as Steps<count>.
 */
#include "runtime/routines/enumerator_extensions.hpp"

#include <gtest/gtest.h>

#include "tests/runtime/routines/scheduler_fixture.hpp"

using namespace scheduler_test;
using NuvixCoroutine::CoroutineController;
using NuvixCoroutine::EnumeratorExtensions;

TEST_F(SchedulerTest, ExtensionStartsForwardKeysOverrideAndCallback) {
    EnumeratorExtensions::StartCoroutine(steps.immediate(), false, onFinished("generated"));
    EnumeratorExtensions::StartCoroutine(steps.count(1), "keyed", false, onFinished("keyed"));
    // The override stops the running routine in frame 0, yet its callback only comes in frame 1.
    EnumeratorExtensions::StartCoroutine(steps.count(3), "keyed", true);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("Steps<immediate>"));
    engine.step();
    EXPECT_EQ(log.entries(),
              (Lines{"0 started Steps<immediate>", "0 started keyed", "0 finished keyed stopped",
                     "0 started keyed", "1 ran", "1 generated.onFinished(false)",
                     "1 finished Steps<immediate> ended", "1 keyed.onFinished(true)", "1 step 0"}));
}

TEST_F(SchedulerTest, ExtensionStopWithAKeyIgnoresTheRoutinePassed) {
    EnumeratorExtensions::StartCoroutine(steps.count(5), "myKey");
    EnumeratorExtensions::StopCoroutine(steps.immediate(), "myKey");
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("myKey"));
    EXPECT_EQ(log.entries(), (Lines{"0 started myKey", "0 finished myKey stopped"}));
}

TEST_F(SchedulerTest, ExtensionStopWithoutKeyUsesTheGeneratedOne) {
    EnumeratorExtensions::StartCoroutine(steps.count(5));
    // The argument plays no part in the generated key, so count(1) stops the routine started as
    // count(5).
    EnumeratorExtensions::StopCoroutine(steps.count(1));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("Steps<count>"));
}
