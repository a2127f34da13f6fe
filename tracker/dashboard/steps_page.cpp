/*
 * Turns a requested page number into the slice of a step list to show, then renders the line that
 * links to its neighbours. stepsPage() clamps the number first, so stepsPageLinks() can take the
 * bounds it is given as they are.
 */
#include "tracker/dashboard/steps_page.hpp"

#include "tracker/dashboard/html.hpp"

namespace tracker::dashboard {

StepsPage stepsPage(std::size_t total, std::int64_t requested) {
    StepsPage page;
    page.total = total;
    // Rounds up: 250 steps give (250 + 99) / 100 = 3 pages. An empty list still has one page.
    page.count =
        std::max<std::int64_t>(1, static_cast<std::int64_t>((total + kStepsPerPage - 1) / kStepsPerPage));
    page.number = std::clamp<std::int64_t>(requested, 1, page.count);
    page.first = static_cast<std::size_t>(page.number - 1) * kStepsPerPage;
    // With 250 steps, page 3 starts at index 200 and holds min(100, 50) = 50.
    page.size = std::min(kStepsPerPage, total - std::min(total, page.first));
    return page;
}

std::string stepsPageLinks(const std::string& address, const StepsPage& page) {
    if (page.count <= 1) return "";
    const auto link = [&](std::int64_t number, const char* rel, const char* text) {
        return "<a rel=\"" + std::string(rel) + "\" href=\"" +
               escape(address + "&stepsPage=" + std::to_string(number)) + "\">" + text + "</a>";
    };
    std::string html = "<p class=\"steps-page\">Steps " + std::to_string(page.first + 1) + "-" +
                       std::to_string(page.first + page.size) + " of " + std::to_string(page.total);
    if (page.number > 1) html += " · " + link(page.number - 1, "prev", "previous");
    if (page.number < page.count) html += " · " + link(page.number + 1, "next", "next");
    return html + "</p>";
}

}  // namespace tracker::dashboard
