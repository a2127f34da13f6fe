// Sessions in the database: two tracker processes on one database (here, two books on
// their own connections) know the same sessions, and a logout or an expiry at one holds
// at the other. Rows hold only the id's hash.
#include "tracker/dashboard/session_rows.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/postgres_cluster.hpp"
#include "tests/tracker/dashboard/dashboard_fixture.hpp"

namespace tracker::test {
namespace {

class SessionRowsTest : public ::testing::TestWithParam<Backend>, protected DashboardFixture {
protected:
    SessionRowsTest() : DashboardFixture(GetParam()) {}
    void SetUp() override {
        if (available()) return;
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    std::unique_ptr<dashboard::SessionBook> book() {
        auto book = std::make_unique<dashboard::SessionBook>([this] { return _clock.load(); });
        std::string error;
        auto rows = dashboard::SessionRows::open(location(), &error);
        EXPECT_NE(rows, nullptr) << error;
        book->keepIn(std::move(rows));
        return book;
    }
    std::atomic<std::int64_t> _clock{1'766'620'800'000};
};

TEST_P(SessionRowsTest, EveryTrackerKnowsEverySessionAndItsEnd) {
    auto first = book();
    auto second = book();
    const auto opened = first->open("alice", "tag-a");
    ASSERT_TRUE(opened);
    const auto& [id, session] = *opened;
    const auto seen = second->find(id);
    ASSERT_TRUE(seen) << "the other tracker sent the browser back to the login page";
    EXPECT_EQ(seen->csrfToken, session.csrfToken);
    EXPECT_EQ(seen->tokenName, "alice");
    EXPECT_EQ(seen->tokenTag, "tag-a");
    EXPECT_FALSE(second->find(id + "0"));

    second->close(id);
    EXPECT_FALSE(first->find(id)) << "logged out at one, still in at the other";

    const auto later = second->open("bob", "tag-b");
    ASSERT_TRUE(later);
    _clock += dashboard::SessionBook::kLifetimeMs - 1;
    EXPECT_TRUE(first->find(later->first));
    _clock += 1;
    EXPECT_FALSE(first->find(later->first)) << "expired at one, alive at the other";
    EXPECT_FALSE(second->find(later->first));
}

// 20 page loads across two trackers: each one finds the session (half went to the login
// page when each tracker kept its own).
TEST_P(SessionRowsTest, PageLoadsAlternatingBetweenTrackersAllFindTheSession) {
    auto a = book();
    auto b = book();
    const auto opened = a->open("admin", "t");
    ASSERT_TRUE(opened);
    int found = 0;
    for (int i = 0; i < 20; ++i) found += (i % 2 == 0 ? a : b)->find(opened->first).has_value();
    EXPECT_EQ(found, 20);
}

// The id a browser holds is nowhere in the database, only its hash.
TEST(SessionRowsSqlite, NoRowHoldsTheSessionIdItself) {
    DashboardFixture fixture(Backend::Sqlite);
    const DashboardFixture::BrowserSession session = fixture.login();
    const std::string id = session.cookie.substr(session.cookie.find('=') + 1);
    ASSERT_EQ(id.size(), 32u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((fixture.location().dataDir / Store::kFileName).c_str(), &db), SQLITE_OK);
    std::vector<std::string> keys;
    sqlite3_exec(
        db, "SELECT id_hash, csrf_token FROM dashboard_sessions",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(std::string(values[0]) + " " + values[1]);
            return 0;
        },
        &keys, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].find(id), std::string::npos);
    EXPECT_EQ(keys[0].size(), 64u + 1 + 32u);
}

INSTANTIATE_TEST_SUITE_P(Stores, SessionRowsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
