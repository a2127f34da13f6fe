/*
 * Builds the dashboard's HTML pages as strings, along with the funnel's JSON and CSV exports and
 * the conversion between day texts and milliseconds. The page functions read figures from the
 * store or take rows from the caller, turn them into tables and charts through the small helpers
 * at the top, and hand the finished body to page(). Helpers return finished markup, so a text must
 * be escaped where it enters a cell and must not be escaped again when the pieces are joined. The
 * game, range, filters and page number come from PageContext, and links and forms repeat them in
 * their query so that the next request shows the same view. Nothing here keeps state between
 * calls.
 */
#include "tracker/dashboard/pages.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "tracker/dashboard/csv_cell.hpp"
#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/exports.hpp"
#include "tracker/dashboard/html.hpp"
#include "tracker/dashboard/svg_chart.hpp"
#include "tracker/protocol/field_limits.hpp"
#include "tracker/store/utc_text.hpp"

namespace tracker::dashboard {

namespace {

// A dash stands for a share with no base, which also keeps the division away from zero. With 5 of
// 200 the result is "2.5%". The part may be negative, as in the funnel's drop-off when a later
// step has more players than the one before, and the minus sign is then shown.
std::string percent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// The overloads let tables mix texts and numbers: a text is escaped here, so callers pass it raw
// and must not pass markup. Cells that hold links, inputs or a class are written out by hand
// instead.
std::string cell(const std::string& text) { return "<td>" + escape(text) + "</td>"; }
// A text a player sent is shown up to this many bytes and an ellipsis: a page of the latest
// players or receipts stays readable (and small) whatever they sent.
constexpr std::size_t kShownTextBytes = 120;

// The cut is made on the raw text and the escaping follows, so an entity such as &amp; cannot be
// cut in half and the limit counts the bytes sent, not the longer escaped form. The ellipsis is
// its three UTF-8 bytes, added after escaping and only when something was left out.
std::string textCell(const std::string& text) {
    const std::size_t shown = utf8PrefixLength(text, kShownTextBytes);
    return "<td class=\"text\">" + escape(std::string_view(text).substr(0, shown)) +
           (shown < text.size() ? "\xE2\x80\xA6" : "") + "</td>";
}
std::string cell(std::int64_t n) { return "<td>" + std::to_string(n) + "</td>"; }

// The value and label are escaped but the id goes in as it is, so it has to be a plain literal, as
// in the calls from overviewPage.
std::string card(const std::string& label, const std::string& value, const std::string& id) {
    return "<div class=\"card\" id=\"" + id + "\"><b>" + escape(value) + "</b>" + escape(label) + "</div>";
}

// Whole minutes, rounded down: 7384 seconds give 2 hours, and 123 minutes modulo 60 leave 3, so
// the text is "2 h 03 min". Hours are not folded into days.
std::string duration(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
    return text;
}

// With fewer than two games there is nothing to choose, so only the number is shown. The links
// carry nothing but the game, so switching games drops the range, filters and page number. The
// path is inserted unescaped and must be a literal.
std::string gamePicker(const PageContext& c, const std::string& path) {
    if (c.games.size() < 2) return "<p>Game " + std::to_string(c.gameId) + "</p>";
    std::string html = "<p>Game:";
    for (std::int32_t g : c.games) {
        html += g == c.gameId ? " <b>" + std::to_string(g) + "</b>"
                              : " <a href=\"" + path + "?gameId=" + std::to_string(g) + "\">" +
                                    std::to_string(g) + "</a>";
    }
    return html + "</p>";
}

// The column count has to match the header of the table it is placed in, or the row does not span
// the full width; adding a column means changing the number at the call too.
std::string noData(int columns) {
    return "<tr><td class=\"text empty\" colspan=\"" + std::to_string(columns) + "\">no data yet</td></tr>";
}

// Percent-encodes every byte outside the unreserved characters of a URL, so a space becomes %20
// and the two bytes of "é" become %C3%A9. Iterating as unsigned char matters: a negative char
// would be invalid for isalnum and would index before the start of kHex.
std::string urlEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

// Rows are expected in funnel order, because each drop-off is measured against the row above. The
// id goes into the attribute unescaped. Given a slice of the steps, the table treats the first row
// of that slice as the start.
std::string funnelTable(const std::vector<FunnelStep>& steps, const std::string& id) {
    std::string html =
        "<table id=\"" + id +
        "\"><thead><tr><th>Step</th><th>Players</th><th>Completions</th><th>Replays</th>"
        "<th>Completion rate</th><th>Median s</th><th>90th pct s</th><th>Drop-off</th></tr></thead><tbody>";
    // -1 marks that no row came before, which differs from a previous step with 0 players. Both
    // end as a dash: the first through the test below, the second because percent gets a base of
    // 0. With 200 players and then 150, the second row shows 25.0%.
    std::int64_t previous = -1;
    if (steps.empty()) html += noData(8);
    for (const FunnelStep& s : steps) {
        // The completion rate is the share of completions among completions and replays together,
        // not among players: 60 completions and 20 replays give 75.0%.
        html += "<tr>" + textCell(s.stepName) + cell(s.players) + cell(s.completions) + cell(s.replays) +
                cell(percent(s.completions, s.completions + s.replays)) + cell(s.medianSeconds) +
                cell(s.p90Seconds) +
                cell(previous < 0 ? std::string("-") : percent(previous - s.players, previous)) + "</tr>";
        previous = s.players;
    }
    return html + "</tbody></table>";
}

// Takes the same steps as the table beside it, so chart and table show the same slice. The step
// names are passed on raw and at full length.
std::string funnelChart(const std::vector<FunnelStep>& steps) {
    std::vector<Bar> bars;
    for (const FunnelStep& s : steps) bars.push_back({s.stepName, static_cast<double>(s.players)});
    return "<div id=\"funnel-chart\">" + barChart("Players per step", bars) + "</div>";
}

// Takes a ready fraction, where percent takes two counts: 0.253 becomes "25.3%". An empty rate
// means the day has not come, which must stay distinct from 0.0%, a day that came without anyone
// returning.
std::string share(std::optional<double> rate) {
    if (!rate) return "not yet";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * *rate);
    return text;
}

// A triangle: one row per install day, a share for each day that has come.
std::string retentionTable(const std::vector<RetentionRow>& rows, std::int64_t today) {
    // The header and the rows both run over the retention days in the same order, so a day added
    // to kRetentionDays gets its column in both as long as kRetentionDayCount agrees with it.
    std::string html = "<table id=\"retention\"><thead><tr><th>Install day</th><th>Installs</th>";
    for (const int n : kRetentionDays) html += "<th>Day " + std::to_string(n) + "</th>";
    html += "</tr></thead><tbody>";
    if (rows.empty()) html += noData(2 + static_cast<int>(kRetentionDayCount));
    for (const RetentionRow& r : rows) {
        html += "<tr>" + textCell(r.installDay) + cell(r.installs);
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            // The row decides from today, a day number, whether its Nth day has come. An empty
            // rate gets its own cell with a class, so it can be styled apart from a real share.
            const auto rate = r.rate(i, today);
            html += rate ? cell(share(rate)) : "<td class=\"not-yet\">not yet</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

// By ISO install week; each share's tooltip gives its base, the installs of the days that have
// come that far.
std::string retentionWeeksTable(const std::vector<RetentionWeek>& weeks, std::int64_t today) {
    std::string html =
        "<table id=\"retention\" class=\"by-week\"><thead><tr><th>Install week</th><th>Days</th>"
        "<th>Installs</th>";
    for (const int n : kRetentionDays) html += "<th>Day " + std::to_string(n) + "</th>";
    html += "</tr></thead><tbody>";
    // Weeks without installs are judged together: when all of them are empty, one "no data" row
    // replaces the list, but as soon as one has installs the empty weeks are listed as well, so
    // the run of weeks has no gaps.
    bool any = false;
    for (const RetentionWeek& w : weeks) any = any || w.installs() > 0;
    if (!any) html += noData(3 + static_cast<int>(kRetentionDayCount));
    for (const RetentionWeek& w : weeks) {
        if (!any) break;
        html +=
            "<tr>" + textCell(w.installWeek) + textCell(w.firstDay + "/" + w.lastDay) + cell(w.installs());
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            const auto rate = w.rate(i, today);
            // The base in the tooltip can be smaller than the week's installs in the third column,
            // since days that have not come far enough are left out of it. It is asked for with
            // the same i and today as the rate, so the two belong together.
            html += rate ? "<td title=\"of " + std::to_string(w.measuredInstalls(i, today)) + " installs\">" +
                               share(rate) + "</td>"
                         : "<td class=\"not-yet\">not yet</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

// Per group and step: completion, and against group 1 the difference, its 95 % interval
// and p-value, or why there is none yet.
std::string abTestTable(const std::vector<AbGroup>& groups) {
    std::string html = "<p>" + escape(abMinimumText()) + ".</p>";
    html +=
        "<table id=\"abtest\"><thead><tr><th>Group</th><th>Players</th><th>Step</th><th>Completed</th>"
        "<th>Completion</th><th>Difference from group 1</th><th>95 % "
        "interval</th><th>p-value</th></tr></thead>"
        "<tbody>";
    // Tracks rows rather than groups: a group without steps adds no row, so a list of such groups
    // still ends in the "no data" row.
    bool any = false;
    for (const AbGroup& g : groups) {
        for (const AbStep& s : g.steps) {
            any = true;
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.1f%%", 100.0 * s.completionRate);
            html += "<tr>" + cell(g.group) + cell(g.players) + textCell(s.stepName) + cell(s.completers) +
                    cell(rate);
            // The differences and interval bounds are fractions, shown as signed percentage
            // points: 0.031 becomes "+3.1 pts". The three cells are formatted in one go and
            // appended as markup, which works because only numbers go into them. The p-value is
            // printed as it stands, not as a percentage.
            if (s.versusFirst) {
                char figures[160];
                std::snprintf(figures, sizeof figures,
                              "<td>%+.1f pts</td><td>%+.1f to %+.1f pts</td><td>%.4f</td>",
                              100.0 * s.versusFirst->difference, 100.0 * s.versusFirst->ci95[0],
                              100.0 * s.versusFirst->ci95[1], s.versusFirst->pValue);
                html += figures;
            } else {
                // Both texts span the three comparison columns, so the row keeps its eight
                // columns. Group 1 has nothing to be compared with; for any other group a missing
                // comparison is explained by its size.
                html += g.group == 1 ? "<td colspan=\"3\" class=\"text\">the baseline</td>"
                                     : "<td colspan=\"3\" class=\"text\">too few players yet</td>";
            }
            html += "</tr>";
        }
    }
    if (!any) html += noData(8);
    return html + "</tbody></table>";
}

// Counts a player once for every day they were active: days with 10, 20 and 30 active players give
// 60, even if they were largely the same people. This is the base of the revenue per active player
// per day.
std::int64_t activePlayerDays(const std::vector<ActiveDay>& days) {
    std::int64_t sum = 0;
    for (const ActiveDay& d : days) sum += d.active;
    return sum;
}

std::string sessionsTable(const SessionStats& s) {
    // The dash stays when ratio returns nothing, so the cell has a text even when there is no rate
    // to show.
    char perPlayerDay[32] = "-";
    if (const auto r = ratio(s.sessions, s.playerDays))
        std::snprintf(perPlayerDay, sizeof perPlayerDay, "%.2f", *r);
    return "<table id=\"session-figures\"><tbody><tr><th>Sessions</th>" + cell(s.sessions) +
           "</tr><tr><th>Sessions per player per day</th>" + cell(perPlayerDay) +
           "</tr><tr><th>Median length</th>" + cell(std::to_string(s.medianSeconds) + " s") +
           "</tr><tr><th>90th percentile length</th>" + cell(std::to_string(s.p90Seconds) + " s") +
           "</tr></tbody></table>";
}

// Each currency keeps its own row, as amounts in different currencies cannot be added. All rows
// are divided by the same players and active days, those of the whole game in the range, not just
// of the people paying in that currency.
std::string revenueTable(const std::vector<PaymentTotal>& totals, std::int64_t players,
                         std::int64_t activeDays) {
    std::string html =
        "<table "
        "id=\"payment-totals\"><thead><tr><th>Currency</th><th>Total</th><th>Payments</th><th>Payers</th>"
        "<th>Payer conversion</th><th>Revenue per active player per day</th></tr></thead><tbody>";
    if (totals.empty()) html += noData(6);
    for (const PaymentTotal& t : totals) {
        // perUnit hands back a finished text; an empty one means there is no figure, and the cell
        // then shows a dash like the other shares without a base.
        const std::string arpdau = perUnit(t.total, activeDays);
        html += "<tr>" + textCell(t.currency.empty() ? "(none)" : t.currency) + cell(t.total) +
                cell(t.payments) + cell(t.payers) + cell(percent(t.payers, players)) +
                cell(arpdau.empty() ? "-" : arpdau) + "</tr>";
    }
    return html + "</tbody></table>";
}

}  // namespace

// Turns a "YYYY-MM-DD" text into the first millisecond of that UTC day, or nullopt when the form
// or the ranges do not fit: "1970-01-02" gives 86400000.
std::optional<std::int64_t> parseDay(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The length check demands ten characters and the extra %c catches what the numbers leave
    // unread: "2024-1-2 x" is ten long, but the space after the 2 fills tail, the count becomes 4
    // and the text is refused. Exactly 3 means that the three numbers used up the whole text.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
        return std::nullopt;
    }
    if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    std::tm t{};
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, where
    // mktime would apply the server's time zone and shift the start of the day.
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    const std::time_t seconds = timegm(&t);
    return static_cast<std::int64_t>(seconds) * 1000;
}

std::string formatDay(std::int64_t ms) { return utcText(ms, "%Y-%m-%d"); }

std::string formatTime(std::int64_t ms) { return utcText(ms, "%Y-%m-%d %H:%M:%S UTC"); }

// An empty error means a first visit and leaves out the message. This is the one page here that
// passes false as page's last argument.
std::string loginPage(const std::string& error) {
    std::string body;
    if (!error.empty()) body += "<p class=\"error\">" + escape(error) + "</p>";
    body +=
        "<form method=\"post\" action=\"/dashboard/login\"><label>Admin token "
        "<input type=\"password\" name=\"token\" autocomplete=\"current-password\" required></label>"
        "<button type=\"submit\" id=\"login\">Log in</button></form>";
    return page("Log in", body, false);
}

// Reads each section from the store in turn and appends it to one body. Some results are used
// again further down, so the order matters: the days feed both the charts and the revenue base,
// the players in the overview are the base of payer conversion, and the funnel's steps give the
// A/B chart its labels.
std::string overviewPage(const PageContext& c, const DashboardStore& store,
                         const std::optional<GameSettingsVersion>& settings) {
    const TimeRange range = c.range;
    const Overview o = store.overview(c.gameId, range);
    const std::string game = std::to_string(c.gameId);
    // The shared start of the export and paging links, so that they cover the same game and days
    // as the page.
    const std::string query = "?gameId=" + game + "&from=" + c.fromText + "&to=" + c.toText;
    std::string body = gamePicker(c, "/dashboard");
    // The hidden field keeps the weekly retention view when only the dates are changed; without it
    // the form would fall back to install days.
    body += "<form method=\"get\" action=\"/dashboard\"><input type=\"hidden\" name=\"gameId\" value=\"" +
            game + "\"><label>From <input type=\"date\" name=\"from\" value=\"" + escape(c.fromText) +
            "\"></label><label>To <input type=\"date\" name=\"to\" value=\"" + escape(c.toText) +
            "\"></label>" + (c.retentionByWeek ? "<input type=\"hidden\" name=\"by\" value=\"week\">" : "") +
            "<button type=\"submit\">Show</button></form>";
    body += "<p id=\"range\">Every figure on this page covers " + escape(c.fromText) + " to " +
            escape(c.toText) + " (UTC days).</p>";
    if (const FoldProgress fold = store.foldProgress(c.gameId); !fold.complete()) {
        // Never "100 %" while rows are left out.
        const std::int64_t percent =
            std::min<std::int64_t>(99, fold.counted * 100 / std::max<std::int64_t>(fold.stored, 1));
        body += "<p id=\"catching-up\">Catching up with the stored reports: the figures below take " +
                std::to_string(percent) + " % of them; the rest is being folded in the background.</p>";
    }
    body += "<div class=\"cards\">" + card("players", std::to_string(o.players), "players") +
            card("new players", std::to_string(o.newPlayers), "new-players") +
            card("launches", std::to_string(o.launches), "launches") +
            card("sessions", std::to_string(o.sessions), "sessions") +
            card("play time", duration(o.playSeconds), "play-time") + "</div>";

    const auto days = store.activePlayers(c.gameId, range);
    std::vector<Bar> active, fresh;
    for (const ActiveDay& d : days) {
        // Drops the year and its dash to keep the axis labels short: "2024-03-09" becomes "03-09".
        // substr throws if the text has fewer than 5 characters, so the store has to deliver full
        // day texts.
        active.push_back({d.day.substr(5), static_cast<double>(d.active)});
        fresh.push_back({d.day.substr(5), static_cast<double>(d.newPlayers)});
    }
    body += "<h2>Active players</h2><div id=\"active-chart\">" + barChart("Daily active players", active) +
            "</div>";
    body +=
        "<table id=\"active\"><thead><tr><th>Day</th><th>Daily active</th><th>Monthly active</th>"
        "<th>Daily / monthly</th><th>New players</th></tr></thead><tbody>";
    // A day counts as data if it has monthly active or new players, so a day nobody played still
    // gets its row while the monthly figure is above 0. If no day qualifies, a single "no data"
    // row replaces a list of zeros.
    bool anyActive = false;
    for (const ActiveDay& d : days) anyActive = anyActive || d.monthlyActive > 0 || d.newPlayers > 0;
    if (!anyActive) body += noData(5);
    for (const ActiveDay& d : days) {
        if (!anyActive) break;
        body += "<tr>" + textCell(d.day) + cell(d.active) + cell(d.monthlyActive) +
                cell(percent(d.active, d.monthlyActive)) + cell(d.newPlayers) + "</tr>";
    }
    body += "</tbody></table><p><a href=\"/dashboard/api/active.csv" + query +
            "\">CSV</a> · <a href=\"/dashboard/api/active" + query + "\">JSON</a></p>";
    body += "<h2>New players per day</h2>" + barChart("New players per day", fresh);

    // The version and platform come from the request, but the range is always the page's own and
    // the group is cleared, so this funnel covers players of every test group. The groups get
    // their own funnels below.
    FunnelFilter levels = c.funnel;
    levels.range = range;
    levels.group.reset();
    // Extends the common query with the filters that are set, so the paging links and exports of
    // the funnel show the same selection. The version is typed by the user and is URL-encoded, or
    // an & in it would start a new parameter.
    std::string funnelQuery = query;
    if (!levels.clientVersion.empty()) funnelQuery += "&clientVersion=" + urlEncode(levels.clientVersion);
    if (levels.platform) funnelQuery += "&platform=" + std::to_string(*levels.platform);
    const auto allSteps = store.funnelIn(c.gameId, levels, c.nowMs);
    // All steps are read and then cut to one page. That slice feeds the chart and the table, and
    // later decides which steps the A/B chart and group tables show.
    const StepsPage stepsOnPage = stepsPage(allSteps.size(), c.stepsPage);
    const auto steps = onPage(allSteps, stepsOnPage);
    body +=
        "<h2>Level funnel</h2>"
        "<form method=\"get\" action=\"/dashboard\" id=\"funnel-filter\"><input type=\"hidden\" "
        "name=\"gameId\" "
        "value=\"" +
        game + "\"><input type=\"hidden\" name=\"from\" value=\"" + escape(c.fromText) +
        "\"><input type=\"hidden\" name=\"to\" value=\"" + escape(c.toText) +
        "\"><label>Client version <input type=\"text\" name=\"clientVersion\" value=\"" +
        escape(levels.clientVersion) +
        "\"></label><label>Platform <input type=\"number\" min=\"0\" name=\"platform\" value=\"" +
        (levels.platform ? std::to_string(*levels.platform) : std::string()) +
        "\"></label><button type=\"submit\">Filter</button></form>" + funnelChart(steps) +
        funnelTable(steps, "funnel") + stepsPageLinks("/dashboard" + funnelQuery, stepsOnPage) +
        "<p><a href=\"/dashboard/api/funnel.csv" + escape(funnelQuery) +
        "\">CSV</a> · <a href=\"/dashboard/api/funnel" + escape(funnelQuery) + "\">JSON</a></p>";

    std::vector<Bar> lengths;
    for (const Bucket& b : store.sessionLengths(c.gameId, range)) {
        lengths.push_back({b.label, static_cast<double>(b.count)});
    }
    body += "<h2>Sessions</h2><div class=\"side-by-side\">" + barChart("Session length", lengths) +
            sessionsTable(store.sessionStats(c.gameId, range)) +
            "</div><p><a href=\"/dashboard/api/sessions" + query + "\">JSON</a></p>";
    // Added to the retention exports so that they use the same cohorts as the table on screen; for
    // install days nothing is added.
    const std::string by = c.retentionByWeek ? "&by=week" : "";
    body += "<h2>Retention</h2><p id=\"retention-by\">Cohorts by " +
            std::string(c.retentionByWeek ? "<a href=\"/dashboard" + query +
                                                "&by=day\">install day</a> · <b>install week</b>"
                                          : "<b>install day</b> · <a href=\"/dashboard" + query +
                                                "&by=week\" id=\"retention-by-week\">install week</a>") +
            "</p>";
    if (c.retentionByWeek) {
        body +=
            "<p class=\"note\">Weeks are ISO weeks, Monday to Sunday, UTC; only their days in the range "
            "count. A week's day-N share is the players back on day N of the days of that week whose day N "
            "has come, over those days' installs; \"not yet\" while no day of the week has come that "
            "far.</p>" +
            retentionWeeksTable(store.retentionByWeek(c.gameId, range), c.nowMs / kDayMs);
    } else {
        body += retentionTable(store.retention(c.gameId, range), c.nowMs / kDayMs);
    }
    body += "<p><a href=\"/dashboard/api/retention.csv" + query + by +
            "\">CSV</a> · <a href=\"/dashboard/api/retention" + query + by + "\">JSON</a></p>";

    body +=
        "<h2>Quality and performance</h2><table id=\"performance\"><thead><tr><th>Device model</th>"
        "<th>Quality</th><th>Reports</th><th>Mean first fps</th><th>Mean final fps</th></tr></thead><tbody>";
    for (const PerformanceRow& p : store.performance(c.gameId)) {
        char fps[64];
        std::snprintf(fps, sizeof fps, "<td>%.1f</td><td>%.1f</td>", p.meanInitialFps, p.meanFinalFps);
        body += "<tr>" + textCell(p.deviceModel) + cell(p.qualitySetting) + cell(p.reports) + fps + "</tr>";
    }
    body += "</tbody></table>";

    body += "<h2>A/B test</h2>";
    // The section needs a settings version with both a test id and a group count; if any of these
    // is missing, the page says that no test is running.
    if (settings && settings->abTestId && settings->abTestGroups) {
        const std::int32_t test = *settings->abTestId;
        const std::int32_t groups = *settings->abTestGroups;
        const auto sizes = store.abGroupSizes(c.gameId, test, groups);
        body += "<p>Test " + std::to_string(test) + ", " + std::to_string(groups) + " groups:";
        // Groups are numbered from 1 while the vector starts at 0, hence the g + 1 here and the g
        // - 1 where perGroup is read.
        for (std::size_t g = 0; g < sizes.size(); ++g) {
            body += " group " + std::to_string(g + 1) + " has " + std::to_string(sizes[g]) + " players;";
        }
        body += "</p>";
        std::vector<std::string> labels;
        std::vector<Series> series;
        std::vector<std::vector<FunnelStep>> perGroup;
        // Each group's funnel is read once and kept at index g - 1, since both the grouped chart
        // and the tables per group use it.
        for (std::int32_t g = 1; g <= groups; ++g) {
            perGroup.push_back(store.funnelIn(
                c.gameId, FunnelFilter{range, AbGroupFilter{test, groups, g}, "", std::nullopt}, c.nowMs));
        }
        for (const FunnelStep& s : steps) labels.push_back(s.stepName);
        for (std::int32_t g = 1; g <= groups; ++g) {
            Series one{"group " + std::to_string(g), {}};
            // Every series needs exactly one value per label, in label order, or its bars would
            // stand under the wrong steps. A step the group has not reached therefore gives 0: for
            // labels a, b, c and a group with 40 at a and 10 at c, the values are 40, 0, 10.
            for (const std::string& label : labels) {
                double players = 0;
                for (const FunnelStep& s : perGroup[static_cast<std::size_t>(g - 1)]) {
                    if (s.stepName == label) players = static_cast<double>(s.players);
                }
                one.values.push_back(players);
            }
            series.push_back(std::move(one));
        }
        body += groupedBarChart("Players per step by group", labels, series);
        // The comparison runs over all steps before each group's list is cut to the current page,
        // so paging changes what is shown and not the figures themselves.
        std::vector<AbGroup> compared = compareGroups(store.abTest(c.gameId, test, groups, range));
        for (AbGroup& g : compared) g.steps = onPage(g.steps, stepsPage(g.steps.size(), c.stepsPage));
        body += abTestTable(compared);
        body += "<p><a href=\"/dashboard/api/abtest.csv" + query +
                "\">CSV</a> · <a href=\"/dashboard/api/abtest" + query + "\">JSON</a></p>";
        for (std::int32_t g = 1; g <= groups; ++g) {
            // The steps of this page of the funnel, as far as the group reached them.
            std::vector<FunnelStep> shown;
            for (const FunnelStep& s : perGroup[static_cast<std::size_t>(g - 1)]) {
                if (std::find(labels.begin(), labels.end(), s.stepName) != labels.end()) shown.push_back(s);
            }
            body += "<h3>Group " + std::to_string(g) + "</h3>" +
                    funnelTable(shown, "funnel-group-" + std::to_string(g));
        }
    } else {
        body += "<p>No A/B test is running. Start one on the <a href=\"/dashboard/settings?gameId=" +
                std::to_string(c.gameId) + "\">settings</a> page.</p>";
    }

    // Reuses the player count and the days read at the top, so these rates rest on the same
    // numbers as the cards and the activity table.
    body += "<h2>Revenue</h2>" +
            revenueTable(store.revenue(c.gameId, range), o.players, activePlayerDays(days)) +
            "<p><a href=\"/dashboard/api/revenue.csv" + query +
            "\">CSV</a> · <a href=\"/dashboard/api/revenue" + query + "\">JSON</a></p>";
    body +=
        "<h3>Latest payments</h3><table "
        "id=\"payments\"><thead><tr><th>Time</th><th>Player</th><th>Receipt</th>"
        "<th>Price</th><th>Currency</th><th>Subscription</th></tr></thead><tbody>";
    for (const PaymentRow& p : store.payments(c.gameId, 50)) {
        body += "<tr>" + textCell(formatTime(p.receivedAt)) + cell(p.playerId) + textCell(p.receipt) +
                cell(p.price) + textCell(p.currency) + textCell(p.subscription ? "yes" : "no") + "</tr>";
    }
    body += "</tbody></table>";
    return page("Overview", body);
}

// The page number counts from 1; anything lower would give a negative offset, so the caller has to
// make sure of it.
std::string playersPage(const PageContext& c, const DashboardStore& store, const std::string& text,
                        std::int64_t pageNumber) {
    const std::string game = std::to_string(c.gameId);
    std::string body = gamePicker(c, "/dashboard/players");
    body +=
        "<form method=\"get\" action=\"/dashboard/players\" id=\"player-search\"><input type=\"hidden\" "
        "name=\"gameId\" value=\"" +
        game + "\"><label>Player id or device text <input type=\"search\" name=\"q\" value=\"" +
        escape(text) + "\"></label><button type=\"submit\">Search</button></form>";
    // Asks for one row more than a page holds: if it arrives, there is a next page, and no
    // separate count is needed. With 50 to a page, page 3 would start at offset 100 and ask for 51
    // rows.
    const auto found =
        store.findPlayers(c.gameId, text, (pageNumber - 1) * kPlayersPerPage, kPlayersPerPage + 1);
    body +=
        "<table id=\"players-table\"><thead><tr><th>Player</th><th>Device model</th><th>OS</th>"
        "<th>Client</th><th>First seen</th><th>Last seen</th><th>Launches</th><th>Last step</th>"
        "<th>Completions</th></tr></thead><tbody>";
    if (found.empty()) body += noData(9);
    // The second bound keeps the extra row out of the table; it belongs to the next page and is
    // only evidence that there is one.
    for (std::size_t i = 0; i < found.size() && i < static_cast<std::size_t>(kPlayersPerPage); ++i) {
        const PlayerSummary& p = found[i];
        body += "<tr><td><a href=\"/dashboard/player?gameId=" + game + "&amp;id=" + std::to_string(p.id) +
                "\">" + std::to_string(p.id) + "</a></td>" + textCell(p.deviceModel) + textCell(p.deviceOs) +
                textCell(p.clientVersion) + textCell(formatTime(p.firstSeen)) +
                textCell(formatTime(p.lastSeen)) + cell(p.launches) + textCell(p.lastStep) +
                cell(p.completions) + "</tr>";
    }
    body += "</tbody></table><p id=\"paging\">Page " + std::to_string(pageNumber);
    // The search text is encoded twice for two readers: first for the URL, then for the HTML
    // attribute. The ampersands between parameters are written as entities for the same reason, so
    // the base must be inserted as it is.
    const std::string base =
        "/dashboard/players?gameId=" + game + "&amp;q=" + escape(urlEncode(text)) + "&amp;page=";
    if (pageNumber > 1)
        body += " · <a id=\"previous\" href=\"" + base + std::to_string(pageNumber - 1) + "\">previous</a>";
    if (found.size() > static_cast<std::size_t>(kPlayersPerPage)) {
        body += " · <a id=\"next\" href=\"" + base + std::to_string(pageNumber + 1) + "\">next</a>";
    }
    body += "</p>";
    return page("Players", body);
}

// The caller has already looked up the player and the events; only paging and display happen here.
// The events use the same page number field of the context as the funnel's steps do.
std::string playerPage(const PageContext& c, const PlayerSummary& player,
                       const std::vector<PlayerEvent>& events) {
    std::string body = gamePicker(c, "/dashboard/players");
    body += "<h2>Player " + std::to_string(player.id) + "</h2><p>" + escape(player.deviceModel) + " · " +
            escape(player.deviceOs) + " · client " + escape(player.clientVersion) + " · first seen " +
            escape(formatTime(player.firstSeen)) + " · last seen " + escape(formatTime(player.lastSeen)) +
            "</p>";
    body +=
        "<table id=\"player-events\"><thead><tr><th>Time</th><th>What</th><th>Name</th><th>Figures</th></tr>"
        "</thead><tbody>";
    if (events.empty()) body += noData(4);
    const StepsPage eventsOnPage = stepsPage(events.size(), c.stepsPage);
    for (const PlayerEvent& e : onPage(events, eventsOnPage)) {
        std::string figures;
        // The meaning of amount and detail depends on the kind. For a step, amount 1 means
        // completed and detail holds the seconds, so 1 and "42" give "completed in 42 s"; any
        // other amount gives "not completed, 42 s". For a session the amount is the seconds, and
        // other kinds show their detail unchanged.
        if (e.kind == "step") {
            figures = (e.amount == 1 ? "completed in " : "not completed, ") + e.detail + " s";
        } else if (e.kind == "session") {
            figures = std::to_string(e.amount) + " s";
        } else {
            figures = e.detail;
        }
        body += "<tr>" + textCell(formatTime(e.at)) + textCell(e.kind) + textCell(e.name) +
                textCell(figures) + "</tr>";
    }
    body += "</tbody></table>" + stepsPageLinks("/dashboard/player?gameId=" + std::to_string(c.gameId) +
                                                    "&id=" + std::to_string(player.id),
                                                eventsOnPage);
    return page("Player " + std::to_string(player.id), body);
}

// Offers two ways to change the settings, by field and as JSON, and below them the history with a
// way back to older versions. A non-empty message reports the outcome of an earlier action, styled
// by isError.
std::string settingsPage(const PageContext& c, const GameSettingsVersion& current,
                         const std::vector<SettingsRecord>& history,
                         const std::optional<GameSettingsVersion>& fromConfig, const std::string& message,
                         bool isError, const std::string& draft) {
    const std::string game = std::to_string(c.gameId);
    // All the forms that post from this page include these fields: the CSRF token and the game the
    // change is for. A new form needs them too. The string is finished markup and must not be
    // escaped again.
    const std::string hidden = "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(c.csrfToken) +
                               "\"><input type=\"hidden\" name=\"gameId\" value=\"" + game + "\">";
    std::string body = gamePicker(c, "/dashboard/settings");
    if (!message.empty()) {
        body += std::string("<p id=\"message\" class=\"") + (isError ? "error" : "ok") + "\">" +
                escape(message) + "</p>";
    }
    // One field per remote setting, typed by its value.
    body +=
        "<h2>Remote settings</h2><form method=\"post\" action=\"/dashboard/settings\" "
        "id=\"settings-fields\">" +
        hidden +
        "<input type=\"hidden\" name=\"form\" value=\"fields\"><table id=\"settings-table\"><thead><tr>"
        "<th>Key</th><th>Type</th><th>Value</th><th>Remove</th></tr></thead><tbody>";
    if (!current.settings.is_object() || current.settings.empty()) body += noData(4);
    for (const auto& [key, value] : current.settings.items()) {
        // The key ties together the three inputs of a row, named "value.", "type." and "remove."
        // followed by the key. It is escaped for the attribute only; the browser undoes that and
        // submits the key as it was.
        const std::string k = escape(key);
        // Form fields arrive as plain text, so the type is sent along in a hidden input; otherwise
        // the number 5 and the text "5" would look the same. Anything that is neither a boolean
        // nor a number counts as text.
        const char* type = value.is_boolean() ? "bool" : value.is_number() ? "number" : "text";
        std::string input;
        if (value.is_boolean()) {
            const bool on = value.get<bool>();
            input = "<select name=\"value." + k + "\"><option" + (on ? " selected" : "") +
                    ">true</option><option" + (on ? "" : " selected") + ">false</option></select>";
        } else if (value.is_number()) {
            input = "<input type=\"number\" step=\"any\" name=\"value." + k + "\" value=\"" +
                    escape(value.dump()) + "\">";
        } else {
            // A string is shown without its JSON quotes, so they do not become part of the value
            // on saving. Other kinds, such as arrays, objects or null, appear as their JSON text.
            input = "<input type=\"text\" name=\"value." + k + "\" value=\"" +
                    escape(value.is_string() ? value.get<std::string>() : value.dump()) + "\">";
        }
        body += "<tr>" + textCell(key) + "<td class=\"text\">" +
                std::string(value.is_boolean()  ? "true/false"
                            : value.is_number() ? "number"
                                                : "text") +
                "<input type=\"hidden\" name=\"type." + k + "\" value=\"" + type +
                "\"></td><td class=\"text\">" + input + "</td><td><input type=\"checkbox\" name=\"remove." +
                k + "\" value=\"1\"></td></tr>";
    }
    body +=
        "<tr><td class=\"text\"><input type=\"text\" name=\"newKey\" placeholder=\"new key\"></td><td "
        "class=\"text\"><select name=\"newType\"><option value=\"text\">text</option><option "
        "value=\"number\">number</option><option value=\"bool\">true/false</option></select></td><td "
        "class=\"text\"><input type=\"text\" name=\"newValue\"></td><td></td></tr></tbody></table>"
        "<label>Note <input type=\"text\" name=\"note\" maxlength=\"1000\" id=\"note\"></label>"
        "<button type=\"submit\" id=\"save-fields\">Save</button></form>";

    // Parsed again only to be indented by two spaces; ordered_json keeps the members in the order
    // toJson wrote them. parse throws on malformed text, so toJson must return valid JSON.
    const auto pretty = nlohmann::ordered_json::parse(current.toJson()).dump(2);
    body += "<h2>In force</h2><pre id=\"current\">" + escape(pretty) + "</pre>";
    // The text area starts from the values in force unless a draft is given, which then takes
    // their place so that the user can go on editing what they typed.
    body +=
        "<h2>Change as JSON</h2><p>A JSON object with any of \"settings\", \"gameSettings\", "
        "\"qualitySetting\" "
        "(1-10), \"abTestId\", \"abTestGroups\" and \"note\". Members left out keep their value; the next "
        "handshake answers with the result.</p>"
        "<form method=\"post\" action=\"/dashboard/settings\" id=\"settings-form\">" +
        hidden + "<textarea name=\"change\" id=\"change\" rows=\"12\">" +
        escape(draft.empty() ? pretty : draft) +
        "</textarea><br><button type=\"submit\" id=\"save\">Save</button></form>";
    body +=
        "<h2>History</h2><table "
        "id=\"history\"><thead><tr><th>Version</th><th>Changed</th><th>By</th><th>Note</th>"
        "<th>What changed</th><th></th></tr></thead><tbody>";
    // The history must come newest first: index 0 is treated as the version in force, and the
    // entry at i + 1 as the one that came before.
    for (std::size_t i = 0; i < history.size(); ++i) {
        const SettingsRecord& r = history[i];
        const auto version = GameSettingsVersion::fromJson(r.body);
        // Joined from up to three parts, with separators only between parts that exist. The newest
        // entry, restored from version 3 with the note "undo", reads "in force, restored version
        // 3: undo".
        std::string note = i == 0 ? "in force" : "";
        if (r.restoredFrom)
            note += (note.empty() ? "" : ", ") + std::string("restored version ") +
                    std::to_string(*r.restoredFrom);
        if (version && !version->note.empty()) note += (note.empty() ? "" : ": ") + version->note;
        // Against the version before it, the oldest against the config file's values.
        std::optional<GameSettingsVersion> before = fromConfig;
        // If the older entry cannot be read, before becomes empty and the row shows a dash, rather
        // than comparing with the config file's values and listing differences this version did
        // not make.
        if (i + 1 < history.size()) before = GameSettingsVersion::fromJson(history[i + 1].body);
        std::string changes;
        if (version && before) {
            // A null on the left means the member did not exist before, a null on the right that
            // it was taken out. Values are dumped as JSON, so a text keeps its quotes and can be
            // told from a number.
            for (const SettingsDifference& d : differences(*before, *version)) {
                changes += "<li>" + escape(d.path) + ": " +
                           escape(d.before.is_null() ? "(none)" : d.before.dump()) + " \u2192 " +
                           escape(d.after.is_null() ? "(removed)" : d.after.dump()) + "</li>";
            }
        }
        changes = changes.empty() ? "-" : "<ul class=\"diff\">" + changes + "</ul>";
        std::string restore;
        // The version in force gets no button, as restoring it would change nothing. The other
        // rows post their record id as the version to go back to.
        if (i != 0) {
            restore = "<form method=\"post\" action=\"/dashboard/settings/restore\" class=\"inline\">" +
                      hidden + "<input type=\"hidden\" name=\"version\" value=\"" + std::to_string(r.id) +
                      "\"><button type=\"submit\">Restore</button></form>";
        }
        // The || is evaluated before the conditional, so version is dereferenced only when it
        // holds a value; restored rows and unreadable bodies show a dash. The changes and the
        // restore form are already markup and go into plain cells, since textCell would escape and
        // shorten them.
        body += "<tr>" + cell(r.id) + textCell(formatTime(r.changedAt)) +
                textCell(r.restoredFrom || !version ? std::string("-") : version->changedBy) +
                textCell(note) + "<td class=\"text\">" + changes + "</td><td class=\"text\">" + restore +
                "</td></tr>";
    }
    if (history.empty())
        body +=
            "<tr><td class=\"text\" colspan=\"6\">No change yet: the config file's values are in "
            "force.</td></tr>";
    body += "</tbody></table>";
    return page("Settings", body);
}

// Without steps the result is "[]", not null, because the value starts as an array. Members keep
// the order written here, and step names appear in full, unlike in the table. dump throws on text
// that is not valid UTF-8, so the names must be valid by then.
std::string funnelJson(const std::vector<FunnelStep>& steps) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const FunnelStep& s : steps) {
        out.push_back({{"stepName", s.stepName},
                       {"players", s.players},
                       {"completions", s.completions},
                       {"replays", s.replays},
                       {"medianSeconds", s.medianSeconds},
                       {"p90Seconds", s.p90Seconds}});
    }
    return out.dump();
}

// The header and the row below have to list the columns in the same order. Only the step name can
// contain commas or quotes, so it alone goes through csvCell. Lines end in CRLF, as is usual for
// CSV, and without steps just the header remains.
std::string funnelCsv(const std::vector<FunnelStep>& steps) {
    std::string csv = "stepName,players,completions,replays,medianSeconds,p90Seconds\r\n";
    for (const FunnelStep& s : steps) {
        csv += csvCell(s.stepName) + "," + std::to_string(s.players) + "," + std::to_string(s.completions) +
               "," + std::to_string(s.replays) + "," + std::to_string(s.medianSeconds) + "," +
               std::to_string(s.p90Seconds) + "\r\n";
    }
    return csv;
}

}  // namespace tracker::dashboard
