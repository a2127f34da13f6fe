/*
 * Checks the text report against stores filled through the calls that record requests, so the
 * expected totals follow from the rows written. A test opens a store in a temporary directory,
 * calls initialize first because its playerId goes into the later records, stores those and
 * renders the report into a string stream. Expectations are fragments looked up in that text,
 * spacing included, so a changed column width breaks them while extra lines elsewhere do not. Time
 * formatting is checked directly, without a store.
 */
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
    // This call counts as a request too, hence the /initialize line with 1 below, and its time 0
    // gives the first-seen date in 1970.
    const std::int64_t player = store->initialize(7, device, "{}", 0).playerId;
    for (int i = 0; i < 2; ++i) {
        AcceptedRequest progress;
        progress.endpoint = "/updatePlayerProgress";
        progress.gameId = 7;
        progress.playerId = player;
        progress.fieldsJson = "{}";
        // Figures are added up per step name over both rounds: L001 gives 2 rows, 1 + 1 = 2 and 40
        // + 41 = 81; L002 gives 2 rows, 2 + 2 = 4 and 75 + 75 = 150.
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

TEST(Report, CountsEachGamesStepsApart) {
    testsupport::TempDir dir;
    auto store = Store::open(dir.path());
    ASSERT_NE(store, nullptr);
    // Both games play L001; each game's lines hold only its own rows.
    const struct {
        std::int32_t game;
        int records;
        std::int32_t duration;
    } games[] = {{7, 3, 10}, {9, 1, 25}};
    // Game 7 gets three rows of 10 and game 9 one of 25, so the sums must be 30 and 25; a report
    // mixing the games would show 4 rows and 55.
    for (const auto& g : games) {
        InitializeFields device;
        device.deviceId = "device-" + std::to_string(g.game);
        const std::int64_t player = store->initialize(g.game, device, "{}", 0).playerId;
        for (int i = 0; i < g.records; ++i) {
            AcceptedRequest progress;
            progress.endpoint = "/updatePlayerProgress";
            progress.gameId = g.game;
            progress.playerId = player;
            progress.fieldsJson = "{}";
            progress.progress = {{"L001", 1, g.duration, 1}};
            ASSERT_EQ(store->record(progress).result, StoreResult::Stored);
        }
    }
    std::ostringstream out;
    writeReport(*store, out);
    const std::string text = out.str();
    const auto seven = text.find("game 7:");
    const auto nine = text.find("game 9:");
    ASSERT_NE(seven, std::string::npos) << text;
    ASSERT_NE(nine, std::string::npos) << text;
    // The cuts below rely on this order: with game 9 first, nine - seven would wrap to a huge
    // length and partNine would run on into game 7's lines.
    ASSERT_LT(seven, nine);
    const std::string partSeven = text.substr(seven, nine - seven);
    const std::string partNine = text.substr(nine);
    EXPECT_NE(partSeven.find("  L001                    3        3            30"), std::string::npos)
        << text;
    EXPECT_NE(partNine.find("  L001                    1        1            25"), std::string::npos) << text;
    EXPECT_NE(partSeven.find("  /updatePlayerProgress           3"), std::string::npos) << text;
    EXPECT_NE(partNine.find("  /updatePlayerProgress           1"), std::string::npos) << text;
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
    // The input is in milliseconds: 1,700,000,000 whole seconds give the date and time, the
    // remaining 123 the fraction.
    EXPECT_EQ(formatUtc(1'700'000'000'123), "2023-11-14 22:13:20.123Z");
}

}  // namespace
}  // namespace tracker
