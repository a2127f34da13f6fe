/*
 * Checks the live tuner, which picks a quality setting from 1 to 10 out of measured frame rates.
 * The pure functions Decide and CalculateQualitySetting are tested first with plain numbers; then
 * the same rules run inside a client whose frame rate is simulated and whose server answers are
 * chosen by the test. After the handshake a client applies a stored setting, a received one or a
 * quick estimate. Unless the setting is already final, pairs of a snapshot and ApplyResult then
 * refine it until one is stored, announced and reported. A snapshot has to be applied before the
 * next one is accepted.
 */
#include "gm/services/nvx_gm_live_tune.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/utils/internet_connection_controller.hpp"
#include "tests/support/live_tune_test_support.hpp"
#include "tests/support/service_test.hpp"

using NuvixGM::LiveTuneDecision;
using NuvixGM::LiveTuneSource;
using NuvixGM::LiveTuneStep;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmLiveTune;
using platform::Prefs;
using platform::Screen;

namespace {

using Completed = std::vector<std::tuple<int, int, LiveTuneSource>>;

// ---- the decision table -------------------------------------------------

struct DecisionCase {
    const char* name;
    // Frame rate of the newest snapshot; the next field holds the one before it, where -1 means
    // that there was none.
    float last;
    float previous;
    int current;
    int previousSetting;
    // The target that goes in, while expectedTarget is the one that comes out: a decision may
    // lower 60 to 30, and the two ratios below are computed with the lowered value.
    int targetFps;
    int expectedTarget;
    float fpsToTarget;
    float increase;
    LiveTuneStep step;
    int setting;
};

class DecisionTableTest : public ::testing::TestWithParam<DecisionCase> {};

// The row comments use T for last / target, D for (last - previous) / target and K for the setting
// that CalculateQualitySetting gives for the last rate. All three use the target after a possible
// lowering: 18 fps against 60 is judged as T = 18 / 30 = 0.6 and D = (18 + 1) / 30 = 0.6333.
TEST_P(DecisionTableTest, FirstMatchingRowWins) {
    const DecisionCase& c = GetParam();
    const LiveTuneDecision d =
        NvxGmLiveTune::Decide(c.last, c.previous, c.current, c.previousSetting, c.targetFps, 20);
    EXPECT_EQ(d.targetFps, c.expectedTarget);
    // The expected ratios are written with at most four decimals, so 50 / 60 against 0.8333 needs
    // this tolerance.
    EXPECT_NEAR(d.fpsToTarget, c.fpsToTarget, 5e-4);
    EXPECT_NEAR(d.increaseInLastTry, c.increase, 5e-4);
    EXPECT_EQ(d.step, c.step);
    EXPECT_EQ(d.qualitySetting, c.setting);
}

// GotBetter takes K when K is below the current setting and otherwise goes one down: 24 fps gives
// 4.6, rounded to 5, which is below 8. TryHigher and GoneTooBad take the midpoint of the current
// and previous setting, (3 + 5) / 2 = 4 and (6 + 8) / 2 = 7. When that midpoint equals the current
// setting they move one step up or down instead, so the tuner cannot stay where it is.
// GoneALittleBad returns to the previous setting.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionTableTest,
    ::testing::Values(
        // K = 8 (8.5 to even) is not below 8: one step down.
        DecisionCase{"gotBetter", 50, 44, 8, 10, 60, 60, 0.8333f, 0.1f, LiveTuneStep::GotBetter, 7},
        DecisionCase{"gotBetterSuggestsLower", 24, 20, 8, 10, 60, 60, 0.4f, 0.0667f, LiveTuneStep::GotBetter,
                     5},
        DecisionCase{"targetReached", 56, 50, 8, 10, 60, 60, 0.9333f, 0.1f, LiveTuneStep::TargetReached, 8},
        DecisionCase{"tryHigherMidpoint", 58, 30, 3, 5, 60, 60, 0.9667f, 0.4667f, LiveTuneStep::TryHigher, 4},
        DecisionCase{"tryHigherMidpointIsCurrent", 58, 30, 7, 7, 60, 60, 0.9667f, 0.4667f,
                     LiveTuneStep::TryHigher, 8},
        // No previous snapshot (P = -1): the big difference does not count.
        DecisionCase{"firstSnapshotCannotTryHigher", 58, -1, 7, 10, 60, 60, 0.9667f, 0.9833f,
                     LiveTuneStep::TargetReached, 7},
        // The slow-device rule comes before T and D.
        DecisionCase{"slowDevice", 18, -1, 10, 10, 60, 30, 0.6f, 0.6333f, LiveTuneStep::GotBetter, 6},
        DecisionCase{"lowSettingBelowForty", 39, 38, 5, 6, 60, 30, 1.3f, 0.0333f, LiveTuneStep::TargetReached,
                     5},
        // Once lowered the target stays.
        DecisionCase{"targetNeverRises", 50, 40, 8, 10, 30, 30, 1.6667f, 0.3333f, LiveTuneStep::TryHigher, 9},
        DecisionCase{"nothingChanged", 40, 40.5f, 8, 9, 60, 60, 0.6667f, -0.0083f,
                     LiveTuneStep::NothingChanged, 8},
        DecisionCase{"goneTooBad", 30, 45, 6, 8, 60, 60, 0.5f, -0.25f, LiveTuneStep::GoneTooBad, 7},
        DecisionCase{"goneTooBadMidpointIsCurrent", 30, 45, 6, 6, 60, 60, 0.5f, -0.25f,
                     LiveTuneStep::GoneTooBad, 5},
        DecisionCase{"goneALittleBad", 40, 46, 8, 9, 60, 60, 0.6667f, -0.1f, LiveTuneStep::GoneALittleBad, 9},
        // 0.3f, -0.05f and -0.2f lie beyond 0.3, -0.05 and -0.2 in double precision.
        DecisionCase{"pointThreeInDouble", 58, 40, 6, 8, 60, 60, 0.9667f, 0.3f, LiveTuneStep::TryHigher, 7},
        DecisionCase{"minusPointZeroFiveInDouble", 40, 43, 8, 9, 60, 60, 0.6667f, -0.05f,
                     LiveTuneStep::GoneALittleBad, 9},
        DecisionCase{"minusPointTwoInDouble", 30, 42, 6, 8, 60, 60, 0.5f, -0.2f, LiveTuneStep::GoneTooBad,
                     7}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// The setting is 1 + 9 * fps / target, rounded half to even and held between 1 and 10. 30 of 60
// gives 5.5 and rounds up to 6, while 50 of 60 gives 8.5 and rounds down to 8; the usual half-up
// rounding would fail the second. 70 of 60 gives 11.5 and ends at 10, a negative rate ends at 1,
// and 1e30 must not overflow on its way to an integer.
TEST(CalculateQualitySetting, NineStepsAboveOneRoundedHalfToEven) {
    const struct {
        float fps;
        int target;
        int setting;
    } cases[] = {{0, 60, 1},   {12, 60, 3},  {30, 60, 6}, {40, 60, 7}, {44, 60, 8},    {50, 60, 8},
                 {60, 60, 10}, {70, 60, 10}, {18, 30, 6}, {-5, 60, 1}, {1e30f, 60, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(NvxGmLiveTune::CalculateQualitySetting(c.fps, c.target), c.setting)
            << c.fps << " / " << c.target;
    }
}

// ---- start-up ------------------------------------------------------------

class LiveTuneTest : public testsupport::LiveTuneClientTest {};

struct QuickTuneCase {
    float fps;
    // Settings announced through QualitySettingsApplied, in order; empty when the measured rate is
    // close enough to the target to leave the setting alone.
    std::vector<int> applied;
    int setting;
    // Stays at -1 when the quick tune applies nothing.
    int initialFps;
    const char* line;
};

// With neither a stored nor a received setting, start-up measures the frame rate at setting 10 and
// lowers the setting once if needed. The cases 44 and 46 sit on either side of the limit. At 18
// fps the target is still 60 here, so the estimate is 1 + 9 * 0.3 = 3.7, rounded to 4; the drop to
// a target of 30 belongs to the later decisions.
TEST_F(LiveTuneTest, QuickTuneLowersTheSettingOnlyWhenFarBelowTarget) {
    const QuickTuneCase cases[] = {
        // 44 / 60 = 0.733: 7.6 rounds to 8.
        {44,
         {8},
         8,
         44,
         "[DEBUG] [NvxGmLiveTune] : QuickTune is finished. Average FPS: 44, QualitySetting: 8"},
        // 46 / 60 = 0.767: nothing is applied at all.
        {46, {}, 10, -1, "[DEBUG] [NvxGmLiveTune] : Average FPS: 46, No need to QuickTune!"},
        {18,
         {4},
         4,
         18,
         "[DEBUG] [NvxGmLiveTune] : QuickTune is finished. Average FPS: 18, QualitySetting: 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        console.clear();
        startClient(std::nullopt, c.fps);
        ASSERT_TRUE(startedUp());
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(tune().CurrentQualitySetting(), c.setting);
        EXPECT_EQ(tune().PreviousQualitySetting(), 10);
        EXPECT_EQ(tune().InitialFps(), c.initialFps);
        // The measurement is recorded under setting 10, where it was taken, and not under the
        // setting that it led to.
        EXPECT_EQ(tune().Samples(), (std::vector<std::pair<int, float>>{{10, c.fps}}));
        EXPECT_EQ(linesWith("Server did NOT return any QualitySetting").size(), 1u);
        EXPECT_EQ(linesWith(c.line).size(), 1u) << console.joined();
        // A quick tune is an estimate: it is not stored and does not complete the tuning, so the
        // next launch would measure again.
        EXPECT_FALSE(Prefs::hasKey(NvxGmLiveTune::QualitySettingKey));
        EXPECT_FALSE(tune().IsTuningCompleted);
        // Applying a setting also fixes the frame rate target at 60 and turns vertical sync off.
        // When nothing is applied, the screen keeps -1 and 1.
        EXPECT_EQ(Screen::targetFrameRate(), c.applied.empty() ? -1 : 60);
        EXPECT_EQ(Screen::vSyncCount(), c.applied.empty() ? 1 : 0);
        EXPECT_EQ(tune().Source(), LiveTuneSource::None);
    }
}

// A stored setting counts as the finished result of an earlier run. Values outside 1 to 10 are
// limited when applied, 0 to 1 and 12 to 10, whereas ReceivedQualitySetting keeps the stored
// number as it was.
TEST_F(LiveTuneTest, StoredSettingIsAppliedAsFinalWithoutMeasuring) {
    const struct {
        int stored;
        int applied;
    } cases[] = {{10, 10}, {3, 3}, {0, 1}, {12, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        console.clear();
        // The stored setting wins over the server's.
        startClient(5, 44, [&] { Prefs::setInt(NvxGmLiveTune::QualitySettingKey, c.stored); });
        ASSERT_TRUE(startedUp());
        EXPECT_EQ(applied, std::vector<int>{c.applied});
        EXPECT_TRUE(tune().IsTuningCompleted);
        EXPECT_EQ(tune().CurrentQualitySetting(), c.applied);
        EXPECT_EQ(tune().ReceivedQualitySetting(), c.stored);
        EXPECT_EQ(tune().Source(), LiveTuneSource::None);
        EXPECT_EQ(Screen::targetFrameRate(), 60);
        EXPECT_EQ(Screen::vSyncCount(), 0);
        EXPECT_EQ(
            linesWith("Local Config will be applied. QualitySetting: " + std::to_string(c.stored)).size(),
            1u);
        // Both calls must be turned away, each with its own log line, which makes the two lines
        // expected below.
        tune().TakeSnapshot(1);
        tune().ApplyResult();
        step(100);
        EXPECT_EQ(linesWith("Tuning is already completed").size(), 2u);
        EXPECT_TRUE(tune().Samples().empty());
        EXPECT_TRUE(completed.empty());
        EXPECT_EQ(peer->hits("/performance"), 0u);
    }
    // Same setting as the current one: applied again, previous and current stay.
    EXPECT_EQ(tune().PreviousQualitySetting(), 10);
}

// Either switch alone has to stop the tuner. The server offers setting 3 and the simulated rate of
// 44 fps is low enough for a quick tune, so a switch that was ignored would show up in the applied
// settings.
TEST_F(LiveTuneTest, SwitchedOffLocallyOrByTheServerNothingHappens) {
    for (const bool localSwitch : {true, false}) {
        SCOPED_TRACE(localSwitch ? "local switch" : "server flag");
        applied.clear();
        console.clear();
        tracker::GameConfig game = testsupport::testGame();
        game.qualitySetting = 3;
        if (!localSwitch) game.gameSettings["liveTuneEnabled"] = false;
        engine.reset();
        frameDelta = testsupport::frameDeltaFor(44);
        startTrackerAndEngine(std::move(game));
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        if (localSwitch) Prefs::setInt(NvxGmLiveTune::LiveTuneEnabledKey, 0);
        platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(
            NuvixGM::NvxGmControllerSettings{testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
        // Added before the frames that finish the initialization are stepped, so that a setting
        // applied during start-up would be caught.
        tune().QualitySettingsApplied.add([this](int setting) { applied.push_back(setting); });
        ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }));
        step(300);
        EXPECT_FALSE(tune().IsLiveTuneEnabled());
        EXPECT_TRUE(applied.empty());
        EXPECT_EQ(tune().InitialWidth(), 0);
        EXPECT_EQ(tune().InitialHeight(), 0);
        // Calling the entry points by hand must not get round the switch either: no sample may
        // appear.
        tune().QuickTune();
        tune().TakeSnapshot(1);
        step(100);
        EXPECT_TRUE(tune().Samples().empty());
        EXPECT_EQ(linesWith("[DEBUG] [NvxGmLiveTune] : LiveTune is DISABLED").size(), 2u);
    }
}

TEST_F(LiveTuneTest, OfflineWhenTheConfigIsLoadedMeasuresInsteadOfReadingTheServer) {
    // The server's 7 and the 8 that a quick tune gives at 44 fps differ, so the applied value
    // tells which path start-up took.
    startClient(7, 44, [] {
        // Subscribed before the tuner: the connection is gone by the time its start-up runs.
        NvxGm::Initialized().add([](const NvxGm::Parameters&, NuvixGM::Models::NvxGmGameSettings&) {
            NuvixUtils::InternetConnectionController::SetHasConnection(false);
        });
    });
    ASSERT_TRUE(startedUp());
    EXPECT_FALSE(tune().IsConfigApplied());
    EXPECT_EQ(tune().ReceivedQualitySetting(), 0);
    EXPECT_EQ(applied, std::vector<int>{8});  // the quick tune at 44
    EXPECT_TRUE(linesWith("Received QualitySetting from Server").empty());
}

// One server answer and what becomes of it. The received number is kept as sent, while the applied
// one is limited to 1 to 10, so 15 is received as 15 and applied as 10.
struct RemoteCase {
    const char* name;
    const char* member;  // the "qualitySetting" member of the answer
    std::vector<int> applied;
    int received;
    bool malformed;  // the error, then a quick tune
};

class RemoteSettingTest : public testsupport::LiveTuneClientTest,
                          public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteSettingTest, IsReadAsTheTextOfAnInteger) {
    const RemoteCase& c = GetParam();
    // At 46 fps the quick tune that follows a malformed answer changes nothing. The applied list
    // then stays empty and cannot be confused with a setting taken from the answer.
    startClient(std::nullopt, 46);
    // Set before startedUp steps the frames of the handshake. The member is inserted as raw JSON,
    // so a text value brings its own quotes; gameSettings is itself JSON inside a string, hence
    // the escaped quotes.
    peer->answer("/initialize", std::string(R"({"ServerReturnCode":0,"playerId":5,)") +
                                    R"("gameSettings":"{\"liveTuneEnabled\":true}","qualitySetting":)" +
                                    c.member + "}");
    ASSERT_TRUE(startedUp());
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(tune().ReceivedQualitySetting(), c.received);
    EXPECT_EQ(tune().IsConfigApplied(), !c.malformed);
    EXPECT_EQ(tune().Source(), c.malformed ? LiveTuneSource::None : LiveTuneSource::Remote);
    EXPECT_EQ(linesWith("[NvxGmLiveTune] : Server returned MALFORMED QualitySetting").size(),
              c.malformed ? 1u : 0u);
    EXPECT_EQ(linesWith("QuickTune is started").size(), c.malformed ? 1u : 0u);
    EXPECT_FALSE(tune().IsTuningCompleted);  // a received setting may still be refined
}

// A number and a text of digits are both accepted. A fraction is not cut down to 7 but refused
// like a word or null, and a refused value leaves the received setting at 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteSettingTest,
    ::testing::Values(RemoteCase{"integer", "7", {7}, 7, false}, RemoteCase{"text", R"("7")", {7}, 7, false},
                      RemoteCase{"aboveTen", "15", {10}, 15, false},
                      RemoteCase{"negative", "-3", {1}, -3, false},
                      RemoteCase{"word", R"("high")", {}, 0, true},
                      RemoteCase{"fraction", "7.5", {}, 0, true}, RemoteCase{"null", "null", {}, 0, true}),
    [](const ::testing::TestParamInfo<RemoteCase>& info) { return std::string(info.param.name); });

// ---- snapshots and decisions ---------------------------------------------

TEST_F(LiveTuneTest, AfterARemoteSettingTheFirstSnapshotIsOnlyTheBaseline) {
    // A received setting skips the quick tune, so there is no rate to compare with yet. The first
    // ApplyResult therefore changes nothing but clears the waiting state, which lets the second
    // snapshot be taken.
    startClient(7, 50);
    ASSERT_TRUE(startedUp());
    EXPECT_EQ(applied, std::vector<int>{7});
    EXPECT_EQ(tune().PreviousQualitySetting(), 10);
    ASSERT_TRUE(snapshot(1, 50));
    EXPECT_EQ(tune().InitialFps(), 50);
    tune().ApplyResult();
    EXPECT_EQ(
        linesWith("Config applied but previous snapshot is NOT available. Wait for next capture.").size(),
        1u);
    EXPECT_FALSE(tune().IsWaitingForApplyResult());
    EXPECT_EQ(tune().CurrentQualitySetting(), 7);

    // Now D = (55 - 50) / 60 = 0.083, too little to try a higher setting, and T decides.
    ASSERT_TRUE(snapshot(1, 55));
    EXPECT_EQ(tune().FpsOnPreviousSnapshot(), 50.0f);
    tune().ApplyResult();  // T = 0.917: reached
    EXPECT_EQ(linesWith("[DEBUG] [NvxGmLiveTune] : Target FPS is reached").size(), 1u);
    EXPECT_TRUE(tune().IsTuningCompleted);
    EXPECT_EQ(Prefs::getInt(NvxGmLiveTune::QualitySettingKey, -1), 7);
    // A final setting caps the frame rate at what was measured with it, not at the target of 60.
    EXPECT_EQ(Screen::targetFrameRate(), 55);
    EXPECT_EQ(completed, (Completed{{7, 55, LiveTuneSource::Remote}}));  // kept what the server sent
    EXPECT_EQ(
        linesWith("[NvxGmLiveTune] : Best value for Quality Setting is: 7, best FPS available: 55").size(),
        1u);
}

TEST_F(LiveTuneTest, GotBetterTriesOneLowerThenTheTargetIsReached) {
    // The server's 8 is measured twice: 44 fps as the baseline, then 50. That gives T = 0.8333 and
    // D = 6 / 60 = 0.1, and K = 8 is not below the current 8, so the tuner goes down one step to
    // 7.
    startClient(8, 44);
    ASSERT_TRUE(startedUp());
    ASSERT_TRUE(snapshot(1, 44));
    tune().ApplyResult();
    ASSERT_TRUE(snapshot(1, 50));
    // The first sample of a setting is kept: 8 stays recorded with 44 although 50 was measured
    // later. The decision itself still uses the 50.
    EXPECT_EQ(linesWith("[NvxGmLiveTune] : Sample is ALREADY recorded").size(), 1u);
    tune().ApplyResult();  // L 50, P 44, C 8, Q 10
    EXPECT_EQ(linesWith("FpsToTarget: 0.8333333,\nIncreaseInLastTry: 0.1,\nFpsOnPreviousSnapshot: 44,\n"
                        "CurrentQualitySetting: 8")
                  .size(),
              1u)
        << console.joined();
    EXPECT_EQ(linesWith("[DEBUG] [NvxGmLiveTune] : Got better").size(), 1u);
    EXPECT_EQ(tune().CurrentQualitySetting(), 7);
    EXPECT_EQ(tune().PreviousQualitySetting(), 8);
    EXPECT_FALSE(tune().IsTuningCompleted);

    // At setting 7 the rate is 55, T = 0.917, and the target counts as reached. The final 7 is not
    // the server's 8, so the source is Runtime.
    ASSERT_TRUE(snapshot(1, 55));
    tune().ApplyResult();
    EXPECT_EQ(applied, (std::vector<int>{8, 7}));
    EXPECT_EQ(Prefs::getInt(NvxGmLiveTune::QualitySettingKey, -1), 7);
    EXPECT_EQ(completed, (Completed{{7, 55, LiveTuneSource::Runtime}}));
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Performance report is sent!").empty(); }));
}

TEST_F(LiveTuneTest, SlowDeviceAimsAtThirty) {
    // The quick tune still measures against 60 and gives 4. The first decision then lowers the
    // target to 30, after which K is 1 + 9 * 0.6 = 6.4, rounded to 6.
    startClient(std::nullopt, 18);
    ASSERT_TRUE(startedUp());
    EXPECT_EQ(tune().CurrentQualitySetting(), 4);
    ASSERT_TRUE(snapshot(1, 18));
    tune().ApplyResult();
    EXPECT_EQ(tune().TargetFps(), 30);
    // The previous rate is -1 because the quick tune's measurement does not count as a snapshot.
    // Without a received setting, the decision runs on the first snapshot all the same.
    EXPECT_EQ(linesWith("FpsToTarget: 0.6,\nIncreaseInLastTry: 0.6333333,\nFpsOnPreviousSnapshot: -1,\n"
                        "CurrentQualitySetting: 4")
                  .size(),
              1u)
        << console.joined();
    EXPECT_EQ(tune().CurrentQualitySetting(), 3);  // K = 6 is not below 4
    EXPECT_EQ(Screen::targetFrameRate(), 30);
    EXPECT_EQ(tune().InitialFps(), 18);  // from the quick tune
}

TEST_F(LiveTuneTest, RepeatedSettingMakesTheBestSampleFinalOnce) {
    // The rates are 44 and 50 at setting 8, then 40 at setting 7. The last drop is (40 - 50) / 60
    // = -0.167, which lies between the two limits for getting worse and sends the tuner back to 8.
    // Since 8 already has a sample, going on could alternate between 8 and 7 without end, so the
    // best recorded sample ends the tuning.
    startClient(8, 44);
    ASSERT_TRUE(startedUp());
    ASSERT_TRUE(snapshot(1, 44));
    tune().ApplyResult();
    ASSERT_TRUE(snapshot(1, 50));
    tune().ApplyResult();  // got better: 7
    ASSERT_TRUE(snapshot(1, 40));
    tune().ApplyResult();  // gone a little bad: back to 8, which was measured
    EXPECT_EQ(linesWith("[DEBUG] [NvxGmLiveTune] : Gone a little bad, go back and stay").size(), 1u);
    EXPECT_EQ(linesWith("We are in a loop, choose best sample and continue").size(), 1u);
    // The best sample is 44 and not 50, because the first sample recorded at setting 8 was kept;
    // it still beats the 40 at setting 7.
    EXPECT_EQ(linesWith("[DEBUG] [NvxGmLiveTune] : ## BEST SAMPLE: QualitySetting: 8, FPS: 44").size(), 1u);
    EXPECT_EQ(applied, (std::vector<int>{8, 7, 8}));
    EXPECT_EQ(tune().CurrentQualitySetting(), 8);
    EXPECT_EQ(tune().PreviousQualitySetting(), 7);
    // Final once: one stored value, one announcement, one report.
    EXPECT_EQ(completed, (Completed{{8, 44, LiveTuneSource::Remote}}));
    EXPECT_EQ(linesWith("Best value for Quality Setting is:").size(), 1u);
    EXPECT_EQ(Prefs::getInt(NvxGmLiveTune::QualitySettingKey, -1), 8);
    EXPECT_EQ(Screen::targetFrameRate(), 44);
    // The report goes out over later frames, so the request count below means something only after
    // this wait.
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Performance report is sent!").empty(); }));
    EXPECT_FALSE(console.contains("ALREADY exists"));
    EXPECT_EQ(peer->store().requestCount("/performance"), 1);
}

// The order is one snapshot, then one ApplyResult. Applying without a snapshot, a duration of 0
// and a second snapshot before the first is applied are each refused with a log line, and the
// pending result survives the refusals.
TEST_F(LiveTuneTest, SnapshotsAndDecisionsAreRefusedOutOfTurn) {
    startClient(std::nullopt, 46);
    ASSERT_TRUE(startedUp());
    tune().ApplyResult();
    EXPECT_EQ(linesWith("[DEBUG] [NvxGmLiveTune] : No Snapshot to Apply").size(), 1u);
    tune().TakeSnapshot(0);
    EXPECT_EQ(
        linesWith("[NvxGmLiveTune] : Snapshot duration must be a positive number of seconds. duration: 0")
            .size(),
        1u);
    ASSERT_TRUE(snapshot(1, 46));
    tune().TakeSnapshot(1);
    EXPECT_EQ(linesWith("[NvxGmLiveTune] : There is unapplied results. Snapshot will NOT be taken").size(),
              1u);
    // 46 at 10, nothing else measured: D = (46 - -1) / 60 = 0.78 -> got better, K = 8.
    tune().ApplyResult();
    EXPECT_EQ(tune().CurrentQualitySetting(), 8);
}

// The flag is shared by the whole process. It is set back after the inner scope has destroyed the
// hub, the engine and the console capture, so that later tests do not inherit it.
TEST(LiveTuneReport, BeforeInitializationIsDropped) {
    NuvixLog::NvxLog::IsDebugModeOn = true;
    {
        platform::ConsoleCapture console;
        platform::Engine engine;
        NvxGm hub{NuvixGM::Models::NvxGmGameSettings()};
        NvxGm::LiveTune()->ReportPerformance(5, 30, 40);
        // A few frames, so that a report handled later than the call itself would still be seen.
        engine.stepFrames(3);
        EXPECT_TRUE(
            console.contains(platform::LogChannel::Error, "[NvxGmLiveTune] : NvxGm is NOT Initialized yet!"));
    }
    NuvixLog::NvxLog::IsDebugModeOn = false;
}

// ---- start-up with a handshake answer raised by hand ---------------------

using LiveTuneStartUpTest = testsupport::ServiceTest;

// The size stays 0 until the hub is initialized, because it is read at start-up of an enabled
// tuner and not when the hub is created.
TEST_F(LiveTuneStartUpTest, RecordsTheScreenSizeOnceTheHubIsInitialized) {
    startEngine();
    platform::Screen::setCurrentResolution({1080, 2340, 60});
    createHub();
    ASSERT_NE(NvxGm::LiveTune(), nullptr);
    EXPECT_EQ(NvxGm::LiveTune()->InitialWidth(), 0);
    initializeWith(R"({"liveTuneEnabled":true})");
    EXPECT_EQ(NvxGm::LiveTune()->InitialWidth(), 1080);
    EXPECT_EQ(NvxGm::LiveTune()->InitialHeight(), 2340);
    EXPECT_TRUE(NvxGm::LiveTune()->IsLiveTuneEnabled());
    EXPECT_FALSE(Prefs::hasKey("LiveTuneEnabled"));  // reading does not store
}

TEST_F(LiveTuneStartUpTest, EitherSwitchOffKeepsItInactive) {
    startEngine();
    const struct {
        const char* name;
        // Only a stored 1 or no stored value at all leaves the local switch on; another number,
        // such as 2, counts as off. The server has to send the flag as well, since an answer
        // without it means off.
        int stored;  // -1: absent
        bool server;
        bool enabled;
    } cases[] = {
        {"both on", -1, true, true}, {"server off", -1, false, false}, {"stored 0", 0, true, false},
        {"stored 1", 1, true, true}, {"stored 2", 2, true, false},
    };
    for (const auto& c : cases) {
        platform::Engine fresh;
        platform::Screen::setCurrentResolution({1080, 2340, 60});
        // Set for each case ahead of the hub, so that a width of 0 can only mean that the tuner
        // did not start.
        if (c.stored >= 0) Prefs::setInt("LiveTuneEnabled", c.stored);
        createHub();
        initializeWith(c.server ? R"({"liveTuneEnabled":true})" : "{}");
        EXPECT_EQ(NvxGm::LiveTune()->IsLiveTuneEnabled(), c.enabled) << c.name;
        EXPECT_EQ(NvxGm::LiveTune()->InitialWidth(), c.enabled ? 1080 : 0) << c.name;
    }
}

// The setter writes 0 or 1 to the preferences and the getter follows at once, without a new
// handshake.
TEST_F(LiveTuneStartUpTest, TheLocalSwitchIsStored) {
    startEngine();
    createHub();
    initializeWith(R"({"liveTuneEnabled":true})");
    NvxGm::LiveTune()->SetIsLiveTuneEnabled(false);
    EXPECT_EQ(Prefs::getInt("LiveTuneEnabled", -1), 0);
    EXPECT_FALSE(NvxGm::LiveTune()->IsLiveTuneEnabled());
    NvxGm::LiveTune()->SetIsLiveTuneEnabled(true);
    EXPECT_EQ(Prefs::getInt("LiveTuneEnabled", -1), 1);
    EXPECT_TRUE(NvxGm::LiveTune()->IsLiveTuneEnabled());
}

}  // namespace
