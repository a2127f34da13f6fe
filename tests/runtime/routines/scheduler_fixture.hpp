/*
 * Gives the scheduler tests an engine, sample routines and a recorder on one time base. The
 * fixture's constructor subscribes to the controller's started and finished events and turns them
 * into log entries. Routines, callbacks and actions write to the same log, so the order of entries
 * is the order of events. Debug mode is a static switch, so the fixture turns it on for its own
 * lifetime and off again in the destructor.
 */
#pragma once
// A fresh engine on a 0.25 s virtual frame (1 s = 4 frames, exact in binary)
// and a log of what happened in which frame: "3 started Steps<count>".

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/routines/routine.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "tests/support/frame_log.hpp"

namespace scheduler_test {

using platform::Routine;
using platform::Time;

inline platform::EngineConfig quarterSecondFrames() {
    platform::EngineConfig config;
    config.frameDelta = 0.25f;
    return config;
}

// Routine functions declared in a class, so they get generated keys.
struct Steps {
    // Not owned. It must outlive the routines made here, which write through it when they resume.
    testsupport::FrameLog* log;

    Routine count(int steps) {
        SKYDIVE_ROUTINE;
        // Takes steps + 1 resumes, as the last one leaves the loop and logs "end".
        for (int i = 0; i < steps; ++i) {
            log->record("step " + std::to_string(i));
            co_yield nullptr;
        }
        log->record("end");
    }
    Routine immediate() {
        SKYDIVE_ROUTINE;
        log->record("ran");
        co_return;
    }
    Routine waitGameSeconds(float seconds) {
        SKYDIVE_ROUTINE;
        log->record("waiting");
        co_yield platform::Wait::seconds(seconds);
        log->record("waited");
    }
    Routine throwing() {
        SKYDIVE_ROUTINE;
        log->record("before throw");
        // Puts the throw one resume after the log entry.
        co_yield nullptr;
        throw std::runtime_error("boom");
    }
    Routine outer() {
        SKYDIVE_ROUTINE;
        log->record("outer");
        co_yield count(1);
        log->record("outer resumed");
    }
    static Routine staticRoutine() {
        SKYDIVE_ROUTINE;
        co_return;
    }
};

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() : engine(quarterSecondFrames()) {
        using NuvixCoroutine::CoroutineController;
        using NuvixCoroutine::NvxCoroutine;
        CoroutineController::CoroutineStarted().add(
            [this](NvxCoroutine& c) { log.record("started " + c.Key); });
        CoroutineController::CoroutineFinished().add([this](NvxCoroutine& c, bool isStopped) {
            log.record("finished " + c.Key + (isStopped ? " stopped" : " ended"));
        });
        NuvixLog::NvxLog::IsDebugModeOn = true;
    }
    ~SchedulerTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    NuvixCoroutine::CoroutineController::FinishedCallback onFinished(const std::string& name) {
        return [this, name](bool isStopped) {
            log.record(name + ".onFinished(" + (isStopped ? "true" : "false") + ")");
        };
    }
    std::function<void()> action(const std::string& name) {
        return [this, name] { log.record(name); };
    }

    // Members are built in this order: the console captures before the engine exists, and log
    // precedes steps, which takes its address.
    platform::ConsoleCapture console;
    platform::Engine engine;
    testsupport::FrameLog log;
    Steps steps{&log};
};

using Lines = std::vector<std::string>;

}  // namespace scheduler_test
