// The client booting against the reference tracker over real TLS on
// 127.0.0.1: the controller in a boot scene, the hub's handshake, the remote
// settings store and its offline copy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"
#include "gm/start_hooks.hpp"
#include "platform/app/application.hpp"
#include "platform/app/device.hpp"
#include "platform/net/www_form.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/clock.hpp"
#include "tests/support/client_test.hpp"

using NuvixGames::NvxGmController;
using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmControllerBase;
using platform::Application;
using platform::Prefs;

namespace {

using testsupport::Lines;

class ClientBootTest : public testsupport::ClientTest {
protected:
    void describeDevice() {
        platform::Device::setUniqueId("device-7f3a");
        platform::Device::setModel("Desktop Z1");
        platform::Device::setOperatingSystem("Linux 6.1 Debian 12");
        Application::setSystemLanguage("Turkish");
        Application::setVersion("1.12");
    }
    NvxGmController& boot() {
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        NvxGm::StatusChanged().add([this](InitializationStatus status) {
            log.record(std::string("status ") + NuvixGM::ToString(status));
        });
        NvxGmControllerBase::Initialized().add([this] { log.record("client initialized"); });
        engine->scenes().registerScene(0, "Boot", [] {
            platform::SceneObject::create("NvxGm").addComponent<NvxGmController>(
                NuvixGM::NvxGmControllerSettings{
                    testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
        });
        NuvixGM::AddStartHooks(*engine);
        engine->loadFirstScene(0);
        return *platform::SceneObject::find("NvxGm")->getComponent<NvxGmController>();
    }
    Lines happenings() const {
        Lines out;
        for (const auto& entry : log.entries()) out.push_back(entry.substr(entry.find(' ') + 1));
        return out;
    }
    void expectNoSecretInTheConsole() const {
        const std::string encoded = platform::WWWForm::encodeComponent(testsupport::kSecretKey);
        for (const auto& line : console.lines()) {
            EXPECT_EQ(line.text.find(testsupport::kSecretKey), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(encoded), std::string::npos) << line.text;
        }
    }
};

TEST_F(ClientBootTest, FirstRunHandshakeSendsEveryFieldInOrderAndNeverLogsTheSecret) {
    startTrackerAndEngine();
    describeDevice();
    Application::setAdvertisingIdAnswer({"ad-5e1f", true, ""});
    boot();
    ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));

    EXPECT_EQ(happenings(), (Lines{"status Initializing", "status Initialized", "client initialized"}));
    const auto requests = peer->store().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].endpoint, "/initialize");
    // The tracker keeps every field but the secret key, which it accepted (else it would refuse).
    EXPECT_EQ(requests[0].fieldsJson,
              R"({"clientApiVersion":"1","gameId":"7","platform":"0","environment":"3",)"
              R"("deviceId":"device-7f3a","userAge":"0","lang":"Turkish","deviceModel":"Desktop Z1",)"
              R"("deviceOs":"Linux 6.1 Debian 12","clientVersion":"1.12","advertiserId":"ad-5e1f",)"
              R"("refSource":"NotIntegrated","adjustId":"NotIntegrated"})");
    const auto players = peer->store().players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(NvxGm::PlayerId(), players[0].id);
    EXPECT_EQ(players[0].fields.clientVersion, "1.12");

    EXPECT_TRUE(NvxGm::Config()->IsAdvertisingIdUpdated());
    EXPECT_TRUE(NvxGm::Config()->IsFirstSession());
    EXPECT_TRUE(NvxGm::GameSettings().TrackProgress());  // the tracker's settings are merged
    EXPECT_TRUE(Prefs::hasKey("settings"));              // and its remote settings saved
    EXPECT_TRUE(NvxGm::RemoteSettings().GetBool("idfaAuthorizationEnabled"));
    EXPECT_TRUE(console.contains("[DEBUG] [NvxGm] : Sending INITIALIZATION request"));
    EXPECT_TRUE(console.contains("[DEBUG] [NvxGm] : Received initialization response."));
    expectNoSecretInTheConsole();
}

TEST_F(ClientBootTest, OfflineStartWithoutACopyBecomesReadyThenGoesOnline) {
    startTrackerAndEngine();
    describeDevice();
    Application::setInternetReachability(platform::NetworkReachability::NotReachable);
    NvxGmController& controller = boot();
    ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
    EXPECT_EQ(happenings(), (Lines{"status WaitingToConnectInternet", "client initialized"}));
    EXPECT_FALSE(NvxGm::RemoteSettings().IsRemoteSettingsReceived());
    EXPECT_TRUE(controller.IdfaAuthenticationOnInitialize());  // its default
    EXPECT_EQ(peer->hits("/initialize"), 0u);

    Application::setInternetReachability(platform::NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }));
    EXPECT_EQ(happenings(), (Lines{"status WaitingToConnectInternet", "client initialized",
                                   "status Initializing", "status Initialized"}));
    EXPECT_TRUE(NvxGm::RemoteSettings().IsRemoteSettingsReceived());
    EXPECT_TRUE(Prefs::hasKey("settings"));
}

TEST_F(ClientBootTest, OfflineStartWithASavedCopyUsesItUntilTheServerAnswers) {
    startTrackerAndEngine();
    describeDevice();
    Prefs::setString("settings", R"({"idfaAuthenticationOnInitialize":false})");
    Application::setInternetReachability(platform::NetworkReachability::NotReachable);
    NvxGmController& controller = boot();
    // The start hooks ask whether authorization is needed, which logs the same line as the
    // flow itself; only what follows the boot tells whether the flow ran.
    console.clear();
    int updates = 0;
    controller.IdfaAuthenticationOnInitialize().ValueUpdated.add([&] { ++updates; });
    ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
    EXPECT_TRUE(NvxGm::RemoteSettings().IsRemoteSettingsReceived());
    EXPECT_FALSE(controller.IdfaAuthenticationOnInitialize());
    EXPECT_EQ(updates, 1);
    // The switch said no: the authorization flow was not started.
    EXPECT_FALSE(console.contains("Request Authorization is ONLY avaliable in iOS"));

    Application::setInternetReachability(platform::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }));
    // The server's value replaced the copy.
    EXPECT_TRUE(controller.IdfaAuthenticationOnInitialize());
    EXPECT_EQ(updates, 2);
    EXPECT_NE(Prefs::getString("settings").find(R"("idfaAuthenticationOnInitialize":true)"),
              std::string::npos);
}

TEST_F(ClientBootTest, FirstAttemptTimesOutAfterFiveSecondsAndTheRetryWaitsTen) {
    startTrackerAndEngine();
    describeDevice();
    // Both attempts are answered after 7 s: too late for the first, in time for the retry.
    tracker::Fault slow;
    slow.delay = std::chrono::seconds(7);
    slow.times = 2;
    ASSERT_TRUE(peer->faults().set("/initialize", slow));
    // While a request is on the wire the virtual clock is paced to the wall clock and may lag
    // behind it: network waits are measured on the wall clock, the client's own on its clock.
    std::vector<double> wall;
    std::vector<double> at;
    NvxGm::StatusChanged().add([&](InitializationStatus) {
        wall.push_back(platform::wallSeconds());
        at.push_back(platform::Time::unscaledTime());
    });
    boot();
    ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }, 10000));

    EXPECT_EQ(happenings(),
              (Lines{"status Initializing", "status Failed", "client initialized", "status Initializing",
                     "status RetryingToSolveConnectionProblems", "status Initialized"}));
    ASSERT_EQ(at.size(), 5u);
    EXPECT_GE(wall[1] - wall[0], 5.0);  // the first attempt's timeout
    EXPECT_GE(at[2] - at[1], 10.0);     // the retry interval, in real time
    EXPECT_GE(wall[4] - wall[3], 7.0);  // the retry outwaits the tracker's delay
    const auto failures = linesWith("Initialization FAILED!");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              "[NvxGm] : Initialization FAILED!\nresponseCode: 0\nerror: Request timeout\ntext: ");
    EXPECT_EQ(peer->store().requests().size(), 1u);  // the first one was given up before the answer
}

TEST_F(ClientBootTest, AServerThatIsNotTrustedIsNeverInitialized) {
    peer = std::make_unique<testsupport::TrackerPeer>(testsupport::testGame());
    startEngine();  // the system's CAs only: the tracker's dev CA is not among them
    describeDevice();
    boot();
    ASSERT_TRUE(stepUntil([] { return NvxGm::Status() == InitializationStatus::Failed; }));
    ASSERT_TRUE(
        stepUntil([] { return NvxGm::Status() == InitializationStatus::RetryingToSolveConnectionProblems; }));
    ASSERT_TRUE(stepUntil([] { return NvxGm::Status() == InitializationStatus::Failed; }));
    EXPECT_FALSE(NvxGm::IsInitialized());
    EXPECT_EQ(NvxGm::PlayerId(), 0);
    EXPECT_TRUE(NvxGmControllerBase::IsInitialized());  // on the (empty) offline settings
    EXPECT_EQ(peer->store().requests().size(), 0u);
    for (const auto& line : linesWith("Initialization FAILED!")) {
        EXPECT_EQ(line.rfind("[NvxGm] : Initialization FAILED!\nresponseCode: 0\nerror: ", 0), 0u) << line;
    }
    EXPECT_EQ(linesWith("Initialization FAILED!").size(), 2u);
}

TEST_F(ClientBootTest, AnAppOlderThanTheMinimumIsToldToUpdate) {
    tracker::GameConfig game = testsupport::testGame();
    game.gameSettings["minClientVersion"] = 1.2;
    game.gameSettings["appStoreId"] = "com.studio.skydive";
    startTrackerAndEngine(std::move(game));
    describeDevice();
    Application::setVersion("1.1");
    Application::setPlatform(platform::RuntimePlatform::Android);
    NvxGmControllerBase::UpdateRequired().add([this] {
        log.record("update required");
        NvxGm::OpenStorePage();
    });
    boot();
    ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
    step(50);
    EXPECT_EQ(happenings(),
              (Lines{"status Initializing", "status Initialized", "client initialized", "update required"}));
    EXPECT_EQ(Application::openedUrls(),
              Lines{"https://play.google.com/store/apps/details?id=com.studio.skydive"});
    EXPECT_TRUE(console.contains(platform::LogChannel::Error,
                                 "[NvxGmController] : Min Client Version requirement does NOT satisfied!"));
}

}  // namespace
