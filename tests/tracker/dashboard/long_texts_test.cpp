// Long texts a player sent are shortened on the pages (the whole text stays stored).
#include <gtest/gtest.h>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"

namespace tracker::test {
namespace {

// Each request goes through page(), which returns "" when no answer came. A wrong status fails the
// test without stopping it, so the searches below still run.
class DashboardLongTexts : public ::testing::Test, protected DashboardFixture {
protected:
    std::string page(const std::string& path) {
        const auto res = client()->Get(path, bearer());
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? res->body : "";
    }
};

TEST_F(DashboardLongTexts, PagesShowTheStartOfALongTextAndAnEllipsis) {
    const std::int64_t player = handshake("long", std::string(250, 'M'));
    // 100 KiB of one letter is more than the 64 KiB allowed for the whole overview page below, so
    // that bound can't hold if the receipt is written out in full.
    send("/payment", player, {{"receipt", std::string(100 * 1024, 'R')}});
    const std::string players = page("/dashboard/players?gameId=7");
    EXPECT_NE(players.find(std::string(120, 'M') + "\xE2\x80\xA6"), std::string::npos);
    // One letter more than the cut must appear nowhere in the page, not even in an attribute.
    EXPECT_EQ(players.find(std::string(121, 'M')), std::string::npos);
    const std::string overview = page("/dashboard?gameId=7");
    EXPECT_NE(overview.find(std::string(120, 'R') + "\xE2\x80\xA6"), std::string::npos);
    EXPECT_LT(overview.size(), 64u * 1024) << "the receipt was shown whole";
    ASSERT_TRUE(store().player(player));
    EXPECT_EQ(store().player(player)->fields.deviceModel, std::string(250, 'M'));
}

}  // namespace
}  // namespace tracker::test
