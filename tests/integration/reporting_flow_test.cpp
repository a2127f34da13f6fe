// The reporting service as a game meets it: the client controller on the
// engine, the application's pause and resume notifications from the engine,
// and a real tracker that stores what arrives.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gm/models/ad_format.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/nvx_gm_reporting.hpp"
#include "platform/scene/scene_object.hpp"
#include "runtime/utils/decimal.hpp"
#include "tests/support/service_test.hpp"

using NuvixGM::NvxGm;
using NuvixGM::NvxGmConfig;
using NuvixGM::NvxGmControllerBase;
using NuvixGM::NvxGmReporting;
using testsupport::Lines;

namespace {

// Left open on purpose: each expectation appends the request's own fields and the closing brace.
// The stored text is compared whole, so an added, missing or reordered field fails the test.
constexpr const char* kCommon = R"({"clientApiVersion":"1","gameId":"7","playerId":"1",)";

// Drives the client and the tracker through one engine: a test calls the services, steps the
// engine until the client's own state says the answer is in, and only then reads the tracker's
// store.
class ReportingFlowTest : public testsupport::ServiceTest {
protected:
    void boot() {
        startTrackerAndEngine();
        NuvixGM::NvxGmControllerSettings settings;
        settings.gameId = testsupport::kGameId;
        settings.secretKey = std::string(testsupport::kSecretKey);
        platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(std::move(settings));
        ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
    }
    // Returns every stored request of the endpoint, so comparing with a one-element list checks
    // the count as well as the text.
    Lines fieldsOf(std::string_view endpoint) const {
        Lines fields;
        for (const auto& row : peer->requests(endpoint)) fields.push_back(row.fieldsJson);
        return fields;
    }
};

TEST_F(ReportingFlowTest, PausesPaymentsTokenAndAdvertisingIdReachTheTracker) {
    boot();
    NvxGmReporting& reporting = *NvxGm::Reporting();

    // An advertising id that arrives after the handshake, in the install's first session.
    NvxGm::Config()->AdvertisingId = "ad-id-late";
    // The id is set before the event is raised, so it is already in the config when the handlers
    // run.
    NvxGmConfig::AdvertisingIdReceived().raise();
    ASSERT_TRUE(stepUntil([] { return NvxGm::Config()->IsAdvertisingIdUpdated(); }));
    EXPECT_EQ(fieldsOf("/updatePlayerAdvertiserId"),
              Lines{std::string(kCommon) + R"("advertiserId":"ad-id-late"})"});

    NvxGm::PlayerProgress()->StartProgress();
    reporting.SaveAdWatched(NuvixGM::Models::AdFormat::RewardedVideo);
    // The steps spent on the advertising id also fall between handshake and pause, so they must
    // stay short enough for the duration to come out as 3.
    stepSeconds(3);
    engine->sendPause(true);
    ASSERT_TRUE(stepUntil([&reporting] { return reporting.PendingSessionReports() == 0; }));
    const auto sessions = peer->store().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].session.duration, 3);  // from the handshake to the pause
    EXPECT_EQ(sessions[0].session.rewardedWatched, 1);
    EXPECT_EQ(sessions[0].session.bannerWatched, 0);
    // The running level is paused with the application.
    EXPECT_FALSE(NvxGm::PlayerProgress()->NonFinalizedProgress().at("L001").IsRunning());
    engine->sendPause(false);
    EXPECT_TRUE(NvxGm::PlayerProgress()->NonFinalizedProgress().at("L001").IsRunning());

    // Empty until the callback runs, which keeps "no answer yet" apart from a refused payment.
    std::optional<bool> paid;
    // The flags arrive as "0" and "1", the price as the text 0.99, and the nullopt argument adds
    // no field to the form.
    reporting.Payment(false, std::string("receipt-7"), true, NuvixUtils::Decimal::Parse("0.99"), std::nullopt,
                      [&paid](bool success, const NuvixUtils::JsonValue&) { paid = success; });
    reporting.UpdatePushToken(std::string("token-7"));
    // The payment and the token are started together, so the wait needs both results, in whichever
    // order they come.
    ASSERT_TRUE(stepUntil([&paid] { return paid.has_value() && NvxGm::Config()->IsPushTokenSent(); }));
    EXPECT_EQ(paid, true);
    EXPECT_EQ(fieldsOf("/payment"),
              Lines{std::string(kCommon) +
                    R"("isSubscription":"0","receipt":"receipt-7","price":"0.99","userInitiated":"1"})"});
    EXPECT_EQ(peer->store().player(1)->pushToken, "token-7");

    // One token per install.
    reporting.UpdatePushToken(std::string("token-8"));
    // A request that must not happen gives nothing to wait for, so a few steps give it the chance;
    // the count of 1 is token-7's.
    step(3);
    EXPECT_EQ(fieldsOf("/updatePlayerPushAttributes").size(), 1u);
}

}  // namespace
