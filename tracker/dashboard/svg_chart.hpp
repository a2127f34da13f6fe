#pragma once
// Charts drawn on the server as inline SVG: no script and nothing to build in the browser.

#include <cstdint>
#include <string>
#include <vector>

namespace tracker::dashboard {

struct Bar {
    std::string label;
    double value = 0;
};

// Vertical bars scaled to the largest value, each labelled below and valued above.
std::string barChart(const std::string& title, const std::vector<Bar>& bars);

// Bars side by side per label, one series per group (for A/B comparisons).
struct Series {
    std::string name;
    std::vector<double> values;  // one per label
};
std::string groupedBarChart(const std::string& title, const std::vector<std::string>& labels,
                            const std::vector<Series>& series);

}  // namespace tracker::dashboard
