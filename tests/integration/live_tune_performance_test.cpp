// The road of a tuning decision: the boot scene's controller initializes
// against a local tracker, the server's quality setting is applied, two
// snapshots decide, and the "/performance" report lands in the tracker's store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "gm/start_hooks.hpp"
#include "platform/app/device.hpp"
#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/client_test.hpp"
#include "tests/support/live_tune_test_support.hpp"

using NuvixGM::NvxGm;
using NuvixGM::NvxGmLiveTune;
using testsupport::frameDeltaFor;

namespace {

class LiveTunePerformanceTest : public testsupport::ClientTest {
protected:
    // The game's start-up: hooks, then the boot scene with the controller.
    void boot(std::optional<int> qualitySetting) {
        tracker::GameConfig game = testsupport::testGame();
        game.qualitySetting = qualitySetting;
        frameDelta = frameDeltaFor(50);
        startTrackerAndEngine(std::move(game));
        platform::Device::setModel("Model X");
        platform::Device::setOperatingSystem("OS Y");
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        engine->scenes().registerScene(0, "Boot", [] {
            platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(
                NuvixGM::NvxGmControllerSettings{
                    testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
        });
        NuvixGM::AddStartHooks(*engine);
        engine->loadFirstScene(0);
        ASSERT_NE(NvxGm::LiveTune(), nullptr);
        ASSERT_TRUE(stepUntil([] { return NvxGm::LiveTune()->IsConfigApplied(); }));
    }
    bool snapshot(float fps) {
        engine->setFrameDelta(frameDeltaFor(fps));
        NvxGm::LiveTune()->TakeSnapshot(1);
        return stepUntil([] { return NvxGm::LiveTune()->IsWaitingForApplyResult(); });
    }
    std::vector<tracker::RequestRow> performanceRequests() const {
        std::vector<tracker::RequestRow> found;
        for (auto& row : peer->store().requests()) {
            if (row.endpoint == "/performance") found.push_back(row);
        }
        return found;
    }
};

TEST_F(LiveTunePerformanceTest, FinalDecisionIsReportedToTheTracker) {
    boot(8);
    NvxGmLiveTune& tune = *NvxGm::LiveTune();
    ASSERT_TRUE(snapshot(50));
    tune.ApplyResult();  // the baseline after the server's setting
    ASSERT_TRUE(snapshot(55));
    tune.ApplyResult();  // 55 / 60 = 0.917: reached
    ASSERT_TRUE(tune.IsTuningCompleted);
    EXPECT_EQ(platform::Prefs::getInt(NvxGmLiveTune::QualitySettingKey, -1), 8);
    EXPECT_EQ(platform::Screen::targetFrameRate(), 55);

    ASSERT_TRUE(stepUntil([this] { return !linesWith("Performance report is sent!").empty(); }));
    const auto rows = performanceRequests();
    ASSERT_EQ(rows.size(), 1u);
    // The common form first, the secret key never stored; then the report's own fields in order.
    EXPECT_EQ(rows[0].fieldsJson,
              R"({"clientApiVersion":"1","gameId":"7","deviceModel":"Model X","deviceOs":"OS Y",)"
              R"("qualitySetting":"8","initialFps":"50","finalFps":"55"})");
    EXPECT_EQ(rows[0].gameId, testsupport::kGameId);
    EXPECT_EQ(linesWith("PerformanceReport:\nplayerId:1\ngameId: 7\nqualitySetting: 8\ninitialFps: "
                        "50\nfinalFps: 55")
                  .size(),
              1u)
        << console.joined();
}

TEST_F(LiveTunePerformanceTest, OneReportAtATimeAndARejectionIsLogged) {
    boot(8);
    tracker::Fault busy;
    busy.status = 503;
    busy.body = "busy";
    peer->faults().set("/performance", busy);
    NvxGm::LiveTune()->ReportPerformance(6, 40, 45);
    NvxGm::LiveTune()->ReportPerformance(7, 40, 45);  // refused while the first runs
    EXPECT_EQ(linesWith("Coroutine ALREADY exists! Key: NvxGmLiveTune<ReportPerformanceRoutine>").size(), 1u);
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Performance report REJECTED!").empty(); }));
    EXPECT_EQ(
        linesWith("[NvxGmLiveTune] : Performance report REJECTED! responseCode: 503 errorCode: busy").size(),
        1u);
    EXPECT_EQ(peer->hits("/performance"), 1u);
    EXPECT_TRUE(performanceRequests().empty());  // the fault answered in place of the tracker

    // Not retried; the next report goes through.
    peer->faults().clear("/performance");
    step(50);
    NvxGm::LiveTune()->ReportPerformance(7, 40, 45);
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Performance report is sent!").empty(); }));
    ASSERT_EQ(performanceRequests().size(), 1u);
    EXPECT_NE(performanceRequests()[0].fieldsJson.find(R"("qualitySetting":"7")"), std::string::npos);
}

}  // namespace
