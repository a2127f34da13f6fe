/*
 * Checks how reports are limited for each player and for each game. The fixture gives a request
 * handler small rates and a clock the test moves by hand, so buckets refill only when _now is
 * changed. Tests use up a bucket, look at the refusal and at what was stored, then move the clock
 * and send again. The last test uses the rate object without a handler to check the size of its
 * table.
 */
#include "tracker/protocol/report_rate.hpp"

#include "tracker/protocol/request_handler.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

using test::encodeForm;
using test::Fields;

constexpr const char* kForm = "application/x-www-form-urlencoded";
// The game's burst of 40 is well above a player's 10, so a test can use up one bucket without
// touching the bound of the other.
constexpr ReportRates kRates{.playerPerSecond = 2, .playerBurst = 10, .gamePerSecond = 50, .gameBurst = 40};

class ReportRateTest : public ::testing::Test {
protected:
    // The handler reads _now through the lambda at each call, in milliseconds, so a test can move
    // time after construction.
    ReportRateTest()
        : _store(Store::open(_dir.path())),
          _handler(
              test::testConfig(), *_store, [this] { return _now; }, kRates) {}

    Answer post(std::string_view endpoint, const Fields& fields, std::optional<std::string_view> key = {}) {
        return _handler.handle(endpoint, kForm, encodeForm(fields), key);
    }
    std::int64_t handshake(std::string_view device) {
        return post("/initialize", test::initializeFields(device)).playerId.value_or(0);
    }
    // Sends `count` session reports of the player; how many were taken.
    int flood(std::int64_t player, int count) {
        int taken = 0;
        for (int i = 0; i < count; ++i) {
            taken +=
                post("/updateSession", test::endpointFields("/updateSession", player)).code == ReturnCode::Ok;
        }
        return taken;
    }

    std::int64_t _now = 1'700'000'000'000;
    testsupport::TempDir _dir;
    std::unique_ptr<Store> _store;
    RequestHandler _handler;
};

TEST_F(ReportRateTest, APlayerOverItsRateIsToldToTryAgainLater) {
    const std::int64_t player = handshake("flooder");
    const std::int64_t calm = handshake("calm");
    EXPECT_EQ(flood(player, 25), 10);  // the burst, nothing more
    const Answer refused = post("/updateSession", test::endpointFields("/updateSession", player));
    EXPECT_EQ(refused.code, ReturnCode::TryAgain);
    EXPECT_EQ(refused.httpStatus, 429);
    // The code the client sends again on: -1.
    EXPECT_EQ(nlohmann::json::parse(refused.body).at("ServerReturnCode"), -1);
    EXPECT_EQ(flood(calm, 3), 3) << "one player's flood is not another's";
    // 1.5 seconds at 2 per second earn three tokens, so 3 of the next 10 are taken and 7 refused.
    // Together with the 15 and the 1 above this makes the 23 refusals counted below, and 10 + 3 +
    // 3 gives the 16 stored.
    _now += 1500;  // 2 per second: three more
    EXPECT_EQ(flood(player, 10), 3);
    EXPECT_EQ(_store->requestCount("/updateSession"), 16);
    EXPECT_GE(_handler.refusedOverRate(test::kGameId), 15 + 1 + 7);
}

// Each handshake names a new device, so no player's bucket can be what runs out. The game's burst
// takes 40 of the 60, and the refused ones leave no player row.
TEST_F(ReportRateTest, AGameOverItsRateRefusesEvenNewPlayers) {
    int taken = 0;
    for (int i = 0; i < 60; ++i) {
        taken += handshake("device-" + std::to_string(i)) > 0;
    }
    EXPECT_EQ(taken, 40);
    EXPECT_EQ(_store->players().size(), 40u);
    _now += 1000;
    EXPECT_GT(handshake("after-a-second"), 0);
}

// A refused keyed report is not taken under its key: the client's resend with the same key
// is stored then, once.
TEST_F(ReportRateTest, ARefusedKeyedReportIsStoredOnceWhenSentAgain) {
    const std::int64_t player = handshake("keyed");
    ASSERT_EQ(flood(player, 10), 10);
    const Fields report = test::endpointFields("/updatePlayerProgress", player);
    EXPECT_EQ(post("/updatePlayerProgress", report, "key-1").code, ReturnCode::TryAgain);
    EXPECT_EQ(_store->keyCount(), 0);
    // Five seconds earn the player new tokens. Had the refusal recorded the key, this resend would
    // be answered as a repeat and the report lost.
    _now += 5000;
    EXPECT_EQ(post("/updatePlayerProgress", report, "key-1").code, ReturnCode::Ok);
    const Answer repeat = post("/updatePlayerProgress", report, "key-1");
    EXPECT_EQ(repeat.code, ReturnCode::Ok);
    EXPECT_EQ(repeat.reason, "repeated key, stored before");
    EXPECT_EQ(_store->requestCount("/updatePlayerProgress"), 1);
}

// The bucket table stays bounded however many player ids a flood names.
TEST(ReportRate, ManyPlayersKeepTheTableBounded) {
    // The game's rate is set so high that only the players' buckets can refuse.
    ReportRate rate({.playerPerSecond = 1, .playerBurst = 5, .gamePerSecond = 1e9, .gameBurst = 1e9});
    const std::int64_t players = static_cast<std::int64_t>(ReportRate::kMaxPlayersTracked) + 5000;
    for (std::int64_t id = 1; id <= players; ++id) {
        ASSERT_TRUE(rate.take(1, id, 1000)) << id;
    }
    EXPECT_EQ(rate.refused(1), 0);
    EXPECT_LE(rate.trackedPlayers(), ReportRate::kMaxPlayersTracked);
    // The last player has used one of its five tokens. These four take the rest, and as the time
    // stays at 1000 nothing refills, so the next take is the first refusal.
    for (int i = 0; i < 4; ++i) {
        rate.take(1, players, 1000);
    }
    EXPECT_FALSE(rate.take(1, players, 1000));
    EXPECT_EQ(rate.refused(1), 1);
}

}  // namespace
}  // namespace tracker
