/*
 * Runs the player progress service through the hub against a local tracker and compares three
 * views of a step: the service's dictionaries, the preference store and the rows the tracker kept.
 * A finished step moves from the running dictionary into the stored one, travels in a request with
 * an idempotency key, and leaves the store once the tracker has settled it. Steps finished
 * meanwhile wait for a later request, and the tracker's return code decides between a new request,
 * an unchanged resend and the end. Tests that need a certain past seed the store after the engine
 * starts and before createHub, which reads it.
 */
#include "gm/services/nvx_gm_player_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "gm/idempotency_key.hpp"
#include "platform/serial/record_json.hpp"
#include "platform/time/clock.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "tests/support/service_test.hpp"
#include "tests/support/temp_dir.hpp"

using NuvixCoroutine::CoroutineController;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmControllerBase;
using NuvixGM::NvxGmPlayerProgress;
using platform::Prefs;
using testsupport::Lines;

namespace {

// The dictionary of finished steps that are not settled yet. It also lists the steps of the
// request on the wire, so it stays complete while a send runs. Its keys are the step name followed
// by the status: "L0011" is L001 with status 1, "L0020" is L002 with status 0.
constexpr const char* kStored = NvxGmPlayerProgress::PlayerProgressKey;
// Running steps, keyed by name alone because they have no final status yet. The tests find it
// filled only with a persistent hub, after a pause.
constexpr const char* kStoredRunning = NvxGmPlayerProgress::NonFinalizedPlayerProgressKey;
constexpr const char* kSendKey = NvxGmPlayerProgress::SendCoroutineKey;
// The request itself with its key, kept apart from the dictionary so that a restart can resend
// exactly the same one.
constexpr const char* kRequest = NvxGmPlayerProgress::PlayerProgressRequestKey;
// Steps that will not be sent again but are not thrown away: those the tracker refused for good
// and stored ones that could not be used.
constexpr const char* kDropped = NvxGmPlayerProgress::DroppedPlayerProgressKey;

// Gives the tests the same short text form for steps in memory, in the store and at the tracker,
// so the views can be compared directly.
class PlayerProgressServiceTest : public testsupport::ServiceTest {
protected:
    // Asks the hub again on each call. A reference kept across startEngine and createHub would
    // still point at the service of the earlier launch.
    NvxGmPlayerProgress& progress() { return *NvxGm::PlayerProgress(); }

    // The install has already played: no "GameStart" step in the way.
    static void pastFirstLaunch(int level = 1) {
        // Has to be written before createHub, since with the flag missing the hub starts a
        // GameStart step of its own, as the first-launch tests show.
        Prefs::setInt(NvxGmPlayerProgress::GameStartKey, 1);
        // This is the level StartProgress() opens when called without a number: with 3 stored, the
        // next step is L003.
        Prefs::setInt(NvxGmPlayerProgress::ProgressLevel, level);
    }

    // "name count duration status" of every step the tracker stored, in arrival order.
    Lines trackedSteps() const {
        // A replay merged by the client appears as one row with summed values, such as "L003 2 75
        // 0"; replays sent apart appear as separate rows.
        Lines steps;
        for (const auto& row : peer->store().progressSteps()) {
            steps.push_back(row.step.stepName + " " + std::to_string(row.step.stepCount) + " " +
                            std::to_string(row.step.stepDuration) + " " + std::to_string(row.step.status));
        }
        return steps;
    }
    // The "progress" field of every progress request, in arrival order.
    Lines progressBodies() const {
        // Each entry is the complete set of form fields as JSON, which is why expectations are
        // built with form(). Attempts answered by a switched-on fault are not in this list, while
        // hits() does count them.
        Lines bodies;
        for (const auto& row : peer->requests("/updatePlayerProgress")) bodies.push_back(row.fieldsJson);
        return bodies;
    }
    static Lines keys(const NvxGmPlayerProgress::ProgressDictionary& dictionary) { return dictionary.Keys(); }

    // The request on the wire as stored under its own key, if any.
    static std::optional<NuvixGM::Models::StoredProgressRequest> storedRequest() {
        // No stored request and an unreadable one both end without a value, but the unreadable one
        // also fails the test below. Callers assert has_value() before they look inside.
        if (!Prefs::hasKey(kRequest)) return std::nullopt;
        auto value = platform::fromJson<NuvixGM::Models::StoredProgressRequest>(Prefs::getString(kRequest));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one.
        EXPECT_TRUE(value.has_value()) << Prefs::getString(kRequest);
        return value;
    }
    // "name count duration status" of records.
    static Lines described(const std::vector<NuvixGM::Models::PlayerProgress>& records) {
        // The same layout as trackedSteps(), so a record reads alike before and after it is sent.
        Lines out;
        for (const auto& r : records) {
            out.push_back(r.stepName + " " + std::to_string(r.stepCount) + " " +
                          std::to_string(r.stepDuration) + " " + std::to_string(r.status));
        }
        return out;
    }

    // Called after the handshake in these tests, so the log begins with the test's own sends.
    // Entries then alternate: 0 and 1 are the start and finish of the first send, 2 is the start
    // of the second.
    void logSends() {
        CoroutineController::CoroutineStarted().add([this](NuvixCoroutine::NvxCoroutine& c) {
            // Routines with other keys, such as the retry, run on the same controller and would
            // upset the alternating order.
            if (c.Key != kSendKey) return;
            log.record("started");
            sendWall.push_back(platform::wallSeconds());
            // Read at the moment the routine starts, when the request already has its key. Without
            // a request the text "none" is stored, so sendKeys keeps one entry per send and the
            // same indices as sendWall.
            const auto& sending = NvxGm::PlayerProgress()->SendingProgress();
            sendKeys.push_back(sending ? sending->idempotencyKey : std::string("none"));
        });
        // The flag passed with the event is ignored: a send counts as finished whether or not it
        // delivered anything.
        CoroutineController::CoroutineFinished().add([this](NuvixCoroutine::NvxCoroutine& c, bool) {
            if (c.Key == kSendKey) log.record("finished");
        });
    }
    // Wall clock seconds at the start of each send, needed because the engine's virtual clock can
    // run ahead of real time.
    std::vector<double> sendWall;
    Lines sendKeys;  // the key of the request each send routine started with
};

// Builds the fields the client is expected to post for player 1 of game 7. The progress array
// travels as a string inside that JSON, so [{"a":1}] has to appear as "[{\"a\":1}]".
std::string form(const std::string& progressArray) {
    std::string escaped;
    for (char c : progressArray) {
        // Only quotes are escaped, so the array passed in must not contain backslashes or control
        // characters.
        if (c == '"') escaped += '\\';
        escaped += c;
    }
    return R"({"clientApiVersion":"1","gameId":"7","playerId":"1","progress":")" + escaped + "\"}";
}

// Log entries read "frame text", so "120 started" gives 120. An entry without a leading number
// makes stoi throw.
int frameOf(const std::string& entry) { return std::stoi(entry.substr(0, entry.find(' '))); }

// Follows a new install from GameStart to its second level. The hub opens GameStart by itself, the
// first StartProgress closes it and opens L001, and from then on only a stop with status 1 moves
// the level on.
TEST_F(PlayerProgressServiceTest, FirstLaunchClosesGameStartOnceThenCountsLevels) {
    startTrackerAndEngine();
    createHub();
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"GameStart"});
    // Focus lost until the handshake is over: GameStart measures only the 2 s after it.
    NvxGmControllerBase::FocusStateChanged().raise(false);
    ASSERT_TRUE(initialize());
    NvxGmControllerBase::FocusStateChanged().raise(true);
    stepSeconds(2);

    // One call does three things here: it finishes GameStart with its 2 s, marks it as done for
    // later launches, and opens L001.
    progress().StartProgress();
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::GameStartKey), 1);
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L001"});
    // Lets the GameStart request end first. If it were still on the wire, L001 would have to wait
    // behind it, and the store would hold GameStart as well when it is checked below.
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    stepSeconds(12);
    progress().StopProgress(1);
    // Stored before it is sent: the step outlives a process killed during the send. The
    // request, with its key, is kept apart, so the resend after a restart is the same request.
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}]})");
    const auto request = storedRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(described(request->progress), Lines{"L001 1 12 1"});
    EXPECT_TRUE(NuvixGM::IdempotencyKey::IsValid(request->idempotencyKey));
    // remaining stays empty while the answer is outstanding. It is filled when the request has
    // been answered but the dictionary is not yet rewritten, as the "answered" case of
    // StoredRequestTest shows.
    EXPECT_FALSE(request->remaining.has_value());
    // The level moves on when the step stops and not when it is delivered, so play goes on without
    // the tracker.
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::ProgressLevel), 2);
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    // After delivery both keys are removed, not left behind with empty contents.
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_FALSE(Prefs::hasKey(kRequest));

    progress().StartProgress();
    stepSeconds(3);
    progress().StopProgress(0);  // replay: the level stays
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::ProgressLevel), 2);
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    progress().StartProgress();
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L002"});

    // The second L002 has only been started, so it is missing here although the console lists four
    // starts against three stops.
    EXPECT_EQ(trackedSteps(), (Lines{"GameStart 1 2 1", "L001 1 12 1", "L002 1 3 0"}));
    EXPECT_EQ(progressBodies(),
              (Lines{form(R"([{"stepName":"GameStart","stepCount":1,"stepDuration":2,"status":1}])"),
                     form(R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}])"),
                     form(R"([{"stepName":"L002","stepCount":1,"stepDuration":3,"status":0}])")}));
    EXPECT_EQ(
        linesWith("Progress Started: "),
        (Lines{"[DEBUG] [NvxGm] : Progress Started: GameStart", "[DEBUG] [NvxGm] : Progress Started: L001",
               "[DEBUG] [NvxGm] : Progress Started: L002", "[DEBUG] [NvxGm] : Progress Started: L002"}));
    EXPECT_EQ(linesWith("Progress Stopped."),
              (Lines{"[DEBUG] [NvxGm] : Progress Stopped.Name:GameStart Status:1",
                     "[DEBUG] [NvxGm] : Progress Stopped.Name:L001 Status:1",
                     "[DEBUG] [NvxGm] : Progress Stopped.Name:L002 Status:0"}));
    EXPECT_EQ(errors(), Lines{});
}

// Two levels run at once through the calls that take a level number. L001 runs for 12 + 5 = 17 s
// and L002 for the last 5 s. They stop in the same frame, so the second meets a send already under
// way.
TEST_F(PlayerProgressServiceTest, StepFinishedDuringASendGoesInTheNextRequestRightAfterDelivery) {
    startTrackerAndEngine();
    pastFirstLaunch();
    createHub();
    ASSERT_TRUE(initialize());
    logSends();

    progress().StartProgress(1);
    stepSeconds(12);
    progress().StartProgress(2);
    stepSeconds(5);
    progress().StopProgress(1, 1);
    progress().StopProgress(2, 0);  // the first send is under way: this one waits
    ASSERT_EQ(progress().WaitingProgress().size(), 1u);
    EXPECT_EQ(progress().WaitingProgress()[0].Key(), "L0020");
    // The request was fixed when its send started. L002 must not slip into it, or the same key
    // would stand for two different contents.
    ASSERT_TRUE(progress().SendingProgress().has_value());
    EXPECT_EQ(described(progress().SendingProgress()->progress), Lines{"L001 1 17 1"});
    // Both are in the store, the waiting one too; the request on the wire is kept apart.
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0011","L0020"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":17,"status":1},)"
        R"({"stepName":"L002","stepCount":1,"stepDuration":5,"status":0}]})");
    const auto request = storedRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(described(request->progress), Lines{"L001 1 17 1"});
    // The stored key must be the one in use, otherwise a resend after a restart would look like a
    // new request to the tracker.
    EXPECT_EQ(request->idempotencyKey, progress().SendingProgress()->idempotencyKey);

    // Waiting for the send routine alone would stop too early: it ends after the first delivery
    // and starts again a frame later for the waiting step.
    ASSERT_TRUE(stepUntil([this] { return peer->requests("/updatePlayerProgress").size() == 2; }));
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    EXPECT_EQ(progressBodies(),
              (Lines{form(R"([{"stepName":"L001","stepCount":1,"stepDuration":17,"status":1}])"),
                     form(R"([{"stepName":"L002","stepCount":1,"stepDuration":5,"status":0}])")}));
    const auto& sends = log.entries();
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(sends[1].substr(sends[1].find(' ')), " finished");
    EXPECT_EQ(sends[2].substr(sends[2].find(' ')), " started");
    // One fixed step (0.02 s) after the delivery: the next frame.
    EXPECT_EQ(frameOf(sends[2]), frameOf(sends[1]) + 1);
    // A waiting step is first moved into the finalized dictionary, from which the next request is
    // then built.
    EXPECT_EQ(linesWith("Adding Waiting Progress"),
              Lines{"[DEBUG] [NvxGm] : Adding Waiting Progress: L0020 to Finalized Dictionary"});
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_FALSE(Prefs::hasKey(kRequest));
    EXPECT_EQ(errors(), Lines{});
}

// A return code of -1 says the tracker stored nothing, so the rejected step goes back to the
// dictionary and may merge with its replay: 1 + 1 plays and 30 + 45 s become one entry with count
// 2 and 75 s.
TEST_F(PlayerProgressServiceTest, ReplaysFinishedWhileSendsAreRejectedCollapseIntoOneEntry) {
    startTrackerAndEngine();
    pastFirstLaunch(3);
    // No number of times is given, so this answer holds until the fault is cleared near the end of
    // the test.
    peer->answer("/updatePlayerProgress", R"({"ServerReturnCode":-1})", 500);
    createHub();
    ASSERT_TRUE(initialize());
    logSends();

    progress().StartProgress();
    stepSeconds(30);
    progress().StopProgress(0);
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    EXPECT_EQ(
        linesWith("REJECTED"),
        Lines{
            R"([NvxGm] : UpdatePlayerProgress REJECTED! responseCode: 500 errorCode: {"ServerReturnCode":-1})"});
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0030"],"m_values":[{"stepName":"L003","stepCount":1,"stepDuration":30,"status":0}]})");
    // The tracker took nothing: no request is kept for a resend.
    EXPECT_FALSE(Prefs::hasKey(kRequest));

    progress().StartProgress();
    stepSeconds(45);  // retried meanwhile, rejected each time
    progress().StopProgress(0);
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0030"],"m_values":[{"stepName":"L003","stepCount":2,"stepDuration":75,"status":0}]})");
    // A failed level is repeated, so the stored level stays at 3 however often it is played.
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::ProgressLevel), 3);

    peer->faults().clear("/updatePlayerProgress");
    // No further start or stop is called: the client has to deliver the merged step by itself once
    // the tracker accepts again.
    ASSERT_TRUE(stepUntil([this] { return !trackedSteps().empty(); }));
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    EXPECT_EQ(trackedSteps(), Lines{"L003 2 75 0"});
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_TRUE(progress().FinalizedProgress().Count() == 0 && progress().WaitingProgress().empty());
    // Every attempt after a -1 is a new request, with a key of its own.
    ASSERT_GE(sendKeys.size(), 3u);
    // Compares each key with the one before it. A new key is needed because the contents may have
    // changed since the rejected attempt.
    for (std::size_t i = 1; i < sendKeys.size(); ++i) {
        EXPECT_TRUE(NuvixGM::IdempotencyKey::IsValid(sendKeys[i])) << i;
        EXPECT_NE(sendKeys[i], sendKeys[i - 1]) << i;
    }

    // Each retry left 10 s of real time after the rejection before it.
    const auto& sends = log.entries();
    // The gap below reads entries 1 and 2, the finish of the first send and the start of the
    // second.
    ASSERT_GE(sends.size(), 4u);
    const int gap = frameOf(sends[2]) - frameOf(sends[1]);
    // At least ten seconds of frames lie between the rejection and the retry; the three extra
    // frames below allow for the routines' own start and end.
    EXPECT_GE(gap, 10 * kFramesPerSecond);
    EXPECT_LE(gap, 10 * kFramesPerSecond + 3);
}

// A new stop does not wait behind the ten-second retry. It takes the rejected step along and makes
// the waiting retry needless.
TEST_F(PlayerProgressServiceTest, AStepFinishedWhileARetryWaitsIsSentAtOnceWithTheRejectedOne) {
    startTrackerAndEngine();
    pastFirstLaunch(3);
    // The last argument limits the rejection to one request, so the second attempt gets the
    // tracker's real answer.
    peer->answer("/updatePlayerProgress", R"({"ServerReturnCode":-1})", 500, 1);
    createHub();
    ASSERT_TRUE(initialize());
    progress().StartProgress();
    stepSeconds(30);
    progress().StopProgress(0);
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    // The send routine has ended and a separate routine now waits out the pause, which is why both
    // keys are checked.
    ASSERT_TRUE(CoroutineController::IsCoroutineRunning(NvxGmPlayerProgress::RetryCoroutineKey));

    progress().StartProgress();
    // Two seconds are well inside the ten-second wait, so a send seen after the stop cannot be the
    // retry coming due.
    stepSeconds(2);
    progress().StopProgress(0);
    // Merged and sent in the same frame, not when the retry is due.
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(kSendKey));
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    // Count 1 + 1 and duration 30 + 2 s, merged into one entry before sending.
    EXPECT_EQ(trackedSteps(), Lines{"L003 2 32 0"});
    // One rejected request and one merged one. A retry that still went out would make it three.
    EXPECT_EQ(peer->hits("/updatePlayerProgress"), 2u);
    // Nothing is left for the retry to send.
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(NvxGmPlayerProgress::RetryCoroutineKey));
    EXPECT_TRUE(progress().AllDelivered());
}

// Without a readable return code the client cannot know whether the tracker stored the steps. The
// request is therefore frozen: it goes again with the same body and key, and later replays gather
// in a second request, since merging them in could count the first play twice.
TEST_F(PlayerProgressServiceTest, ARequestWithoutAReadableAnswerIsResentUnchangedAndReplaysMeanwhileWait) {
    startTrackerAndEngine();
    pastFirstLaunch(3);
    peer->answer("/updatePlayerProgress", "Bad Gateway", 502);
    createHub();
    ASSERT_TRUE(initialize());
    logSends();

    progress().StartProgress();
    stepSeconds(30);
    progress().StopProgress(0);
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    EXPECT_EQ(linesWith("REJECTED"),
              Lines{"[NvxGm] : UpdatePlayerProgress REJECTED! responseCode: 502 errorCode: Bad Gateway"});
    // Kept for comparison: later attempts must still carry this key and this body.
    const auto first = storedRequest();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(described(first->progress), Lines{"L003 1 30 0"});

    progress().StartProgress();
    stepSeconds(45);  // resent meanwhile, unanswered each time
    progress().StopProgress(0);
    progress().StartProgress();
    stepSeconds(15);
    progress().StopProgress(0);
    // The request on the wire stays as it was, with its key; the two replays merge into the
    // next one, and the dictionary lists all three.
    const auto later = storedRequest();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->idempotencyKey, first->idempotencyKey);
    EXPECT_EQ(described(later->progress), Lines{"L003 1 30 0"});
    // Only the two replays, 45 + 15 s, because the step on the wire is not part of this
    // dictionary.
    EXPECT_EQ(described(progress().FinalizedProgress().Values()), Lines{"L003 2 60 0"});
    // The stored dictionary covers the frozen request and the replays together under one key:
    // count 1 + 2 and duration 30 + 60 = 90 s.
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0030"],"m_values":[{"stepName":"L003","stepCount":3,"stepDuration":90,"status":0}]})");

    peer->faults().clear("/updatePlayerProgress");
    // Waits for two rows, as the frozen request is delivered first and the merged replays follow
    // in a request of their own.
    ASSERT_TRUE(stepUntil([this] { return trackedSteps().size() == 2; }));
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    EXPECT_EQ(trackedSteps(), (Lines{"L003 1 30 0", "L003 2 60 0"}));
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_FALSE(Prefs::hasKey(kRequest));
    EXPECT_TRUE(progress().AllDelivered());
    // Every attempt of the first request was the same body with the same key.
    const Lines bodies = progressBodies();
    // Two bodies although there were more attempts: the ones answered with 502 never got as far as
    // the tracker's list.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], form(R"([{"stepName":"L003","stepCount":1,"stepDuration":30,"status":0}])"));
    // At least two attempts of the first request and one of the second, so the loop below has a
    // resend to compare.
    ASSERT_GE(sendKeys.size(), 3u);
    // Stops before the last entry, which belongs to the second request and must have a different
    // key.
    for (std::size_t i = 0; i + 1 < sendKeys.size(); ++i) EXPECT_EQ(sendKeys[i], first->idempotencyKey) << i;
    EXPECT_NE(sendKeys.back(), first->idempotencyKey);

    // Each resend left 10 s of real time after the failure, on the engine's clock and the wall's.
    const auto& sends = log.entries();
    ASSERT_GE(sends.size(), 4u);
    const int gap = frameOf(sends[2]) - frameOf(sends[1]);
    EXPECT_GE(gap, 10 * kFramesPerSecond);
    EXPECT_LE(gap, 10 * kFramesPerSecond + 3);
    ASSERT_GE(sendWall.size(), 2u);
    // The frame gap above measures engine time only. This checks that ten seconds passed on the
    // wall clock too.
    EXPECT_GE(sendWall[1] - sendWall[0], 10.0);
}

// One answer of the tracker and what the client must make of it.
struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    // When true the step stays stored, the retry routine is waiting and AllDelivered() is false.
    bool keptForRetry;
    bool resentUnchanged = false;  // no readable answer: the same request, with its key, goes again
    bool setAside = false;         // refused for good: kept under gmDroppedPlayerProgress
};

class ProgressAnswerTest : public PlayerProgressServiceTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

// The return code decides and not the HTTP status: -1 is retried even with status 200, and 0 is a
// delivery even with 201. Other codes, such as 4 and 6, end the sending and set the step aside,
// and an answer without a code leads to an unchanged resend.
TEST_P(ProgressAnswerTest, DecidesBetweenRetryAndDelivered) {
    const AnswerCase& c = GetParam();
    startTrackerAndEngine();
    pastFirstLaunch();
    peer->answer("/updatePlayerProgress", c.body, c.status);
    createHub();
    ASSERT_TRUE(initialize());
    progress().StartProgress();
    stepSeconds(4);
    progress().StopProgress(1);
    ASSERT_TRUE(stepUntilIdle(kSendKey));

    EXPECT_EQ(Prefs::hasKey(kStored), c.keptForRetry);
    // For a -1 the step is kept but the request is not: its steps go back to the dictionary and
    // the next attempt builds a new request.
    EXPECT_EQ(progress().SendingProgress().has_value(), c.resentUnchanged);
    EXPECT_EQ(Prefs::hasKey(kRequest), c.resentUnchanged);
    // A refused step also counts as settled here. It sits in the dropped dictionary, and nothing
    // is left to send.
    EXPECT_EQ(progress().AllDelivered(), !c.keptForRetry);
    EXPECT_EQ(keys(progress().DroppedProgress()), c.setAside ? Lines{"L0011"} : Lines{});
    EXPECT_EQ(linesWith("kept under gmDroppedPlayerProgress").size(), c.setAside ? 1u : 0u);
    EXPECT_EQ(CoroutineController::IsCoroutineRunning(NvxGmPlayerProgress::RetryCoroutineKey),
              c.keptForRetry);
    const std::string rejected =
        "[NvxGm] : UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(c.status) +
        " errorCode: " + c.body;
    // The line is logged for a kept step or for a status other than 200. So code 6 with status 200
    // logs none, while the accepted answer with status 201 does.
    EXPECT_EQ(linesWith("REJECTED"), c.keptForRetry || c.status != 200 ? Lines{rejected} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProgressAnswerTest,
    ::testing::Values(AnswerCase{"tryAgain", 500, R"({"ServerReturnCode":-1})", true},
                      AnswerCase{"tryAgainAsText", 200, R"({"ServerReturnCode":"-1"})", true},
                      AnswerCase{"notJson", 502, "Bad Gateway", true, true},
                      // An answer that names no code has confirmed nothing.
                      AnswerCase{"noCode", 200, R"({"status":"ok"})", true, true},
                      AnswerCase{"refusedFor400", 400, R"({"ServerReturnCode":4})", false, false, true},
                      AnswerCase{"refusedFor200", 200, R"({"ServerReturnCode":6})", false, false, true},
                      AnswerCase{"acceptedWithOtherStatus", 201, R"({"ServerReturnCode":0})", false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Before the handshake a stop only stores its step. Both then leave in one request, because no
// earlier send was there to split them.
TEST_F(PlayerProgressServiceTest, StepsFinishedBeforeTheHandshakeGoOutInOneRequestAfterIt) {
    startTrackerAndEngine();
    pastFirstLaunch();
    createHub();
    progress().StartProgress();
    stepSeconds(5);
    progress().StopProgress(1);
    // Gives the send attempt time to find the hub not initialized and end, so that the next stop
    // makes an attempt of its own and logs a second line.
    step(2);
    progress().StartProgress();
    stepSeconds(3);
    progress().StopProgress(0);
    step(2);
    EXPECT_EQ(linesWith("NOT Initialized"),
              (Lines{"[NvxGm] : NvxGm is NOT Initialized yet!", "[NvxGm] : NvxGm is NOT Initialized yet!"}));
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0011","L0020"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":5,"status":1},)"
        R"({"stepName":"L002","stepCount":1,"stepDuration":3,"status":0}]})");
    EXPECT_EQ(peer->hits("/updatePlayerProgress"), 0u);

    ASSERT_TRUE(initialize());
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    // A few more frames, so that an unwanted second request would show up in the comparison below.
    step(3);
    EXPECT_EQ(progressBodies(),
              Lines{form(R"([{"stepName":"L001","stepCount":1,"stepDuration":5,"status":1},)"
                         R"({"stepName":"L002","stepCount":1,"stepDuration":3,"status":0}])")});
    EXPECT_FALSE(Prefs::hasKey(kStored));
}

// Uses a database on disk, so a new engine on the same folder acts as the next launch with
// everything the first one saved.
TEST_F(PlayerProgressServiceTest, StepsStoredByAnEarlierRunGoOutAfterTheNextHandshake) {
    startTrackerAndEngine();
    testsupport::TempDir dir;
    // Replaces the engine made with the tracker by one whose preferences live in this folder.
    startEngine(platform::SqlitePreferenceStore::open(dir.path()));
    createHub();  // the first launch: GameStart runs
    stepSeconds(6);
    progress().StartProgress();  // GameStart finished, but the hub never reached the tracker
    stepSeconds(4);
    progress().StopProgress(1);
    step(2);

    // The process ends; the next one starts from the same store.
    startEngine(platform::SqlitePreferenceStore::open(dir.path()));
    createHub();
    EXPECT_TRUE(progress().NonFinalizedProgress().Count() == 0);  // GameStart is not started again
    // Finished steps carry their status in the key, so GameStart with status 1 becomes
    // "GameStart1".
    EXPECT_EQ(keys(progress().FinalizedProgress()), (Lines{"GameStart1", "L0011"}));
    ASSERT_TRUE(initialize());
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    step(3);
    EXPECT_EQ(trackedSteps(), (Lines{"GameStart 1 6 1", "L001 1 4 1"}));
    EXPECT_EQ(peer->requests("/updatePlayerProgress").size(), 1u);
    EXPECT_FALSE(Prefs::hasKey(kStored));
}

// Seeds finished, running and dropped steps, then lets the handshake report that tracking is off.
// The first send attempt must clear all three keys and the dictionaries in memory.
TEST_F(PlayerProgressServiceTest, TrackingSwitchedOffByTheServerWipesEverything) {
    tracker::GameConfig game = testsupport::testGame();
    // Set before the tracker starts, since the setting reaches the client with the handshake
    // answer.
    game.gameSettings["trackProgress"] = false;
    startTrackerAndEngine(std::move(game));
    pastFirstLaunch(2);
    Prefs::setString(
        kStored,
        R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":9,"status":1}]})");
    Prefs::setString(
        kStoredRunning,
        R"({"m_keys":["L002"],"m_values":[{"stepName":"L002","stepCount":0,"stepDuration":7,"status":0}]})");
    Prefs::setString(
        kDropped,
        R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":4,"status":1}]})");
    createHub(true);
    // Before the handshake the client does not know the setting yet, so the stored running step is
    // restored as usual.
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L002"});
    ASSERT_TRUE(initialize());
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    EXPECT_FALSE(progress().IsTrackProgressActive());
    EXPECT_EQ(linesWith("disabled"), Lines{"[NvxGm] : Player Progress is disabled in GM. Please enable it."});
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_FALSE(Prefs::hasKey(kStoredRunning));
    EXPECT_FALSE(Prefs::hasKey(kDropped));
    EXPECT_EQ(progress().NonFinalizedProgress().Count(), 0u);
    EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);

    // Every later attempt does the same; nothing ever reaches the tracker.
    progress().StartProgress();
    stepSeconds(2);
    progress().StopProgress(1);
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    // One line from the handshake's attempt and one from the step stopped just now.
    EXPECT_EQ(linesWith("disabled").size(), 2u);
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_EQ(peer->hits("/updatePlayerProgress"), 0u);
}

// Two steps run together and one of them survives a restart. Only time folded in by a pause is
// stored, so the next launch goes on from the last pause and not from the end of the process.
TEST_F(PlayerProgressServiceTest, PersistentStepsSurviveARestartAsOfTheLastPause) {
    startTrackerAndEngine();
    testsupport::TempDir dir;
    startEngine(platform::SqlitePreferenceStore::open(dir.path()));
    pastFirstLaunch();
    createHub(true);
    ASSERT_TRUE(initialize());
    progress().StartProgress(1);
    progress().StartProgress(2);
    stepSeconds(4);
    NvxGmControllerBase::PauseStateChanged().raise(true);  // folds 4 s into both and stores them
    // A running step has stepCount 0; it is counted only when it stops.
    EXPECT_EQ(
        Prefs::getString(kStoredRunning),
        R"({"m_keys":["L001","L002"],"m_values":[{"stepName":"L001","stepCount":0,"stepDuration":4,"status":0},)"
        R"({"stepName":"L002","stepCount":0,"stepDuration":4,"status":0}]})");
    stepSeconds(20);  // paused: not counted
    NvxGmControllerBase::PauseStateChanged().raise(false);
    stepSeconds(1);
    progress().StopProgress(2, 0);
    // The finished step leaves the stored running copy; the other keeps its saved time.
    EXPECT_EQ(
        Prefs::getString(kStoredRunning),
        R"({"m_keys":["L001"],"m_values":[{"stepName":"L001","stepCount":0,"stepDuration":4,"status":0}]})");
    ASSERT_TRUE(stepUntilIdle(kSendKey));
    // 4 s before the pause and 1 s after it; the 20 s in between are left out.
    EXPECT_EQ(trackedSteps(), Lines{"L002 1 5 0"});
    // A delivery does not take the running steps with it.
    EXPECT_TRUE(Prefs::hasKey(kStoredRunning));

    stepSeconds(3);  // measured, but not saved by any pause: lost with the process
    startEngine(platform::SqlitePreferenceStore::open(dir.path()));
    createHub(true);
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L001"});
    // A restored step is paused, so time before the player returns to the level is not added to
    // it.
    EXPECT_FALSE(progress().NonFinalizedProgress().at("L001").IsRunning());
    stepSeconds(10);              // restored paused
    progress().StartProgress(1);  // the same step again: it resumes
    // Starting a step that is still running is refused, but a restored one is paused and is
    // resumed without an error.
    EXPECT_EQ(linesWith("ALREADY"), Lines{});
    stepSeconds(6);
    progress().StopProgress(1, 1);
    // The saved 4 s plus the 6 s just played. The 1 s and 3 s measured after the pause in the
    // first launch were never stored, and the 10 s before the resume do not count.
    EXPECT_EQ(progress().FinalizedProgress().at("L0011").stepDuration, 10);
}

// Checks three kinds of refusal: a level below 1, a step that is not running, and a second start
// of a running step.
TEST_F(PlayerProgressServiceTest, RefusalsAndMissingStepsAreReportedAndChangeNothing) {
    startTrackerAndEngine();
    pastFirstLaunch();
    createHub();
    progress().StartProgress(0);
    progress().PauseProgress(0);
    progress().ResumeProgress(-1);
    progress().StopProgress(0, 1);
    // This constructor makes four copies of the line, one for each of the refused calls above.
    EXPECT_EQ(linesWith("Level can NOT"), Lines(4, "[NvxGm] : Level can NOT be lower than 1!"));

    console.clear();
    progress().PauseProgress(5);
    progress().ResumeProgress(5);
    progress().StopProgress(5, 1);
    const std::string missing = "Player progress with key L005 does NOT exist!";
    // Each call reports twice, first from the shared lookup and then from the method itself, so
    // three calls give six lines in this order.
    EXPECT_EQ(errors(),
              (Lines{"[NvxGm] [GetNonFinalizedProgress]: " + missing, "[NvxGm] [PauseProgress]: " + missing,
                     "[NvxGm] [GetNonFinalizedProgress]: " + missing, "[NvxGm] [ResumeProgress]: " + missing,
                     "[NvxGm] [GetNonFinalizedProgress]: " + missing, "[NvxGm] [StopProgress]: " + missing}));

    console.clear();
    progress().StartProgress(1);
    stepSeconds(2);
    progress().StartProgress(1);  // not persistent: the running step is untouched
    EXPECT_EQ(errors(), Lines{"[NvxGm] : Same progress with key: L001is ALREADY being tracked!"});
    stepSeconds(1);
    progress().StopProgress(1, 1);
    // 2 + 1 s: the refused start did not reset the running time.
    EXPECT_EQ(progress().FinalizedProgress().at("L0011").stepDuration, 3);
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::ProgressLevel), 2);
    // Numbers are padded to three digits and simply grow longer beyond 999.
    EXPECT_EQ(NvxGmPlayerProgress::LevelStepName(42), "L042");
    EXPECT_EQ(NvxGmPlayerProgress::LevelStepName(1000), "L1000");
}

// 2147483647 is the largest 32-bit int, so adding one for the next level would overflow. The level
// stays where it is and one line reports it.
TEST_F(PlayerProgressServiceTest, TheLevelStopsAtTheLargestValueInsteadOfWrapping) {
    startEngine();
    pastFirstLaunch(2147483647);
    createHub();
    progress().StartProgress();
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L2147483647"});
    progress().StopProgress(1);
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::ProgressLevel), 2147483647);
    EXPECT_EQ(linesWith("Progress level can NOT go above 2147483647").size(), 1u);
    // The next start still works.
    progress().StartProgress();
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L2147483647"});
}

TEST_F(PlayerProgressServiceTest, AStoredLevelBelowOneIsReadAsLevelOne) {
    startEngine();
    // Written as a subtraction because 2147483648 does not fit in an int, and so the smallest
    // value cannot be written as one negated int literal.
    pastFirstLaunch(-2147483647 - 1);  // what an older build's overflow left behind
    createHub();
    progress().StartProgress();
    EXPECT_EQ(keys(progress().NonFinalizedProgress()), Lines{"L001"});
    EXPECT_EQ(linesWith("Stored progress level -2147483648 is below 1; level 1 is used.").size(), 1u);
    progress().StopProgress(1);
    // The level counts on from the corrected 1 and not from the stored number, which repairs the
    // store.
    EXPECT_EQ(Prefs::getInt(NvxGmPlayerProgress::ProgressLevel), 2);
}

TEST_F(PlayerProgressServiceTest, MergedCountsStopAtTheLargestValue) {
    startEngine();
    pastFirstLaunch();
    // The count is already at the limit and the duration is 47 below it, so one more play of 100 s
    // would push both past the largest int.
    Prefs::setString(kStored, R"({"m_keys":["L0010"],"m_values":[{"stepName":"L001","stepCount":2147483647,)"
                              R"("stepDuration":2147483600,"status":0}]})");
    createHub();  // before the handshake: nothing is sent, steps merge
    progress().StartProgress();
    stepSeconds(100);
    progress().StopProgress(0);
    const auto& merged = progress().FinalizedProgress().at("L0010");
    EXPECT_EQ(merged.stepCount, 2147483647);
    // 2147483600 + 100 would overflow, so the sum is held at the limit.
    EXPECT_EQ(merged.stepDuration, 2147483647);
    EXPECT_EQ(linesWith("Progress L0010 can NOT hold more: its stepCount stays at 2147483647").size(), 1u);
}

struct RestoredCase {
    const char* name;
    const char* stored;  // one finished step, stored
    const char* error;   // "" when it is used
};

class RestoredStepTest : public PlayerProgressServiceTest,
                         public ::testing::WithParamInterface<RestoredCase> {};

// A step that can be read but breaks a rule is moved to the dropped dictionary and never offered
// for sending. A good one stays and raises no message.
TEST_P(RestoredStepTest, OnlyStepsThatMakeSenseAreUsedTheOthersAreKeptAside) {
    const RestoredCase& c = GetParam();
    startEngine();
    pastFirstLaunch();
    Prefs::setString(kStored, c.stored);
    createHub();
    const Lines found = linesWith("Stored progress step can NOT be used: ");
    // An empty error text marks the cases whose step is accepted.
    if (*c.error == '\0') {
        EXPECT_EQ(found, Lines{});
        EXPECT_EQ(progress().FinalizedProgress().Count(), 1u);
        EXPECT_EQ(progress().DroppedProgress().Count(), 0u);
        return;
    }
    EXPECT_EQ(found, Lines{std::string("[NvxGm] : Stored progress step can NOT be used: ") + c.error});
    EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
    // Not lost: kept aside, as stored, with one line naming it.
    EXPECT_EQ(progress().DroppedProgress().Count(), 1u);
    EXPECT_EQ(linesWith("kept under gmDroppedPlayerProgress").size(), 1u);
    // The only entry was moved away, so the key is removed instead of being kept with an empty
    // dictionary.
    EXPECT_FALSE(Prefs::hasKey(kStored));
}

// An accepted step is named GameStart or L with a level from 1 padded to three digits, has no
// negative duration and a count of at least 1, and sits under its name plus status. Each refused
// case breaks just one of these rules: "L0021" fails because L001 with status 1 belongs under
// "L0011".
INSTANTIATE_TEST_SUITE_P(
    Steps, RestoredStepTest,
    ::testing::Values(
        RestoredCase{
            "level",
            R"({"m_keys":["L0071"],"m_values":[{"stepName":"L007","stepCount":3,"stepDuration":9,"status":1}]})",
            ""},
        RestoredCase{
            "gameStart",
            R"({"m_keys":["GameStart1"],"m_values":[{"stepName":"GameStart","stepCount":1,"stepDuration":9,"status":1}]})",
            ""},
        RestoredCase{
            "unknownName",
            R"({"m_keys":["X1"],"m_values":[{"stepName":"X","stepCount":1,"stepDuration":9,"status":1}]})",
            "the step name \"X\" is no step of the game"},
        RestoredCase{
            "levelZero",
            R"({"m_keys":["L0001"],"m_values":[{"stepName":"L000","stepCount":1,"stepDuration":9,"status":1}]})",
            "the step name \"L000\" is no step of the game"},
        RestoredCase{
            "unpadded",
            R"({"m_keys":["L71"],"m_values":[{"stepName":"L7","stepCount":1,"stepDuration":9,"status":1}]})",
            "the step name \"L7\" is no step of the game"},
        RestoredCase{
            "negativeDuration",
            R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":-5,"status":1}]})",
            "L001 has a negative stepDuration"},
        RestoredCase{
            "neverFinished",
            R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":0,"stepDuration":5,"status":1}]})",
            "L001 is finished with a stepCount below 1"},
        RestoredCase{
            "wrongKey",
            R"({"m_keys":["L0021"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":5,"status":1}]})",
            "the key L0021 does not match L0011"}),
    [](const ::testing::TestParamInfo<RestoredCase>& info) { return std::string(info.param.name); });

struct StoredCase {
    const char* name;
    const char* stored;
    // Only the start of the message, as the reader may add its own details after it.
    const char* error;
};

class StoredProgressTest : public PlayerProgressServiceTest,
                           public ::testing::WithParamInterface<StoredCase> {};

// Unlike a single bad step, text that yields no steps at all is left in the store as it is, and
// exactly one error is logged.
TEST_P(StoredProgressTest, UnusableStoredTextIsReportedAndKept) {
    const StoredCase& c = GetParam();
    startEngine();
    pastFirstLaunch();
    Prefs::setString(kStored, c.stored);
    createHub();
    EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
    const Lines found = errors();
    ASSERT_EQ(found.size(), 1u);
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(found[0].rfind(c.error, 0), 0u) << found[0];
    EXPECT_EQ(Prefs::getString(kStored), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, StoredProgressTest,
    ::testing::Values(StoredCase{"empty", R"({"m_keys":[],"m_values":[]})",
                                 "[NvxGm] [SendProgress]: PlayerProgressCollection is EMPTY"},
                      // Keys and values of different lengths, or one array alone, leave the
                      // dictionary as it was: empty.
                      StoredCase{"mismatched", R"({"m_keys":["a","b"],"m_values":[]})",
                                 "[NvxGm] [SendProgress]: PlayerProgressCollection is EMPTY"},
                      StoredCase{"keysWithoutValues", R"({"m_keys":["a"]})",
                                 "[NvxGm] [SendProgress]: PlayerProgressCollection is EMPTY"},
                      StoredCase{
                          "notJson", "{not json",
                          "[NvxGm] : Stored progress under gmPlayerProgress can NOT be read: record JSON: "}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// The later entry replaces the earlier one and is not merged with it: the result is count 2 and 45
// s, not 3 and 75 s.
TEST_F(PlayerProgressServiceTest, AKeyStoredTwiceKeepsItsLaterValue) {
    startEngine();
    pastFirstLaunch();
    Prefs::setString(
        kStored,
        R"({"m_keys":["L0010","L0010"],"m_values":[{"stepName":"L001","stepCount":1,)"
        R"("stepDuration":30,"status":0},{"stepName":"L001","stepCount":2,"stepDuration":45,"status":0}]})");
    createHub();
    EXPECT_EQ(described(progress().FinalizedProgress().Values()), Lines{"L001 2 45 0"});
}

// The earlier form nested the request under "sending" inside the dictionary, and its steps were
// not listed among the dictionary's own.
struct EarlierFormCase {
    const char* name;
    const char* stored;  // "gmPlayerProgress" as an earlier build of this client left it
    bool keyKept;        // a valid stored key goes on; a damaged one is replaced
};

class EarlierStoredFormTest : public PlayerProgressServiceTest,
                              public ::testing::WithParamInterface<EarlierFormCase> {};

// Creating the hub alone has to convert the form: the request moves under its own key and its step
// joins the dictionary. A second launch then reads the result, which shows that converting happens
// once and doubles nothing.
TEST_P(EarlierStoredFormTest, TheRequestMovesUnderItsOwnKeyAndTheDictionaryListsEveryStep) {
    const EarlierFormCase& c = GetParam();
    startTrackerAndEngine();
    testsupport::TempDir dir;
    startEngine(platform::SqlitePreferenceStore::open(dir.path()));
    pastFirstLaunch(3);
    Prefs::setString(kStored, c.stored);
    createHub();
    EXPECT_EQ(
        Prefs::getString(kStored),
        R"({"m_keys":["L0011","L0020"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1},)"
        R"({"stepName":"L002","stepCount":1,"stepDuration":5,"status":0}]})");
    const auto request = storedRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(described(request->progress), Lines{"L001 1 12 1"});
    // Compared with keyKept, so the same line demands the old key in one case and a different one
    // in the other.
    EXPECT_EQ(request->idempotencyKey == "0123456789abcdef0123456789abcdef", c.keyKept);
    EXPECT_TRUE(NuvixGM::IdempotencyKey::IsValid(request->idempotencyKey));
    EXPECT_EQ(keys(progress().FinalizedProgress()), Lines{"L0020"});

    // Read again, as the next start would: nothing is lost or doubled.
    startEngine(platform::SqlitePreferenceStore::open(dir.path()));
    createHub();
    ASSERT_TRUE(progress().SendingProgress().has_value());
    // Holds for the replaced key as well: it was stored at once, so a restart does not make up yet
    // another.
    EXPECT_EQ(progress().SendingProgress()->idempotencyKey, request->idempotencyKey);
    EXPECT_EQ(keys(progress().FinalizedProgress()), Lines{"L0020"});

    ASSERT_TRUE(initialize());
    // Two requests are needed with a gap between them, so this waits for everything to be settled
    // and not for one routine to end.
    ASSERT_TRUE(stepUntil([this] { return progress().AllDelivered(); }));
    EXPECT_EQ(trackedSteps(), (Lines{"L001 1 12 1", "L002 1 5 0"}));
    EXPECT_EQ(progressBodies().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EarlierStoredFormTest,
    ::testing::Values(
        EarlierFormCase{
            "withKey",
            R"({"m_keys":["L0020"],"m_values":[{"stepName":"L002","stepCount":1,"stepDuration":5,)"
            R"("status":0}],"sending":{"idempotencyKey":"0123456789abcdef0123456789abcdef",)"
            R"("progress":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}]}})",
            true},
        EarlierFormCase{
            "damagedKey",
            R"({"m_keys":["L0020"],"m_values":[{"stepName":"L002","stepCount":1,"stepDuration":5,)"
            R"("status":0}],"sending":{"idempotencyKey":"not-a-key",)"
            R"("progress":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}]}})",
            false}),
    [](const ::testing::TestParamInfo<EarlierFormCase>& info) { return std::string(info.param.name); });

struct StoredRequestCase {
    const char* name;
    const char* request;     // "gmPlayerProgressRequest" as a kill left it
    // When empty, the hub must come up without a request on the wire.
    const char* sendingKey;  // the request resent with its key, or ""
    Lines finalized;         // the steps waiting for a request of their own
    Lines delivered;         // what the tracker stores once the hub is up
    std::size_t requests;    // in how many requests
    // When true, one line has to say that the stored request does not belong to the dictionary.
    bool stale = false;      // not listed in the dictionary: dropped with an error
};

class StoredRequestTest : public PlayerProgressServiceTest,
                          public ::testing::WithParamInterface<StoredRequestCase> {};

// The same dictionary is combined with different stored requests, each standing for a kill at
// another moment. What goes out afterwards must lose no step and must not repeat one that was
// already answered.
TEST_P(StoredRequestTest, ARestartFinishesWhatTheKillInterrupted) {
    const StoredRequestCase& c = GetParam();
    startTrackerAndEngine();
    pastFirstLaunch(3);
    // The dictionary lists L001 (the request's) and L002 (finished while it was on the wire).
    Prefs::setString(
        kStored,
        R"({"m_keys":["L0011","L0020"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1},)"
        R"({"stepName":"L002","stepCount":1,"stepDuration":5,"status":0}]})");
    Prefs::setString(kRequest, c.request);
    createHub();
    if (*c.sendingKey == '\0') {
        EXPECT_FALSE(progress().SendingProgress().has_value());
    } else {
        ASSERT_TRUE(progress().SendingProgress().has_value());
        EXPECT_EQ(progress().SendingProgress()->idempotencyKey, c.sendingKey);
    }
    // The step of a resumed request is left out here, although the stored dictionary lists it, or
    // it would be sent a second time.
    EXPECT_EQ(keys(progress().FinalizedProgress()), c.finalized);
    EXPECT_EQ(linesWith("gmPlayerProgressRequest is not listed in gmPlayerProgress").size(),
              c.stale ? 1u : 0u);
    ASSERT_TRUE(initialize());
    ASSERT_TRUE(stepUntil([this] { return progress().AllDelivered(); }));
    // Extra frames, so a surplus request would be counted by the checks that follow.
    step(3);
    EXPECT_EQ(trackedSteps(), c.delivered);
    EXPECT_EQ(progressBodies().size(), c.requests);
    EXPECT_FALSE(Prefs::hasKey(kStored));
    EXPECT_FALSE(Prefs::hasKey(kRequest));
}

// The remaining field tells the kills apart. Null means no answer came, so the request is resent.
// A list means the answer came, and that list replaces the dictionary: with L002 remaining, L001
// is not sent again. A request whose step L003 the dictionary lacks is dropped, and both listed
// steps leave in one new request.
INSTANTIATE_TEST_SUITE_P(
    Kills, StoredRequestTest,
    ::testing::Values(
        // Killed on the wire: the same request goes again, the other step after it.
        StoredRequestCase{
            "onTheWire",
            R"({"idempotencyKey":"0123456789abcdef0123456789abcdef","progress":)"
            R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}],"remaining":null})",
            "0123456789abcdef0123456789abcdef",
            {"L0020"},
            {"L001 1 12 1", "L002 1 5 0"},
            2},
        // Killed after the answer, before the dictionary was rewritten: L001 is delivered.
        StoredRequestCase{"answered",
                          R"({"idempotencyKey":"0123456789abcdef0123456789abcdef","progress":)"
                          R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}],"remaining":)"
                          R"([{"stepName":"L002","stepCount":1,"stepDuration":5,"status":0}]})",
                          "",
                          {"L0020"},
                          {"L002 1 5 0"},
                          1},
        // Left by another build that sent the dictionary itself: the request is not listed.
        StoredRequestCase{
            "stale",
            R"({"idempotencyKey":"0123456789abcdef0123456789abcdef","progress":)"
            R"([{"stepName":"L003","stepCount":1,"stepDuration":7,"status":1}],"remaining":null})",
            "",
            {"L0011", "L0020"},
            {"L001 1 12 1", "L002 1 5 0"},
            1,
            true}),
    [](const ::testing::TestParamInfo<StoredRequestCase>& info) { return std::string(info.param.name); });

// Driven by a handshake answer raised by hand, without a tracker.
using PlayerProgressStartupTest = testsupport::ServiceTest;

// Tracking is off until the handshake answer has been read, and an answer without the setting
// leaves it off.
TEST_F(PlayerProgressStartupTest, TrackingFollowsTheServerOnceInitialized) {
    startEngine();
    const struct {
        const char* settings;
        bool tracked;
    } cases[] = {{R"({"trackProgress":true})", true}, {R"({"trackProgress":false})", false}, {"{}", false}};
    for (const auto& c : cases) {
        // Each case gets an engine and a hub of its own, so the setting of the case before cannot
        // carry over.
        platform::Engine fresh;
        createHub(true);
        ASSERT_NE(NvxGm::PlayerProgress(), nullptr);
        EXPECT_FALSE(NvxGm::PlayerProgress()->IsTrackProgressActive());
        EXPECT_TRUE(NvxGm::PlayerProgress()->IsPersistent());
        initializeWith(c.settings);
        EXPECT_EQ(NvxGm::PlayerProgress()->IsTrackProgressActive(), c.tracked) << c.settings;
    }
}

}  // namespace
