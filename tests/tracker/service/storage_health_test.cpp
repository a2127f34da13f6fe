/*
 * Checks that a storage outage is told once when it starts and once when it ends, first on
 * StorageHealth alone and then through a running tracker. The first test passes invented
 * millisecond times to failed and stored and looks at the optional message each returns. The
 * second starts a LocalTracker on a database of its own, closes that database under it, posts
 * requests over HTTPS and opens it again. It then looks for the same two messages in the captured
 * log, so it needs a real PostgreSQL cluster.
 */
#include "tracker/service/storage_health.hpp"

#include "tracker/service/local_tracker.hpp"

#include "tests/support/postgres_cluster.hpp"
#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

namespace tracker {
namespace {

TEST(StorageHealth, AnOutageIsToldOnceAtItsStartAndOnceAtItsEnd) {
    StorageHealth health;
    EXPECT_FALSE(health.stored(1'000));
    const auto down = health.failed(10'000, "cannot connect to the database: connection refused");
    ASSERT_TRUE(down);
    EXPECT_NE(down->find("connection refused"), std::string::npos) << *down;
    for (int i = 0; i < 99; ++i) EXPECT_FALSE(health.failed(11'000 + i, "again")) << i;
    const auto back = health.stored(72'000);
    ASSERT_TRUE(back);
    // The length runs from the first failure, not the last: 72,000 - 10,000 = 62,000 ms, told as
    // 62 s. The count takes in the silent failures too: 1 + 99 = 100.
    EXPECT_NE(back->find("after 62 s"), std::string::npos) << *back;
    EXPECT_NE(back->find("100 requests"), std::string::npos) << *back;
    EXPECT_FALSE(health.stored(73'000));
    EXPECT_TRUE(health.failed(80'000, ""));  // a new outage is a new line
}

// The database stops taking connections while the tracker runs: its log says why once, and
// says once when it is back, however many requests came between.
TEST(StorageHealthPostgres, APostgresOutageLogsItsCauseAndItsEndOnceEach) {
    auto* cluster = test::DashboardFixture::cluster();
    if (cluster == nullptr) {
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here";
    }
    std::string error;
    const std::string database = "outage_" + std::to_string(::getpid());
    ASSERT_TRUE(cluster->createDatabase(database, &error)) << error;
    testsupport::TempDir dir;
    test::LogSink log;
    ServerOptions options;
    options.log = log.writer();
    auto tracker =
        LocalTracker::start(dir.path(), test::testConfig(), options, &error, cluster->url(database));
    ASSERT_NE(tracker, nullptr) << error;
    httplib::SSLClient client("127.0.0.1", tracker->server().port());
    client.set_ca_cert_path(tracker->caFile().string());
    client.enable_server_certificate_verification(true);
    const auto post = [&](const test::Fields& fields) {
        const auto res =
            client.Post("/tracker/initialize", test::encodeForm(fields), "application/x-www-form-urlencoded");
        // -1 means that no HTTP answer came at all, so it can't pass for the 500 expected below.
        return res ? res->status : -1;
    };
    ASSERT_EQ(post(test::initializeFields("before")), 200);

    const auto sql = [&](const std::string& statement) {
        std::string why;
        cluster->query("postgres", statement, &why);
        EXPECT_TRUE(why.empty()) << statement << ": " << why;
    };
    // Both statements are needed, in this order: refusing connections leaves open sessions
    // running, and sessions ended first could be replaced by new ones. They go through the
    // postgres database because this one no longer lets them in.
    sql("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false");
    sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" + database + "'");
    int refused = 0;
    for (int i = 0; i < 5; ++i) refused += post(test::initializeFields("during-" + std::to_string(i))) == 500;
    EXPECT_EQ(refused, 5);
    sql("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
    ASSERT_EQ(post(test::initializeFields("after")), 200);
    // Wait for the last message before copying the log, or the counts below could run on a text
    // without it.
    ASSERT_TRUE(log.waitFor("storage back after"));

    const std::string text = log.all();
    const auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("storage unavailable: "), 1u) << text;
    EXPECT_EQ(count("not currently accepting connections"), 1u) << "the cause, once: " << text;
    EXPECT_EQ(count("storage back after"), 1u) << text;
    EXPECT_NE(text.find("5 requests were answered -1"), std::string::npos) << text;
}

}  // namespace
}  // namespace tracker
