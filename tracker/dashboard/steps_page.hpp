#pragma once
// One page of a list of steps in play order. Every page and export that lists steps shows
// at most kStepsPerPage of them (`stepsPage=N` picks which), so its size is bounded whatever
// the number of step names a game has.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracker::dashboard {

// A chart of 100 bars is the widest that still reads in its scrolling box, and 100 table
// rows a screenful or two; 2,000 names are 20 pages.
inline constexpr std::size_t kStepsPerPage = 100;

struct StepsPage {
    std::int64_t number = 1;  // from 1
    std::int64_t count = 1;   // pages in all, at least 1
    std::size_t first = 0;    // index of the page's first step
    std::size_t size = 0;     // steps on the page
    std::size_t total = 0;    // steps on all pages
};

// Page `requested` (from 1) of `total` steps; a page past the last is the last.
StepsPage stepsPage(std::size_t total, std::int64_t requested);

template <typename T>
std::vector<T> onPage(const std::vector<T>& all, const StepsPage& page) {
    const std::size_t first = std::min(page.first, all.size());
    const std::size_t last = std::min(first + page.size, all.size());
    return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(first),
                          all.begin() + static_cast<std::ptrdiff_t>(last));
}

// "Steps 101-200 of 2000" with links to the pages before and after (none on a single
// page). `address` is the page's URL with its query, without stepsPage and not yet escaped.
std::string stepsPageLinks(const std::string& address, const StepsPage& page);

}  // namespace tracker::dashboard
