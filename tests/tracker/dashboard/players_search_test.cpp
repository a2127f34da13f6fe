// The players search: the player named by its id first, then every player whose device id,
// model or OS contains the text, the latest seen first, page by page; checked against one
// plain SQL statement over the players.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tests/tracker/dashboard/raw_db.hpp"
#include "tracker/dashboard/dashboard_rows.hpp"

namespace tracker::test {
namespace {

// The ids of one page, in order, as "id id id".
std::string idsOf(const std::vector<dashboard::PlayerSummary>& players) {
    std::string out;
    for (const auto& p : players) out += std::to_string(p.id) + " ";
    return out;
}

// The same page with plain SQL: every matching player sorted at once. `text` holds no
// quote or LIKE sign; ids the text names exactly come first.
std::string rawIdsOf(RawDb& db, bool postgres, const std::string& text, int offset, int limit) {
    const std::string idText = postgres ? "p.id::text" : "CAST(p.id AS TEXT)";
    const std::string like = "LIKE '%" + text + "%'";
    const std::string sql = "SELECT id FROM players p WHERE game_id = " + std::to_string(kGameId) +
                            " AND ('" + text + "' = '' OR " + idText + " = '" + text + "' OR device_id " +
                            like + " OR device_model " + like + " OR device_os " + like + ") ORDER BY " +
                            idText + " = '" + text + "' DESC, last_seen DESC, id DESC LIMIT " +
                            std::to_string(limit) + " OFFSET " + std::to_string(offset);
    const std::string joined = postgres ? "SELECT string_agg(id::text || ' ', '') FROM (" + sql + ") page"
                                        : "SELECT group_concat(id || ' ', '') FROM (" + sql + ")";
    return db.exec(joined);
}

class PlayersSearch : public EachStore {};

TEST_P(PlayersSearch, FindsTheNamedIdFirstThenTheDeviceTextsPageByPage) {
    const bool postgres = this->postgres();
    DashboardFixture f(GetParam());
    ASSERT_TRUE(f.available());
    std::unique_ptr<RawDb> db = rawDb(f.location());
    // Device ids that hold other players' ids, two players seen at the same moment, models
    // that differ in case only.
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 14; ++i) {
        const std::string model = i % 3 == 0 ? "Pixel 7" : (i % 3 == 1 ? "PIXEL 8" : "Galaxy");
        ids.push_back(f.handshake("dev-" + std::to_string(i * 11) + "-x", model));
        if (i % 4 != 0) f.advanceClock(1000);
    }
    ASSERT_GE(ids.back(), 11);
    const std::string named = std::to_string(ids[1]);
    const std::string inside = std::to_string(ids[0] * 11 + 11);  // an id, and in a device id
    for (const std::string& text :
         {std::string(), named, inside, std::string("1"), std::string("0") + named, std::string("Pixel"),
          std::string("pixel"), std::string("-x"), std::string("nothing")}) {
        for (const auto& [offset, limit] : {std::pair{0, 5}, {5, 5}, {10, 5}, {0, 1}, {1, 1}}) {
            EXPECT_EQ(idsOf(f.dashboardStore().findPlayers(kGameId, text, offset, limit)),
                      rawIdsOf(*db, postgres, text, offset, limit))
                << "'" << text << "' from " << offset << ", " << limit;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DashboardStores, PlayersSearch,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
