/*
 * Tests the login guard twice: on its own, with times the test makes up and passes in, and through
 * the dashboard's HTTP login on the fixture's clock. The guard is first asked whether an address
 * is locked, then told how the attempt went. Failures count both for their address and across all
 * addresses within a minute, and either count can lock. The expected numbers come from the guard's
 * own constants, so the tests follow when those change.
 */
#include "tracker/dashboard/login_guard.hpp"

#include <gtest/gtest.h>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"

namespace tracker {
namespace {

using dashboard::LoginGuard;

TEST(LoginGuard, AnAddressThatKeepsFailingIsLockedOutForAWhile) {
    LoginGuard guard;
    const std::int64_t t0 = 1'000'000'000;
    for (int i = 0; i < LoginGuard::kFailuresBeforeLockout; ++i) {
        // Still open before each attempt, so the lock starts with the last failure of the loop and
        // not one earlier.
        ASSERT_FALSE(guard.lockedFor("10.0.0.1", t0 + i)) << i;
        guard.failed("10.0.0.1", t0 + i);
    }
    const auto wait = guard.lockedFor("10.0.0.1", t0 + 10);
    ASSERT_TRUE(wait.has_value());
    // The wait is the time left in ms after a failure only moments ago, so most of the lockout
    // must remain.
    EXPECT_GT(*wait, LoginGuard::kLockoutMs / 2);
    EXPECT_FALSE(guard.lockedFor("10.0.0.2", t0 + 10)) << "another address may still try";
    EXPECT_FALSE(guard.lockedFor("10.0.0.1", t0 + LoginGuard::kLockoutMs + 10));
    // One more failure after the lockout locks again; a success forgets the address.
    guard.failed("10.0.0.1", t0 + LoginGuard::kLockoutMs + 20);
    EXPECT_TRUE(guard.lockedFor("10.0.0.1", t0 + LoginGuard::kLockoutMs + 30));
    guard.succeeded("10.0.0.1");
    EXPECT_FALSE(guard.lockedFor("10.0.0.1", t0 + LoginGuard::kLockoutMs + 40));
}

TEST(LoginGuard, FailuresFromManyAddressesLockEveryoneAndLogBoundedly) {
    LoginGuard guard;
    const std::int64_t t0 = 2'000'000'000;  // the start of a minute
    std::size_t lines = 0;
    std::string last;
    for (std::size_t i = 0; i < LoginGuard::kOverallFailuresPerMinute; ++i) {
        // A new address each time keeps each at one failure, so only the overall count can cause
        // the lock.
        const std::string address = "10.1.0." + std::to_string(i);
        ASSERT_FALSE(guard.lockedFor(address, t0 + static_cast<std::int64_t>(i))) << i;
        if (const auto line = guard.failed(address, t0 + static_cast<std::int64_t>(i))) {
            ++lines;
            last = *line;
            EXPECT_NE(line->find(address), std::string::npos) << *line;
        }
    }
    EXPECT_TRUE(guard.lockedFor("10.9.9.9", t0 + 100)) << "an address never seen waits too";
    EXPECT_EQ(lines, LoginGuard::kLogLinesPerMinute);
    EXPECT_FALSE(guard.lockedFor("10.9.9.9", t0 + 60'001));
    // The first line of the new minute also reports how many failures the minute before left
    // unlogged.
    const auto next = guard.failed("10.9.9.9", t0 + 60'001);
    ASSERT_TRUE(next.has_value());
    EXPECT_NE(
        next->find(std::to_string(LoginGuard::kOverallFailuresPerMinute - LoginGuard::kLogLinesPerMinute) +
                   " failures not logged"),
        std::string::npos)
        << *next;
    EXPECT_EQ(guard.failures(), static_cast<std::int64_t>(LoginGuard::kOverallFailuresPerMinute) + 1);
    // The total counts on, but the list of recent failures is capped and has the newest first.
    EXPECT_EQ(guard.recent().size(), LoginGuard::kRecentKept);
    EXPECT_EQ(guard.recent().front().address, "10.9.9.9");
}

class DashboardLogin : public ::testing::Test, protected test::DashboardFixture {};

TEST_F(DashboardLogin, GuessingLocksTheAddressOutAndShowsOnTheAccessPage) {
    const auto attempt = [&](const std::string& token) {
        const auto res =
            client()->Post("/dashboard/login", "token=" + token, "application/x-www-form-urlencoded");
        return res ? res->status : -1;
    };
    for (int i = 0; i < LoginGuard::kFailuresBeforeLockout; ++i) {
        EXPECT_EQ(attempt("guess-" + std::to_string(i)), 401) << i;
    }
    EXPECT_EQ(attempt(test::kAdminToken), 429) << "locked out: not even the right token is looked at";
    advanceClock(LoginGuard::kLockoutMs + 1);
    EXPECT_EQ(attempt(test::kAdminToken), 303);

    const auto page = client()->Get("/dashboard/access", bearer());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("127.0.0.1"), std::string::npos);
    // The successful login clears the address for the guard but doesn't wipe its failures from the
    // access page.
    EXPECT_NE(page->body.find(std::to_string(LoginGuard::kFailuresBeforeLockout) + " failed"),
              std::string::npos);
    EXPECT_EQ(client()->Get("/dashboard/access")->status, 303) << "strangers see nothing";
}

}  // namespace
}  // namespace tracker
