/*
 * Builds each chart as one string of markup. Both public functions find the largest value first,
 * since every bar height is a share of it, and derive the width from the number of labels. They
 * then open the SVG, append bars and axis labels from left to right, and close the tags that
 * open() left open.
 */
#include "tracker/dashboard/svg_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tracker/dashboard/html.hpp"

namespace tracker::dashboard {

namespace {

// SVG y grows downwards: bars stand on y = 180 and reach up to 42 at most, which leaves room above
// for the title and below for the labels at y = 196.
constexpr int kHeight = 220;
constexpr int kPlotTop = 42;
constexpr int kPlotBottom = 180;
constexpr const char* kColours[] = {"#2f7ed8", "#f28f43", "#5fb760", "#c04a8e", "#8085e9"};

// Whole numbers print without decimals and others with one: 3 gives "3", 12.34 gives "12.3".
std::string number(double value) {
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.1f", value);
    }
    return text;
}

// Charts wider than a page keep their size and scroll in their box, so labels stay readable.
constexpr int kWide = 960;

// Leaves the svg and div elements open, so the caller must append "</svg></div>". The title is
// written twice, as the SVG's title element and as visible text, and is escaped both times.
std::string open(const std::string& title, int width) {
    return std::string("<div class=\"chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\"") +
           (width > kWide ? " class=\"wide\"" : "") + " viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(kHeight) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(kHeight) + "\"><title>" + escape(title) +
           "</title><text x=\"8\" y=\"18\" font-size=\"13\" fill=\"#1d2733\">" + escape(title) +
           "</text><line x1=\"0\" y1=\"" + std::to_string(kPlotBottom) + "\" x2=\"" + std::to_string(width) +
           "\" y2=\"" + std::to_string(kPlotBottom) + "\" stroke=\"#9aa7b5\"/>";
}

void bar(std::string& svg, double x, double width, double value, double top, const char* colour) {
    const double span = kPlotBottom - kPlotTop;
    // The plot is 138 px high, so 5 against a top of 10 gives 69 px and the bar starts at y = 111.
    // When every value is 0, top is 0 too and the bars are flat instead of dividing by zero.
    const double h = top > 0 ? span * value / top : 0;
    char rect[200];
    std::snprintf(rect, sizeof rect,
                  "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                  "fill=\"%s\"/>",
                  x, kPlotBottom - h, width, h, colour);
    svg += rect;
    char label[120];
    std::snprintf(label, sizeof label, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">",
                  x + width / 2, kPlotBottom - h - 4);
    svg += label;
    svg += number(value) + "</text>";
}

// A label cut to what fits its slot at about 6.5 px a character, the whole text as its title.
void axisLabel(std::string& svg, double centre, const std::string& text, int slot) {
    // A 64 px slot fits (64 - 6) * 2 / 13 = 8. The lower bound of 1 keeps the unsigned fits - 1
    // below from wrapping round.
    const std::size_t fits = static_cast<std::size_t>(std::max(1, (slot - 6) * 2 / 13));
    std::string shown = text;
    if (shown.size() > fits) {
        // Sizes are counted in bytes, and one place is given up for the ellipsis. If the byte at
        // the cut continues a character, the loop steps back to where that character starts.
        std::size_t cut = fits - 1;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;  // whole UTF-8 characters
        shown = shown.substr(0, cut) + "\u2026";
    }
    char head[140];
    std::snprintf(head, sizeof head,
                  "<text class=\"label\" x=\"%.1f\" y=\"%d\" font-size=\"11\" text-anchor=\"middle\">",
                  centre, kPlotBottom + 16);
    svg += head;
    // Escaping comes after the cut, so an entity such as &amp; is never split.
    svg += "<title>" + escape(text) + "</title>" + escape(shown) + "</text>";
}

}  // namespace

std::string barChart(const std::string& title, const std::vector<Bar>& bars) {
    const int slot = 64;
    // Each bar takes 64 px, plus 10 px of margin at either end: 10 bars make 660 px, and 15 make
    // 980, which is past kWide.
    const int width = std::max(240, static_cast<int>(bars.size()) * slot + 20);
    double top = 0;
    for (const Bar& b : bars) top = std::max(top, b.value);
    std::string svg = open(title, width);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double x = 10.0 + static_cast<double>(i) * slot + 8;
        bar(svg, x, slot - 16, bars[i].value, top, kColours[0]);
        axisLabel(svg, x + (slot - 16) / 2.0, bars[i].label, slot);
    }
    return svg + "</svg></div>";
}

std::string groupedBarChart(const std::string& title, const std::vector<std::string>& labels,
                            const std::vector<Series>& series) {
    // At least 1, so that the division for barWidth holds when there are no series.
    const int groups = std::max<int>(1, static_cast<int>(series.size()));
    // Two series keep the 64 px minimum, with 52 / 2 = 26 px for each bar; three need 3 * 22 + 12
    // = 78 px, or 22 px each.
    const int slot = std::max(64, groups * 22 + 12);
    const int width = std::max(240, static_cast<int>(labels.size()) * slot + 20);
    double top = 0;
    for (const Series& s : series) {
        for (double v : s.values) top = std::max(top, v);
    }
    std::string svg = open(title, width);
    const double barWidth = static_cast<double>(slot - 12) / groups;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double x0 = 10.0 + static_cast<double>(i) * slot + 6;
        for (std::size_t g = 0; g < series.size(); ++g) {
            // A series with fewer values than there are labels is drawn as 0 for the rest.
            const double v = i < series[g].values.size() ? series[g].values[i] : 0;
            // Bars are drawn 2 px narrower than their share, which leaves a gap. The colours
            // repeat after the fifth series, and the legend uses the same index so that it
            // matches.
            bar(svg, x0 + static_cast<double>(g) * barWidth, barWidth - 2, v, top,
                kColours[g % std::size(kColours)]);
        }
        axisLabel(svg, x0 + (slot - 12) / 2.0, labels[i], slot);
    }
    // Legend.
    for (std::size_t g = 0; g < series.size(); ++g) {
        const int y = 200 + 0 * static_cast<int>(g);
        const int x = 10 + static_cast<int>(g) * 110;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"10\" height=\"10\" fill=\"" + kColours[g % std::size(kColours)] +
               "\"/><text x=\"" + std::to_string(x + 14) + "\" y=\"" + std::to_string(y + 9) +
               "\" font-size=\"11\">" + escape(series[g].name) + "</text>";
    }
    return svg + "</svg></div>";
}

}  // namespace tracker::dashboard
