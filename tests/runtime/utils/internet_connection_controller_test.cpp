/*
 * Checks the connection state, its change event and the actions deferred until a connection
 * exists. Initialize reads the reachability at once and starts a polling routine; each answer
 * passes into the stored state, which raises the event only when it flips. On a flip to connected
 * the event comes first and the waiting actions then run once, in the order they were added. The
 * log puts the frame number before each event and action, so the tests can check the timing too.
 */
#include "runtime/utils/internet_connection_controller.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/application.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/coroutine_controller.hpp"

using NuvixUtils::InternetConnectionController;
using platform::Application;
using platform::NetworkReachability;
using platform::Time;

namespace {

using Lines = std::vector<std::string>;

platform::EngineConfig quarterSecondFrames() {
    platform::EngineConfig config;
    config.frameDelta = 0.25f;  // one second of real time is four frames
    return config;
}

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() : engine(quarterSecondFrames()) {
        NuvixLog::NvxLog::IsDebugModeOn = true;  // so a refused second poll would show
        InternetConnectionController::StatusChanged().add(
            [this](bool connected) { record(connected ? "status true" : "status false"); });
    }
    // The flag is static, so it must not stay set for later tests.
    ~ConnectionTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    void record(const std::string& what) { log.push_back(std::to_string(Time::frameCount()) + " " + what); }
    // Makes an action that only logs its name, so the log shows when and how often it ran.
    std::function<void()> deferred(const std::string& name) {
        return [this, name] { record(name); };
    }
    static void reach(NetworkReachability r) { Application::setInternetReachability(r); }

    platform::ConsoleCapture console;
    platform::Engine engine;
    Lines log;
};

}  // namespace

TEST_F(ConnectionTest, OnlineAtStartIsKnownBeforeInitializeReturns) {
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    InternetConnectionController::Initialize();  // the default reachability is the local network
    EXPECT_TRUE(InternetConnectionController::HasConnection());
    EXPECT_EQ(log, (Lines{"0 status true"}));
    // With a connection present the action runs inside this call.
    InternetConnectionController::DoAfterConnectionAvailable(deferred("ran"));
    EXPECT_EQ(log, (Lines{"0 status true", "0 ran"}));
}

TEST_F(ConnectionTest, PollsOneFrameAfterTheStartThenEverySecondOfRealTime) {
    reach(NetworkReachability::NotReachable);
    std::vector<std::int64_t> readFrames;
    // The provider is asked on each read, so the list shows the frames in which the controller
    // polled.
    Application::setReachabilityProvider([&] {
        readFrames.push_back(Time::frameCount());
        return NetworkReachability::NotReachable;
    });
    Time::setTimeScale(0.0f);  // real time: a frozen game clock does not slow the poll
    InternetConnectionController::Initialize();
    InternetConnectionController::Initialize();  // once per process
    engine.stepFrames(13);
    // Frame 0 is Initialize itself and frame 1 the routine's first step; from there a second is
    // four frames of 0.25 s. A second poll loop would show up as repeated frames.
    EXPECT_EQ(readFrames, (std::vector<std::int64_t>{0, 1, 5, 9, 13}));
    EXPECT_TRUE(NuvixCoroutine::CoroutineController::IsCoroutineRunning(
        "InternetConnectionController<CheckInternetConnectionRoutine>"));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ConnectionTest, DeferredWhileOfflineRunsOnceInTheFirstPollAfterReturn) {
    reach(NetworkReachability::NotReachable);
    InternetConnectionController::Initialize();
    InternetConnectionController::DoAfterConnectionAvailable(deferred("first"));
    InternetConnectionController::DoAfterConnectionAvailable(deferred("second"));
    // The poll in frame 1 still finds no network; the change made after frame 2 goes unnoticed
    // until the poll in frame 5.
    engine.stepFrames(2);
    reach(NetworkReachability::ReachableViaCarrierDataNetwork);
    engine.stepFrames(4);  // polls in frames 1 and 5
    EXPECT_EQ(log, (Lines{"5 status true", "5 first", "5 second"}));

    reach(NetworkReachability::NotReachable);
    engine.stepFrames(4);
    reach(NetworkReachability::ReachableViaLocalAreaNetwork);
    engine.stepFrames(4);
    // The second return in frame 13 raises the event but runs no action again.
    EXPECT_EQ(log, (Lines{"5 status true", "5 first", "5 second", "9 status false", "13 status true"}));
}

TEST_F(ConnectionTest, DeferredBeforeInitializeWaitsForTheFirstPositiveAnswer) {
    InternetConnectionController::DoAfterConnectionAvailable(deferred("ran"));
    EXPECT_TRUE(log.empty());
    InternetConnectionController::Initialize();
    EXPECT_EQ(log, (Lines{"0 status true", "0 ran"}));
}

TEST_F(ConnectionTest, GoingOfflineKeepsDeferredActionsPending) {
    InternetConnectionController::SetHasConnection(true);
    InternetConnectionController::SetHasConnection(false);
    // An earlier connection does not count: the action waits because the state is offline now.
    InternetConnectionController::DoAfterConnectionAvailable(deferred("ran"));
    InternetConnectionController::SetHasConnection(false);  // no change: nothing raised
    EXPECT_EQ(log, (Lines{"0 status true", "0 status false"}));
    InternetConnectionController::SetHasConnection(true);
    EXPECT_EQ(log, (Lines{"0 status true", "0 status false", "0 status true", "0 ran"}));
}

TEST_F(ConnectionTest, ReachabilityChangesRaiseOnlyWhenTheAnswerFlips) {
    using R = NetworkReachability;
    const struct {
        R next;
        bool raises;
    } steps[] = {
        {R::NotReachable, false},  // equal to the initial value: ignored
        {R::ReachableViaCarrierDataNetwork, true},
        {R::ReachableViaLocalAreaNetwork, false},
        {R::ReachableViaCarrierDataNetwork, false},
        {R::NotReachable, true},
        {R::ReachableViaLocalAreaNetwork, true},
    };
    for (const auto& s : steps) {
        // Counting new entries per step shows both a missing event and a doubled one.
        const std::size_t before = log.size();
        InternetConnectionController::SetInternetReachability(s.next);
        EXPECT_EQ(log.size() - before, s.raises ? 1u : 0u) << static_cast<int>(s.next);
        EXPECT_EQ(InternetConnectionController::HasConnection(), s.next != R::NotReachable);
    }
}

TEST_F(ConnectionTest, AnEmptyDeferredActionIsIgnored) {
    // Neither the waiting path nor the immediate one may try to call an empty function.
    InternetConnectionController::DoAfterConnectionAvailable({});
    InternetConnectionController::SetHasConnection(true);
    InternetConnectionController::DoAfterConnectionAvailable({});
    EXPECT_EQ(log, (Lines{"0 status true"}));
}
