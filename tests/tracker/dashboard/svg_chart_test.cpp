// Charts stay readable with many bars: full size in a scrolling box, labels that never overlap.
#include "tracker/dashboard/svg_chart.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tracker::dashboard {
namespace {

// Glyphs of a UTF-8 text.
std::size_t glyphs(const std::string& text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others counts code points:
    // the two bytes C3 A9 add one, not two.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(BarChart, AHundredStepsKeepEveryLabelApart) {
    // Short labels, long ones, and long ones with two-byte letters, where byte length and width on
    // screen differ.
    const struct {
        const char* prefix;
    } names[] = {{"L"}, {"A-level-with-a-long-name-"}, {"Niveau-\xC3\xA9l\xC3\xA9ment-"}};
    for (const auto& n : names) {
        std::vector<Bar> bars;
        for (int i = 1; i <= 100; ++i) bars.push_back({n.prefix + std::to_string(i), static_cast<double>(i)});
        const std::string svg = barChart("Players per step", bars);
        EXPECT_NE(svg.find("<div class=\"chart\"><svg"), std::string::npos) << "scrolls in its box";
        EXPECT_NE(svg.find("class=\"wide\""), std::string::npos) << "not shrunk to the page";

        // Group 1 is the label's x, group 2 its title with the whole name, group 3 the text drawn,
        // which may be shorter.
        const std::regex label(
            R"re(<text class="label" x="([0-9.]+)"[^>]*><title>([^<]*)</title>([^<]*)</text>)re");
        std::vector<std::pair<double, std::string>> shown;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator();
             ++it) {
            shown.emplace_back(std::stod((*it)[1]), (*it)[3]);
            EXPECT_EQ((*it)[2], bars[shown.size() - 1].label) << "the whole name is the label's title";
        }
        ASSERT_EQ(shown.size(), 100u) << n.prefix;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            // 11 px text is at most about 6.5 px a glyph; centred labels must not meet.
            const double halfWidths =
                6.5 * static_cast<double>(glyphs(shown[i - 1].second) + glyphs(shown[i].second)) / 2;
            // With both labels centred on their x, each reaches half its width towards the other:
            // two of three glyphs need more than 6.5 * 6 / 2 = 19.5 px between centres.
            EXPECT_GT(shown[i].first - shown[i - 1].first, halfWidths)
                << shown[i - 1].second << " / " << shown[i].second;
        }
    }
}

TEST(BarChart, AFewBarsFitThePage) {
    // Two bars need no wide class, and the drawn text equals the title, so short names are not
    // cut.
    const std::string svg = barChart("New players per day", {{"12-25", 3}, {"12-26", 0}});
    EXPECT_EQ(svg.find("class=\"wide\""), std::string::npos);
    EXPECT_NE(svg.find("<title>12-25</title>12-25"), std::string::npos);
}

}  // namespace
}  // namespace tracker::dashboard
