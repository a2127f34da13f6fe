/*
 * Drives the coroutine controller on a virtual clock and checks what it reports, in which frame
 * and in what order. A typical test starts routines, advances the engine by whole frames and
 * compares the full event log, so an extra, missing or reordered entry fails it. The console
 * capture covers refusals, override notices and debug output. Later tests cover delayed actions
 * with and without a key, then how keys are derived from routine functions. A start made before
 * the first step is logged in frame 0.
 */
#include "runtime/routines/coroutine_controller.hpp"

#include <gtest/gtest.h>

#include "platform/routines/async_operation.hpp"
#include "runtime/routines/coroutine_worker.hpp"
#include "tests/runtime/routines/scheduler_fixture.hpp"

using namespace scheduler_test;
using NuvixCoroutine::CoroutineController;
using NuvixCoroutine::CoroutineWorker;
using platform::LogChannel;

namespace {

// The whole refusal text, compared with equality. Tests that search for a refusal with contains()
// end their fragment in a line break, so a longer key with the same beginning can't match.
const std::string kAlreadyExists =
    "[CoroutineController] : Coroutine ALREADY exists! Key: Steps<count>\n"
    "Hint: You can override it or if you want multiple instances then give this coroutine a key!";

Routine freeRoutine() {
    SKYDIVE_ROUTINE;
    co_return;
}

}  // namespace

TEST_F(SchedulerTest, KeyedRoutineStepsFromTheFrameAfterItsStartAndReportsItsEnd) {
    // count(2) yields twice and so needs three resumes: step 0 in frame 1, step 1 in frame 2, and
    // in frame 3 the loop ends. The callback and then the finished event follow in that same
    // frame.
    CoroutineController::StartCoroutine(steps.count(2), "k", false, onFinished("k"));
    EXPECT_EQ(log.entries(), (Lines{"0 started k"}));  // nothing of the routine runs during the start
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("k"));
    engine.stepFrames(4);
    EXPECT_EQ(log.entries(), (Lines{"0 started k", "1 step 0", "2 step 1", "3 end", "3 k.onFinished(false)",
                                    "3 finished k ended"}));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("k"));
}

TEST_F(SchedulerTest, KeylessStartUsesTheGeneratedKey) {
    CoroutineController::StartCoroutine(steps.count(1));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("Steps<count>"));
    // The routines passed here serve as a source of keys and are not started. Arguments play no
    // part, so count(5) finds the running count(1).
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(steps.count(5)));  // same method, same key
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(steps.immediate()));
}

TEST_F(SchedulerTest, SecondKeylessStartOfTheSameMethodIsRefused) {
    CoroutineController::StartCoroutine(steps.count(1), false, onFinished("first"));
    CoroutineController::StartCoroutine(steps.count(1), false, onFinished("second"));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].channel, LogChannel::Error);
    EXPECT_EQ(console.lines()[0].text, kAlreadyExists);
    engine.stepFrames(4);
    // One routine ran; the refused one was never stepped and never reported.
    EXPECT_EQ(log.entries(), (Lines{"0 started Steps<count>", "1 step 0", "2 end",
                                    "2 first.onFinished(false)", "2 finished Steps<count> ended"}));
}

TEST_F(SchedulerTest, OverridingStopsTheFirstAtOnceAndItReportsOnItsNextResume) {
    CoroutineController::StartCoroutine(steps.count(3), false, onFinished("first"));
    // One frame takes the first routine past step 0, so it is waiting at a yield when it is
    // overridden.
    engine.step();
    log.clear();
    console.clear();
    // The override notice is an Info message, which the default level would hide.
    CoroutineController::Log().DebugLevel = NuvixLog::DebugLevels::Info;
    CoroutineController::StartCoroutine(steps.count(1), true, onFinished("second"));
    // The stop is reported inside StartCoroutine, ahead of the new start, so listeners see one
    // owner of the key at a time. The old callback hasn't run yet.
    EXPECT_EQ(log.entries(), (Lines{"1 finished Steps<count> stopped", "1 started Steps<count>"}));
    EXPECT_TRUE(console.contains(LogChannel::Info,
                                 "[CoroutineController] : Coroutine already exists! It will be OVERRIDEN! "
                                 "Key: Steps<count>"));
    // In frame 2 the old wrapper resumes and hands true to its callback, without another step of
    // its body and without a second finished event. The replacement takes its first step in the
    // same frame.
    engine.stepFrames(3);
    EXPECT_EQ(log.entries(),
              (Lines{"1 finished Steps<count> stopped", "1 started Steps<count>", "2 first.onFinished(true)",
                     "2 step 0", "3 end", "3 second.onFinished(false)", "3 finished Steps<count> ended"}));
}

TEST_F(SchedulerTest, RoutineEndingOnItsFirstStepFinishesInTheNextFrame) {
    CoroutineController::StartCoroutine(steps.immediate(), false, onFinished("r"));
    EXPECT_EQ(log.entries(), (Lines{"0 started Steps<immediate>"}));
    engine.step();
    EXPECT_EQ(log.entries(), (Lines{"0 started Steps<immediate>", "1 ran", "1 r.onFinished(false)",
                                    "1 finished Steps<immediate> ended"}));
}

TEST_F(SchedulerTest, EmptyRoutineWithoutKeyRegistersUnderTheEmptyKey) {
    CoroutineController::StartCoroutine(Routine{}, false, onFinished("empty"));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(""));
    engine.step();
    EXPECT_EQ(log.entries(), (Lines{"0 started ", "1 empty.onFinished(false)", "1 finished  ended"}));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(""));
}

TEST_F(SchedulerTest, IsCoroutineRunningIsFalseForUnknownKeysAndEndedRoutines) {
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("nothing"));
    CoroutineController::StartCoroutine(steps.count(1), "k");
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("k"));
    engine.stepFrames(2);
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("k"));
}

TEST_F(SchedulerTest, StopReportsAtOnceAndTheCallbackWaitsForThePendingWait) {
    CoroutineController::StartCoroutine(steps.waitGameSeconds(1.0f), "w", false, onFinished("w"));
    engine.stepFrames(2);  // frame 1 starts a one-second wait, due in frame 5
    // Stopping frees the key and sends the finished event in frame 2. The wrapper still sits in
    // its wait, so the callback comes when that falls due: 1 s / 0.25 s = 4 frames after frame 1.
    // The stopped body doesn't go on to log "waited".
    CoroutineController::StopCoroutine("w");
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("w"));
    engine.stepFrames(6);
    EXPECT_EQ(log.entries(),
              (Lines{"0 started w", "1 waiting", "2 finished w stopped", "5 w.onFinished(true)"}));
}

TEST_F(SchedulerTest, StoppingAnUnknownKeyOnlyLogsAnError) {
    CoroutineController::StartCoroutine(steps.count(1), "k");
    CoroutineController::StopCoroutine("missing");
    EXPECT_TRUE(console.contains(LogChannel::Error,
                                 "[CoroutineController] : Coroutine does NOT exist! Key: missing"));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("k"));
    EXPECT_EQ(log.entries(), (Lines{"0 started k"}));
}

TEST_F(SchedulerTest, StopByRoutineUsesItsGeneratedKeyAndIgnoresAnEmptyRoutine) {
    CoroutineController::StartCoroutine(steps.count(5));
    // An empty routine is ignored in silence, unlike an unknown key string, which logs an error.
    // The empty console at the end checks this.
    CoroutineController::StopCoroutine(Routine{});
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("Steps<count>"));
    CoroutineController::StopCoroutine(steps.count(0));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("Steps<count>"));
    EXPECT_EQ(log.entries(), (Lines{"0 started Steps<count>", "0 finished Steps<count> stopped"}));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(SchedulerTest, CompletionCallbackFindsItsOwnKeyStillRegistered) {
    CoroutineController::StartCoroutine(steps.immediate(), "k", false, [this](bool) {
        log.record("callback");
        // The key is released after the callback returns, so starting under the same key from
        // within it is refused unless the override flag is passed.
        CoroutineController::StartCoroutine(steps.count(1), "k");
    });
    engine.step();
    EXPECT_TRUE(console.contains(LogChannel::Error, "Coroutine ALREADY exists! Key: k\n"));
    EXPECT_EQ(log.entries(), (Lines{"0 started k", "1 ran", "1 callback", "1 finished k ended"}));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("k"));
}

TEST_F(SchedulerTest, CompletionCallbackThatOverridesItsKeyTurnsTheEndIntoAStop) {
    // The callback saw false; the old routine leaves as stopped, and only once.
    CoroutineController::StartCoroutine(steps.immediate(), "k", false, [this](bool isStopped) {
        log.record(std::string("callback ") + (isStopped ? "true" : "false"));
        // Overriding from inside the callback stops the registration that is about to end. The old
        // routine is reported as stopped, then the new one starts. When the callback returns, the
        // wrapper must not report an end for a key that now belongs to its successor.
        CoroutineController::StartCoroutine(steps.count(1), "k", true);
    });
    engine.stepFrames(3);
    EXPECT_EQ(log.entries(), (Lines{"0 started k", "1 ran", "1 callback false", "1 finished k stopped",
                                    "1 started k", "2 step 0", "3 end", "3 finished k ended"}));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(SchedulerTest, ExceptionEndsTheWrapperWithoutReportsAndKeepsTheKey) {
    // The body logs in frame 1 and throws in frame 2. The exception ends the wrapper before it
    // reaches the callback and the finished event, so the key stays registered until it is stopped
    // by hand.
    CoroutineController::StartCoroutine(steps.throwing(), "t", false, onFinished("t"));
    engine.stepFrames(4);
    EXPECT_TRUE(console.contains(LogChannel::Error, "boom"));
    EXPECT_EQ(log.entries(), (Lines{"0 started t", "1 before throw"}));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("t"));
    // Stopping clears the leftover entry and sends the finished event, in frame 4. The callback
    // stays silent in the frames after it, since the wrapper that would call it has ended.
    CoroutineController::StopCoroutine("t");
    engine.stepFrames(2);
    EXPECT_EQ(log.entries(), (Lines{"0 started t", "1 before throw", "4 finished t stopped"}));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("t"));
}

TEST_F(SchedulerTest, WaitsOfTheRoutinePassThroughUnchanged) {
    struct Flag : platform::AsyncOperation {
        bool done = false;
        bool isDone() const override { return done; }
    } flag;
    // Flag and log come in as parameters, not captures: a coroutine lambda reads captures through
    // its closure object, while its parameters are kept in the coroutine frame.
    auto waitFor = [](Flag& f, testsupport::FrameLog& l) -> Routine {
        SKYDIVE_ROUTINE;
        co_yield platform::Wait::until(f);
        l.record("operation done");
    };
    CoroutineController::StartCoroutine(steps.outer(), "nested");
    CoroutineController::StartCoroutine(waitFor(flag, log), "op");
    engine.stepFrames(3);
    flag.done = true;
    engine.stepFrames(2);
    // The nested routine runs as its own host routine (frames 1, 2); the outer one
    // resumes in the frame after it ended.
    EXPECT_EQ(log.entries(),
              (Lines{"0 started nested", "0 started op", "1 outer", "1 step 0", "2 end", "3 outer resumed",
                     "3 finished nested ended", "4 operation done", "4 finished op ended"}));
}

TEST_F(SchedulerTest, DebugMessagesShowOnlyBelowTheWarningThreshold) {
    CoroutineController::StartCoroutine(steps.count(1), "quiet");
    CoroutineController::StopCoroutine("quiet");
    EXPECT_TRUE(console.lines().empty());

    CoroutineController::Log().DebugLevel = NuvixLog::DebugLevels::Debug;
    CoroutineController::StartCoroutine(steps.count(1), "loud");
    CoroutineController::StopCoroutine("loud");
    ASSERT_EQ(console.lines().size(), 2u);
    // Debug messages arrive on the warning channel and are told apart by their [DEBUG] prefix.
    EXPECT_EQ(console.lines()[0].channel, LogChannel::Warning);
    EXPECT_EQ(console.lines()[0].text,
              "[DEBUG] [CoroutineController] : Coroutine will be started. Key: loud");
    EXPECT_EQ(console.lines()[1].text, "[DEBUG] [CoroutineController] : Coroutine is STOPPED! Key: loud");
}

// --- Delayed actions -------------------------------------------------------

struct DelayCase {
    const char* name;
    float seconds;
    // With a key the action is registered and sends started and finished events. Without one it
    // stays out of the registry, and the log holds the action alone.
    bool keyed;
    // True waits in real time. False waits in game time: at scale 0.5 a frame counts for 0.125 s,
    // so one second takes 8 frames.
    bool ignoreTimeScale;
    float timeScale;
    std::int64_t expectedFrame;  // started between frames 0 and 1
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes.
void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

class DoAfterGivenTimeTest : public SchedulerTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DoAfterGivenTimeTest, ActionRunsInTheExpectedFrame) {
    const DelayCase& c = GetParam();
    Time::setTimeScale(c.timeScale);
    CoroutineController::DoAfterGivenTime(
        c.seconds, action("action"),
        c.keyed ? NuvixCoroutine::CoroutineKey("delay") : NuvixCoroutine::CoroutineKey(), false,
        c.ignoreTimeScale);
    EXPECT_EQ(CoroutineController::IsCoroutineRunning("delay"), c.keyed);
    // Runs far past the latest expected frame, 9, so a repeated action would show up in the log.
    engine.stepFrames(30);
    Lines expected;
    if (c.keyed) expected.push_back("0 started delay");
    expected.push_back(std::to_string(c.expectedFrame) + " action");
    if (c.keyed) expected.push_back(std::to_string(c.expectedFrame) + " finished delay ended");
    EXPECT_EQ(log.entries(), expected);
}

// One second is four frames. The keyed form starts its wait a frame later.
INSTANTIATE_TEST_SUITE_P(Timing, DoAfterGivenTimeTest,
                         ::testing::Values(DelayCase{"RealUnkeyed", 1.0f, false, true, 1.0f, 4},
                                           DelayCase{"RealKeyed", 1.0f, true, true, 1.0f, 5},
                                           DelayCase{"RealIgnoresHalfScale", 1.0f, false, true, 0.5f, 4},
                                           DelayCase{"GameUnkeyedHalfScale", 1.0f, false, false, 0.5f, 8},
                                           DelayCase{"GameKeyedHalfScale", 1.0f, true, false, 0.5f, 9},
                                           DelayCase{"ZeroUnkeyed", 0.0f, false, true, 1.0f, 1},
                                           DelayCase{"ZeroKeyed", 0.0f, true, true, 1.0f, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, StoppedDelayedActionNeverRuns) {
    // Ten seconds are 40 frames and the keyed wait begins in frame 1, so the action would be due
    // in frame 41. The test runs on to frame 76.
    CoroutineController::DoAfterGivenTime(10.0f, action("killed"), "killme");
    CoroutineWorker& worker = CoroutineWorker::Instance();
    EXPECT_EQ(worker.ActiveCoroutines, (std::vector<std::string>{"killme"}));
    engine.stepFrames(36);  // nine seconds
    CoroutineController::StopCoroutine("killme");
    EXPECT_EQ(log.entries(), (Lines{"0 started killme", "36 finished killme stopped"}));
    EXPECT_TRUE(worker.ActiveCoroutines.empty());
    engine.stepFrames(40);
    EXPECT_EQ(log.entries(), (Lines{"0 started killme", "36 finished killme stopped"}));
}

TEST_F(SchedulerTest, DelayedActionWithATakenKeyIsRefused) {
    CoroutineController::DoAfterGivenTime(1.0f, action("first"), "k");
    CoroutineController::DoAfterGivenTime(1.0f, action("second"), "k");
    // Overrides in frame 0, before the first wait has begun. Half a second is 2 frames, counted
    // from frame 1, which gives frame 3. Eight frames pass frame 5, where the first action would
    // have run.
    CoroutineController::DoAfterGivenTime(0.5f, action("override"), "k", true);
    engine.stepFrames(8);
    EXPECT_TRUE(console.contains(LogChannel::Error, "Coroutine ALREADY exists! Key: k\n"));
    EXPECT_EQ(log.entries(), (Lines{"0 started k", "0 finished k stopped", "0 started k", "3 override",
                                    "3 finished k ended"}));
}

TEST_F(SchedulerTest, DoAfterFixedUpdateWaitsOneFixedStepReadAtTheCall) {
    Time::setFixedDeltaTime(0.5f);
    // 0.5 s is 2 frames: the unkeyed action runs in frame 2 and the keyed one, whose wait begins
    // in frame 1, in frame 3. With the later value of 2 s they would come in frames 8 and 9.
    CoroutineController::DoAfterFixedUpdate(action("unkeyed"));
    CoroutineController::DoAfterFixedUpdate(action("keyed"), "fixed");
    Time::setFixedDeltaTime(2.0f);  // read at the call: no effect on the two above
    CoroutineController::DoAfterFixedUpdate(action("refused"), "fixed");
    engine.stepFrames(12);
    EXPECT_TRUE(console.contains(LogChannel::Error, "Coroutine ALREADY exists! Key: fixed\n"));
    EXPECT_EQ(log.entries(), (Lines{"0 started fixed", "2 unkeyed", "3 keyed", "3 finished fixed ended"}));
}

TEST_F(SchedulerTest, DoAfterFixedUpdateInGameTimeFollowsTheTimeScale) {
    Time::setFixedDeltaTime(0.5f);
    Time::setTimeScale(0.5f);
    // The last argument picks the clock, true for real time. Half a second at scale 0.5 takes 4
    // frames of game time but 2 of real time. The empty braces pass no key, so no started or
    // finished entries appear.
    CoroutineController::DoAfterFixedUpdate(action("game"), {}, false);
    CoroutineController::DoAfterFixedUpdate(action("real"), {}, true);
    engine.stepFrames(6);
    EXPECT_EQ(log.entries(), (Lines{"2 real", "4 game"}));
}

// --- Keys ------------------------------------------------------------------

TEST(CoroutineKeyGeneration, KeyIsDeclaringClassAndRoutineName) {
    platform::Engine engine;
    testsupport::FrameLog log;
    Steps steps{&log};
    auto lambda = []() -> Routine {
        SKYDIVE_ROUTINE;
        co_return;
    };
    // These routines are built for their keys and not started. A static method gets the same form
    // of key as an instance method; a lambda and a free function have no named class to build one
    // from.
    const struct {
        Routine routine;
        std::string key;
    } cases[] = {
        {steps.count(1), "Steps<count>"},
        {steps.count(7), "Steps<count>"},
        {steps.immediate(), "Steps<immediate>"},
        {Steps::staticRoutine(), "Steps<staticRoutine>"},
        {lambda(), ""},
        {freeRoutine(), ""},
        {Routine{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CoroutineController::GenerateKey(c.routine), c.key);
}

// Overloaded routine methods: one name, three functions, three keys.
struct Overloads {
    Routine send() {
        SKYDIVE_ROUTINE;
        co_yield nullptr;
    }
    Routine send(int) {
        SKYDIVE_ROUTINE;
        co_yield nullptr;
    }
    Routine send(int) const {
        SKYDIVE_ROUTINE;
        co_yield nullptr;
    }
    Routine only(std::string) {
        SKYDIVE_ROUTINE;
        co_yield nullptr;
    }
};

TEST_F(SchedulerTest, OverloadedRoutineMethodsGetKeysOfTheirOwn) {
    Overloads overloads;
    const Overloads& constOverloads = overloads;
    // The first overload met keeps the plain key; a function without overloads has it always.
    EXPECT_EQ(CoroutineController::GenerateKey(overloads.send(1)), "Overloads<send>");
    // The order of these calls matters. send(int) was met first and holds the plain key, so the
    // other two add their signature. The choice is remembered, which is why send(3) gets the plain
    // key again.
    EXPECT_EQ(CoroutineController::GenerateKey(overloads.send()), "Overloads<send()>");
    EXPECT_EQ(CoroutineController::GenerateKey(constOverloads.send(2)), "Overloads<send(int) const>");
    EXPECT_EQ(CoroutineController::GenerateKey(overloads.send(3)), "Overloads<send>");
    EXPECT_EQ(CoroutineController::GenerateKey(overloads.only("x")), "Overloads<only>");
    EXPECT_EQ(CoroutineController::GenerateKey(overloads.only("y")), "Overloads<only>");

    // Each overload is its own keyless routine: none refuses another.
    CoroutineController::StartCoroutine(overloads.send(1));
    CoroutineController::StartCoroutine(overloads.send());
    CoroutineController::StartCoroutine(constOverloads.send(2));
    CoroutineController::StartCoroutine(overloads.send());  // the same function again: refused
    for (const char* key : {"Overloads<send>", "Overloads<send()>", "Overloads<send(int) const>"}) {
        EXPECT_TRUE(CoroutineController::IsCoroutineRunning(key)) << key;
    }
    // A count above one would mean that two different overloads had collided.
    EXPECT_EQ(console.count("Coroutine ALREADY exists! Key: Overloads<send()>\nHint: You can override it or "
                            "if you want multiple instances then give this coroutine a key!"),
              1u);
}

TEST_F(SchedulerTest, KeyArgumentsOfEveryFormReachTheRegistry) {
    // Explicit keys let one method run several times side by side: count() runs here under text,
    // view and its generated key.
    CoroutineController::StartCoroutine(steps.count(1), std::string("text"));
    CoroutineController::StartCoroutine(steps.count(1), std::string_view("view"));
    // nullptr also converts to a character pointer, so the key type has to treat it as absent
    // rather than read text through it.
    CoroutineController::StartCoroutine(steps.immediate(), nullptr);  // absent: generated
    CoroutineController::StartCoroutine(steps.count(1), std::nullopt);
    for (const char* key : {"text", "view", "Steps<immediate>", "Steps<count>"}) {
        EXPECT_TRUE(CoroutineController::IsCoroutineRunning(key)) << key;
    }
}
