/*
 * Checks the worker behind the static controller: it comes into being on first use, its key list
 * mirrors what the controller starts and ends, its routines survive a scene change, and a
 * destroyed worker is replaced. The tests drive the engine frame by frame and compare the
 * fixture's log, where each line opens with a frame number. A routine started between frames takes
 * its first step in the next frame.
 */
#include "runtime/routines/coroutine_worker.hpp"

#include <gtest/gtest.h>

#include "platform/core/object_ref.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/runtime/routines/scheduler_fixture.hpp"

using namespace scheduler_test;
using NuvixCoroutine::CoroutineController;
using NuvixCoroutine::CoroutineWorker;
using platform::SceneObject;

TEST_F(SchedulerTest, WorkerIsCreatedOnFirstUseOnItsOwnSurvivingObject) {
    EXPECT_EQ(SceneObject::find("_CoroutineWorker"), nullptr);
    CoroutineController::StartCoroutine(steps.count(1), "k");
    SceneObject* object = SceneObject::find("_CoroutineWorker");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->survivesSceneLoad());
    EXPECT_EQ(object->getComponent<CoroutineWorker>(), &CoroutineWorker::Instance());
}

TEST_F(SchedulerTest, ActiveCoroutinesFollowsStartsAndEnds) {
    CoroutineController::StartCoroutine(steps.count(3), "a");
    CoroutineController::StartCoroutine(steps.count(1), "b");
    CoroutineController::StartCoroutine(steps.count(3), "c");
    CoroutineWorker& worker = CoroutineWorker::Instance();
    EXPECT_EQ(worker.ActiveCoroutines, (std::vector<std::string>{"a", "b", "c"}));
    CoroutineController::StopCoroutine("a");
    EXPECT_EQ(worker.ActiveCoroutines, (std::vector<std::string>{"b", "c"}));
    // b takes its one step in frame 1 and ends in frame 2, while c would still need frames 3 and
    // 4.
    engine.stepFrames(2);  // b ends by itself
    EXPECT_EQ(worker.ActiveCoroutines, (std::vector<std::string>{"c"}));
}

TEST_F(SchedulerTest, RoutinesKeepRunningAcrossSceneLoads) {
    engine.scenes().registerScene(0, "boot", [] { SceneObject::create("bootObject"); });
    engine.scenes().registerScene(1, "level", [] { SceneObject::create("levelObject"); });
    engine.loadFirstScene(0);
    CoroutineController::StartCoroutine(steps.count(3), "k");
    engine.step();
    platform::SceneLoader::loadScene(1);
    // The load was requested after frame 1; the remaining steps follow without a gap, in frames 2,
    // 3 and 4.
    engine.stepFrames(4);
    EXPECT_EQ(SceneObject::find("bootObject"), nullptr);
    EXPECT_NE(SceneObject::find("_CoroutineWorker"), nullptr);
    EXPECT_EQ(log.entries(),
              (Lines{"0 started k", "1 step 0", "2 step 1", "3 step 2", "4 end", "4 finished k ended"}));
}

TEST_F(SchedulerTest, DestroyedWorkerIsRecreatedOnNextUse) {
    CoroutineWorker& first = CoroutineWorker::Instance();
    // Taken before the destruction, so the test can ask later whether the first worker is gone
    // without touching it.
    platform::ObjectRef<CoroutineWorker> firstRef(&first);
    SceneObject::destroy(first.sceneObject());
    // Pending destruction already counts as gone: new work must not be lost with it.
    CoroutineWorker& second = CoroutineWorker::Instance();
    // The addresses are compared before the step that completes the destruction.
    EXPECT_NE(&second, &first);
    engine.step();
    EXPECT_FALSE(firstRef);
    EXPECT_EQ(&CoroutineWorker::Instance(), &second);

    // The destroyed worker left the controller's events; the new one follows them.
    CoroutineController::StartCoroutine(steps.count(1), "k");
    EXPECT_EQ(second.ActiveCoroutines, (std::vector<std::string>{"k"}));
    engine.stepFrames(3);
    EXPECT_EQ(log.entries(), (Lines{"1 started k", "2 step 0", "3 end", "3 finished k ended"}));
}
