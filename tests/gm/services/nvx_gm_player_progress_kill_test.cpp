// A process can die between any two writes to the preference store. The first
// launch finishes "GameStart" and a level before the hub reaches the tracker;
// its writes are recorded, and for every prefix of them (a kill right after
// that write) the next launch starts from what the prefix left and plays on.
// Every step the store counts as done must reach the tracker then.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "platform/prefs/memory_preference_store.hpp"
#include "platform/prefs/preference_store.hpp"
#include "tests/support/service_test.hpp"

using NuvixGM::NvxGm;
using NuvixGM::NvxGmPlayerProgress;

namespace {

using Write = std::function<void(platform::PreferenceStore&)>;

// A store that keeps a log of its writes, in order, for replaying a prefix of them.
class WriteLogStore final : public platform::PreferenceStore {
public:
    explicit WriteLogStore(std::shared_ptr<std::vector<Write>> log) : _log(std::move(log)) {}

    int getInt(std::string_view key, int value) const override { return _live.getInt(key, value); }
    float getFloat(std::string_view key, float value) const override { return _live.getFloat(key, value); }
    std::string getString(std::string_view key, std::string_view value) const override {
        return _live.getString(key, value);
    }
    void setInt(std::string_view key, int value) override {
        apply([k = std::string(key), value](platform::PreferenceStore& s) { s.setInt(k, value); });
    }
    void setFloat(std::string_view key, float value) override {
        apply([k = std::string(key), value](platform::PreferenceStore& s) { s.setFloat(k, value); });
    }
    void setString(std::string_view key, std::string_view value) override {
        apply([k = std::string(key), v = std::string(value)](platform::PreferenceStore& s) {
            s.setString(k, v);
        });
    }
    bool hasKey(std::string_view key) const override { return _live.hasKey(key); }
    void deleteKey(std::string_view key) override {
        apply([k = std::string(key)](platform::PreferenceStore& s) { s.deleteKey(k); });
    }
    void deleteAll() override {
        apply([](platform::PreferenceStore& s) { s.deleteAll(); });
    }
    void save() override {}

private:
    void apply(Write write) {
        write(_live);
        _log->push_back(std::move(write));
    }

    std::shared_ptr<std::vector<Write>> _log;
    platform::MemoryPreferenceStore _live;
};

class PlayerProgressKillTest : public testsupport::ServiceTest, public ::testing::WithParamInterface<bool> {
protected:
    NvxGmPlayerProgress& progress() { return *NvxGm::PlayerProgress(); }

    // The first launch, offline: GameStart and L001 finish and are only stored.
    std::vector<Write> firstLaunchWrites() {
        auto log = std::make_shared<std::vector<Write>>();
        startEngine(std::make_unique<WriteLogStore>(log));
        createHub(GetParam());
        stepSeconds(2);
        progress().StartProgress();
        stepSeconds(3);
        progress().StopProgress(1);
        step(2);
        return *log;
    }
};

TEST_P(PlayerProgressKillTest, AKillAfterAnyWriteLosesNoStepTheStoreCountsAsDone) {
    startTracker();
    const std::vector<Write> writes = firstLaunchWrites();
    ASSERT_GE(writes.size(), 3u);

    for (std::size_t kept = 0; kept <= writes.size(); ++kept) {
        SCOPED_TRACE("killed after write " + std::to_string(kept) + " of " + std::to_string(writes.size()));
        auto survived = std::make_unique<platform::MemoryPreferenceStore>();
        for (std::size_t i = 0; i < kept; ++i) writes[i](*survived);
        const bool gameStartDone = survived->getInt(NvxGmPlayerProgress::GameStartKey, 0) == 1;
        const int levelsDone = survived->getInt(NvxGmPlayerProgress::ProgressLevel, 1) - 1;
        const std::size_t rowsBefore = peer->store().progressSteps().size();

        // The next launch reaches the tracker and plays its level.
        startEngine(std::move(survived));
        createHub(GetParam());
        ASSERT_TRUE(initialize());
        progress().StartProgress();
        stepSeconds(1);
        progress().StopProgress(1);
        ASSERT_TRUE(stepUntilIdle(NvxGmPlayerProgress::SendCoroutineKey));
        step(3);
        ASSERT_TRUE(stepUntilIdle(NvxGmPlayerProgress::SendCoroutineKey));

        std::vector<std::string> delivered;
        const auto rows = peer->store().progressSteps();
        for (std::size_t i = rowsBefore; i < rows.size(); ++i) delivered.push_back(rows[i].step.stepName);
        const auto has = [&delivered](const std::string& name) {
            return std::find(delivered.begin(), delivered.end(), name) != delivered.end();
        };
        EXPECT_TRUE(has(std::string(NvxGmPlayerProgress::GameStartStepName)))
            << "GameStart " << (gameStartDone ? "was marked done" : "was not done");
        for (int level = 1; level <= levelsDone + 1; ++level) {
            EXPECT_TRUE(has(NvxGmPlayerProgress::LevelStepName(level))) << level;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerProgressKillTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Persistent" : "NotPersistent"; });

}  // namespace
