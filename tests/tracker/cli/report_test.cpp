#include "tracker/cli/report.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

TEST(Report, ShowsPlayersProgressSessionsAndEndpointCounts) {
    testsupport::TempDir dir;
    auto store = Store::open(dir.path());
    ASSERT_NE(store, nullptr);
    InitializeFields device;
    device.deviceId = "device-xyz";
    device.clientVersion = "1.12";
    const std::int64_t player = store->initialize(7, device, "{}", 0).playerId;
    for (int i = 0; i < 2; ++i) {
        AcceptedRequest progress;
        progress.endpoint = "/updatePlayerProgress";
        progress.gameId = 7;
        progress.playerId = player;
        progress.fieldsJson = "{}";
        progress.progress = {{"L001", 1, 40 + i, 1}, {"L002", 2, 75, 0}};
        ASSERT_EQ(store->record(progress).result, StoreResult::Stored);
    }
    AcceptedRequest session;
    session.endpoint = "/updateSession";
    session.gameId = 7;
    session.playerId = player;
    session.fieldsJson = "{}";
    session.session = SessionRecord{61, 1, 2, 3, std::nullopt};
    ASSERT_EQ(store->record(session).result, StoreResult::Stored);

    std::ostringstream out;
    writeReport(*store, out);
    const std::string text = out.str();
    const char* expected[] = {
        "players: 1",
        "player 1  game 7  device device-xyz",
        "first seen 1970-01-01 00:00:00.000Z",
        "progress by step: 2 step names",
        "  L001                    2        2            81",
        "  L002                    2        4           150",
        "sessions: 1, 61 s in all",
        "rewarded 1, interstitial 2, banner 3",
        "  /initialize                     1",
        "  /updatePlayerProgress           2",
        "  /updateSession                  1",
    };
    for (const char* line : expected) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
}

TEST(Report, AnEmptyStoreSaysSo) {
    testsupport::TempDir dir;
    auto store = Store::open(dir.path());
    ASSERT_NE(store, nullptr);
    std::ostringstream out;
    writeReport(*store, out);
    EXPECT_NE(out.str().find("players: 0"), std::string::npos);
    EXPECT_NE(out.str().find("requests per endpoint:\n  none"), std::string::npos);
}

TEST(Report, FormatsTimesAsUtc) {
    EXPECT_EQ(formatUtc(0), "1970-01-01 00:00:00.000Z");
    EXPECT_EQ(formatUtc(1'700'000'000'123), "2023-11-14 22:13:20.123Z");
}

}  // namespace
}  // namespace tracker
