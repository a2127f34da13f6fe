// Every page and export that lists steps lists one page of them, however many names a game
// has, and every name is on one of the pages.
#include "tracker/dashboard/steps_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tracker/protocol/field_limits.hpp"
#include "tracker/protocol/step_names.hpp"

namespace tracker::test {
namespace {

using dashboard::kStepsPerPage;
using dashboard::stepsPage;

TEST(StepsPage, PagesCutAListIntoFixedSlicesAndClampThePageAsked) {
    struct Case {
        std::size_t total;
        std::int64_t asked;
        std::int64_t number, count;
        std::size_t first, size;
    };
    const std::size_t n = kStepsPerPage;
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},                // nothing yet: one empty page
        {n, 1, 1, 1, 0, n},                // exactly one page
        {n + 1, 2, 2, 2, n, 1},            // the one left over
        {20 * n, 20, 20, 20, 19 * n, n},   // the last of many
        {20 * n, 500, 20, 20, 19 * n, n},  // past the last: the last
        {3 * n, 0, 1, 3, 0, n},            // before the first: the first
    };
    for (const Case& c : cases) {
        const auto page = stepsPage(c.total, c.asked);
        EXPECT_EQ(page.number, c.number) << c.total << " " << c.asked;
        EXPECT_EQ(page.count, c.count) << c.total << " " << c.asked;
        EXPECT_EQ(page.first, c.first) << c.total << " " << c.asked;
        EXPECT_EQ(page.size, c.size) << c.total << " " << c.asked;
    }
}

// A name of the longest kind: "S0001" and then '&' to 64 bytes, which HTML escapes fivefold.
constexpr std::size_t kTail = kMaxStepNameBytes - 5;
std::string nameOf(std::size_t i) {
    char head[8];
    std::snprintf(head, sizeof head, "S%04zu", i);
    return head + std::string(kTail, '&');
}

// 100 steps whose 64-byte names escape to 300 bytes each, shown about ten times on the
// overview (funnel chart label and tooltip, its table, the A/B chart, table and group
// tables), come to some 300 KB beside the page's other sections; all 2,000 on one page
// were over 5 MB.
constexpr std::size_t kPageBound = 512 * 1024;

class DashboardStepsPages : public ::testing::Test, protected DashboardFixture {
protected:
    // The step indexes named in `body`: each name's tail follows "S" and four digits.
    static void collect(const std::string& body, const std::string& tail, std::set<std::size_t>& seen) {
        for (std::size_t at = body.find(tail); at != std::string::npos; at = body.find(tail, at + 1)) {
            if (at < 5 || body[at - 5] != 'S') continue;
            const std::string digits = body.substr(at - 4, 4);
            if (std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
                seen.insert(std::stoul(digits));
            }
        }
    }
};

TEST_F(DashboardStepsPages, AGameWithTheMostNamesGivesBoundedPagesThatReachEveryName) {
    ASSERT_EQ(client()
                  ->Put("/dashboard/api/games/7/settings", bearer(), R"({"abTestId":3,"abTestGroups":2})",
                        "application/json")
                  ->status,
              200);
    const std::int64_t player = handshake("many-steps");
    constexpr std::size_t kPerReport = 500;  // keeps each report under the progress field's bound
    for (std::size_t from = 0; from < StepNames::kMaxPerGame; from += kPerReport) {
        nlohmann::json steps = nlohmann::json::array();
        for (std::size_t i = from; i < from + kPerReport; ++i) {
            steps.push_back({{"stepName", nameOf(i)}, {"stepCount", 1}, {"stepDuration", 12}, {"status", 1}});
        }
        sendProgress(player, steps.dump());
    }
    std::string escapedTail;
    for (std::size_t i = 0; i < kTail; ++i) escapedTail += "&amp;";
    const std::string rawTail(kTail, '&');
    const std::string id = std::to_string(player);
    struct Case {
        std::string address;
        const std::string* tail;  // as the names' tails show in it
    };
    const Case cases[] = {
        {"/dashboard?gameId=7", &escapedTail},
        {"/dashboard/player?gameId=7&id=" + id, &escapedTail},
        {"/dashboard/api/funnel?gameId=7", &rawTail},
        {"/dashboard/api/funnel.csv?gameId=7", &rawTail},
        {"/dashboard/api/abtest?gameId=7", &rawTail},
        {"/dashboard/api/abtest.csv?gameId=7", &rawTail},
        {"/dashboard/api/players/" + id + "?gameId=7", &rawTail},
    };
    for (const Case& c : cases) {
        std::set<std::size_t> seen;
        std::int64_t pages = 0;
        std::size_t largest = 0;
        for (bool more = true; more && pages < 100;) {
            ++pages;
            const auto res = client()->Get(c.address + "&stepsPage=" + std::to_string(pages), bearer());
            ASSERT_TRUE(res && res->status == 200) << c.address;
            EXPECT_LT(res->body.size(), kPageBound) << c.address << " page " << pages;
            largest = std::max(largest, res->body.size());
            collect(res->body, *c.tail, seen);
            const std::string count = res->get_header_value("X-Steps-Pages");
            more = count.empty() ? res->body.find("rel=\"next\"") != std::string::npos
                                 : pages < std::stoll(count);
        }
        std::printf("%s: %lld pages, the largest %zu bytes\n", c.address.c_str(),
                    static_cast<long long>(pages), largest);
        EXPECT_EQ(seen.size(), StepNames::kMaxPerGame) << c.address;
        EXPECT_EQ(static_cast<std::size_t>(pages), StepNames::kMaxPerGame / kStepsPerPage) << c.address;
    }
    const auto refused = client()->Get("/dashboard/api/funnel?gameId=7&stepsPage=x", bearer());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("stepsPage"), std::string::npos);
}

}  // namespace
}  // namespace tracker::test
