// A finished level must survive the process being killed while its report is
// on the wire: the client controller drives the client against a real
// tracker, the tracker holds its answer back, the engine is torn down (the
// preference store file stays), and the next start sends what was stored.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/stored_player_progress.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/serial/record_json.hpp"
#include "tests/support/service_test.hpp"
#include "tests/support/temp_dir.hpp"

using NuvixGM::NvxGm;
using NuvixGM::NvxGmControllerBase;
using NuvixGM::NvxGmPlayerProgress;
using platform::Prefs;
using testsupport::Lines;

namespace {

class ProgressRestartTest : public testsupport::ServiceTest {
protected:
    void boot() {
        startEngine(platform::SqlitePreferenceStore::open(dir.path()));
        NuvixGM::NvxGmControllerSettings settings;
        settings.gameId = testsupport::kGameId;
        settings.secretKey = std::string(testsupport::kSecretKey);
        platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(std::move(settings));
        ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
    }
    Lines trackedSteps() const {
        Lines steps;
        for (const auto& row : peer->store().progressSteps()) {
            steps.push_back(row.step.stepName + " " + std::to_string(row.step.stepCount) + " " +
                            std::to_string(row.step.stepDuration) + " " + std::to_string(row.step.status));
        }
        return steps;
    }

    testsupport::TempDir dir;
};

TEST_F(ProgressRestartTest, StepsKilledDuringTheirSendGoOutAfterTheNextHandshake) {
    startTracker();
    boot();
    tracker::Fault slow;
    slow.delay = std::chrono::milliseconds(1500);
    peer->faults().set("/updatePlayerProgress", slow);

    NvxGmPlayerProgress& progress = *NvxGm::PlayerProgress();
    progress.StartProgress();  // the first level: GameStart is finished and sent
    ASSERT_TRUE(stepUntil([this] { return peer->hits("/updatePlayerProgress") == 1; }));
    step(4);
    progress.StopProgress(1);  // finished while the tracker holds the first send back
    ASSERT_TRUE(progress.SendingProgress().has_value());
    const std::string key = progress.SendingProgress()->idempotencyKey;

    // What the store holds at the kill: the dictionary lists both steps, and the request on
    // the wire, with its key, is kept apart.
    auto stored = platform::fromJson<NvxGmPlayerProgress::ProgressDictionary>(
        Prefs::getString(NvxGmPlayerProgress::PlayerProgressKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Keys(), (Lines{"GameStart1", "L0011"}));
    auto request = platform::fromJson<NuvixGM::Models::StoredProgressRequest>(
        Prefs::getString(NvxGmPlayerProgress::PlayerProgressRequestKey));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->idempotencyKey, key);
    ASSERT_EQ(request->progress.size(), 1u);
    EXPECT_EQ(request->progress[0].Key(), "GameStart1");
    EXPECT_FALSE(request->remaining.has_value());
    const Lines expected = {"GameStart 1 " + std::to_string(stored->at("GameStart1").stepDuration) + " 1",
                            "L001 1 " + std::to_string(stored->at("L0011").stepDuration) + " 1"};

    engine.reset();  // killed: the request is cut off before the answer
    peer->faults().clear("/updatePlayerProgress");
    EXPECT_TRUE(peer->waitForLine("client hung up during the delay, not stored", std::chrono::seconds(10)));
    EXPECT_TRUE(trackedSteps().empty());

    boot();  // the next start, on the same store
    // The request cut off is the one resent, with its key; the other step waits for the next.
    ASSERT_TRUE(NvxGm::PlayerProgress()->SendingProgress().has_value());
    EXPECT_EQ(NvxGm::PlayerProgress()->SendingProgress()->idempotencyKey, key);
    EXPECT_EQ(NvxGm::PlayerProgress()->FinalizedProgress().Keys(), (Lines{"L0011"}));
    EXPECT_EQ(NvxGm::PlayerProgress()->SendingProgress()->progress[0].Key(), "GameStart1");
    ASSERT_TRUE(stepUntil([this] { return trackedSteps().size() == 2; }));
    ASSERT_TRUE(stepUntilIdle(NvxGmPlayerProgress::SendCoroutineKey));
    EXPECT_EQ(trackedSteps(), expected);
    EXPECT_EQ(peer->requests("/updatePlayerProgress").size(), 2u);
    EXPECT_FALSE(Prefs::hasKey(NvxGmPlayerProgress::PlayerProgressKey));
    EXPECT_TRUE(NvxGm::AllDelivered());
    // The second run's handshake went first, then the stored request, then the next one.
    std::vector<std::string> order;
    for (const auto& row : peer->store().requests()) {
        if (row.endpoint == "/initialize" || row.endpoint == "/updatePlayerProgress")
            order.push_back(row.endpoint);
    }
    EXPECT_EQ(order, (Lines{"/initialize", "/initialize", "/updatePlayerProgress", "/updatePlayerProgress"}));
}

}  // namespace
