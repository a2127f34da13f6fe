#include "tracker/dashboard/pages.hpp"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "tracker/dashboard/csv_cell.hpp"
#include "tracker/dashboard/html.hpp"
#include "tracker/dashboard/svg_chart.hpp"
#include "tracker/protocol/field_limits.hpp"
#include "tracker/store/utc_text.hpp"

namespace tracker::dashboard {

namespace {

std::string percent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string cell(const std::string& text) { return "<td>" + escape(text) + "</td>"; }
// A text a player sent is shown up to this many bytes and an ellipsis: a page of the latest
// players or receipts stays readable (and small) whatever they sent.
constexpr std::size_t kShownTextBytes = 120;

std::string textCell(const std::string& text) {
    const std::size_t shown = utf8PrefixLength(text, kShownTextBytes);
    return "<td class=\"text\">" + escape(std::string_view(text).substr(0, shown)) +
           (shown < text.size() ? "\xE2\x80\xA6" : "") + "</td>";
}
std::string cell(std::int64_t n) { return "<td>" + std::to_string(n) + "</td>"; }

std::string card(const std::string& label, const std::string& value, const std::string& id) {
    return "<div class=\"card\" id=\"" + id + "\"><b>" + escape(value) + "</b>" + escape(label) + "</div>";
}

std::string duration(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
    return text;
}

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

std::string funnelTable(const std::vector<FunnelStep>& steps, const std::string& id) {
    std::string html =
        "<table id=\"" + id +
        "\"><thead><tr><th>Step</th><th>Players</th><th>Completions</th><th>Replays</th>"
        "<th>Completion rate</th><th>Median s</th><th>90th pct s</th><th>Drop-off</th></tr></thead><tbody>";
    std::int64_t previous = -1;
    for (const FunnelStep& s : steps) {
        html += "<tr>" + textCell(s.stepName) + cell(s.players) + cell(s.completions) + cell(s.replays) +
                cell(percent(s.completions, s.completions + s.replays)) + cell(s.medianSeconds) +
                cell(s.p90Seconds) +
                cell(previous < 0 ? std::string("-") : percent(previous - s.players, previous)) + "</tr>";
        previous = s.players;
    }
    return html + "</tbody></table>";
}

std::string funnelChart(const std::vector<FunnelStep>& steps) {
    std::vector<Bar> bars;
    for (const FunnelStep& s : steps) bars.push_back({s.stepName, static_cast<double>(s.players)});
    return "<div id=\"funnel-chart\">" + barChart("Players per step", bars) + "</div>";
}

}  // namespace

std::optional<std::int64_t> parseDay(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
        return std::nullopt;
    }
    if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    const std::time_t seconds = timegm(&t);
    return static_cast<std::int64_t>(seconds) * 1000;
}

std::string formatDay(std::int64_t ms) { return utcText(ms, "%Y-%m-%d"); }

std::string formatTime(std::int64_t ms) { return utcText(ms, "%Y-%m-%d %H:%M:%S UTC"); }

std::string loginPage(const std::string& error) {
    std::string body;
    if (!error.empty()) body += "<p class=\"error\">" + escape(error) + "</p>";
    body +=
        "<form method=\"post\" action=\"/dashboard/login\"><label>Admin token "
        "<input type=\"password\" name=\"token\" autocomplete=\"current-password\" required></label>"
        "<button type=\"submit\" id=\"login\">Log in</button></form>";
    return page("Log in", body, false);
}

std::string overviewPage(const PageContext& c, const DashboardStore& store, TimeRange range,
                         const std::string& fromText, const std::string& toText,
                         const std::optional<GameSettingsVersion>& settings) {
    const Overview o = store.overview(c.gameId, range);
    std::string body = gamePicker(c, "/dashboard");
    body += "<form method=\"get\" action=\"/dashboard\"><input type=\"hidden\" name=\"gameId\" value=\"" +
            std::to_string(c.gameId) + "\"><label>From <input type=\"date\" name=\"from\" value=\"" +
            escape(fromText) + "\"></label><label>To <input type=\"date\" name=\"to\" value=\"" +
            escape(toText) + "\"></label><button type=\"submit\">Show</button></form>";
    body += "<div class=\"cards\">" + card("players", std::to_string(o.players), "players") +
            card("new players", std::to_string(o.newPlayers), "new-players") +
            card("launches", std::to_string(o.launches), "launches") +
            card("sessions", std::to_string(o.sessions), "sessions") +
            card("play time", duration(o.playSeconds), "play-time") + "</div>";
    std::vector<Bar> perDay;
    for (const DayCount& d : o.newPlayersPerDay)
        perDay.push_back({d.day.substr(5), static_cast<double>(d.count)});
    body += "<h2>New players per day</h2>" + barChart("New players per day", perDay);

    const auto steps = store.funnel(c.gameId);
    body += "<h2>Level funnel</h2>" + funnelChart(steps) + funnelTable(steps, "funnel") +
            "<p><a href=\"/dashboard/api/funnel.csv?gameId=" + std::to_string(c.gameId) +
            "\">CSV</a> · <a href=\"/dashboard/api/funnel?gameId=" + std::to_string(c.gameId) +
            "\">JSON</a></p>";

    std::vector<Bar> lengths;
    for (const Bucket& b : store.sessionLengths(c.gameId, range)) {
        lengths.push_back({b.label, static_cast<double>(b.count)});
    }
    body += "<h2>Sessions and retention</h2>" + barChart("Session length", lengths);
    body +=
        "<table id=\"retention\"><thead><tr><th>Install day</th><th>Installs</th><th>Day 1</th>"
        "<th>Day 7</th></tr></thead><tbody>";
    for (const RetentionRow& r : store.retention(c.gameId, range)) {
        body += "<tr>" + textCell(r.installDay) + cell(r.installs) + cell(percent(r.day1, r.installs)) +
                cell(percent(r.day7, r.installs)) + "</tr>";
    }
    body += "</tbody></table>";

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
    if (settings && settings->abTestId && settings->abTestGroups) {
        const std::int32_t test = *settings->abTestId;
        const std::int32_t groups = *settings->abTestGroups;
        const auto sizes = store.abGroupSizes(c.gameId, test, groups);
        body += "<p>Test " + std::to_string(test) + ", " + std::to_string(groups) + " groups:";
        for (std::size_t g = 0; g < sizes.size(); ++g) {
            body += " group " + std::to_string(g + 1) + " has " + std::to_string(sizes[g]) + " players;";
        }
        body += "</p>";
        std::vector<std::string> labels;
        std::vector<Series> series;
        std::vector<std::vector<FunnelStep>> perGroup;
        for (std::int32_t g = 1; g <= groups; ++g) {
            perGroup.push_back(store.funnel(c.gameId, AbGroupFilter{test, groups, g}));
        }
        for (const FunnelStep& s : steps) labels.push_back(s.stepName);
        for (std::int32_t g = 1; g <= groups; ++g) {
            Series one{"group " + std::to_string(g), {}};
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
        for (std::int32_t g = 1; g <= groups; ++g) {
            body +=
                "<h3>Group " + std::to_string(g) + "</h3>" +
                funnelTable(perGroup[static_cast<std::size_t>(g - 1)], "funnel-group-" + std::to_string(g));
        }
    } else {
        body += "<p>No A/B test is running. Start one on the <a href=\"/dashboard/settings?gameId=" +
                std::to_string(c.gameId) + "\">settings</a> page.</p>";
    }

    body +=
        "<h2>Payments</h2><table id=\"payment-totals\"><thead><tr><th>Currency</th><th>Total</th>"
        "<th>Payments</th></tr></thead><tbody>";
    for (const PaymentTotal& t : store.paymentTotals(c.gameId)) {
        body += "<tr>" + textCell(t.currency.empty() ? "(none)" : t.currency) + cell(t.total) +
                cell(t.payments) + "</tr>";
    }
    body +=
        "</tbody></table><table id=\"payments\"><thead><tr><th>Time</th><th>Player</th><th>Receipt</th>"
        "<th>Price</th><th>Currency</th><th>Subscription</th></tr></thead><tbody>";
    for (const PaymentRow& p : store.payments(c.gameId, 50)) {
        body += "<tr>" + textCell(formatTime(p.receivedAt)) + cell(p.playerId) + textCell(p.receipt) +
                cell(p.price) + textCell(p.currency) + textCell(p.subscription ? "yes" : "no") + "</tr>";
    }
    body += "</tbody></table>";
    return page("Overview", body);
}

std::string playersPage(const PageContext& c, const DashboardStore& store) {
    std::string body = gamePicker(c, "/dashboard/players");
    body +=
        "<table id=\"players-table\"><thead><tr><th>Player</th><th>Device model</th><th>OS</th>"
        "<th>Client</th><th>First seen</th><th>Last seen</th><th>Launches</th><th>Last step</th>"
        "<th>Completions</th></tr></thead><tbody>";
    for (const PlayerSummary& p : store.latestPlayers(c.gameId, 200)) {
        body += "<tr>" + cell(p.id) + textCell(p.deviceModel) + textCell(p.deviceOs) +
                textCell(p.clientVersion) + textCell(formatTime(p.firstSeen)) +
                textCell(formatTime(p.lastSeen)) + cell(p.launches) + textCell(p.lastStep) +
                cell(p.completions) + "</tr>";
    }
    body += "</tbody></table>";
    return page("Players", body);
}

std::string settingsPage(const PageContext& c, const GameSettingsVersion& current,
                         const std::vector<SettingsRecord>& history, const std::string& message, bool isError,
                         const std::string& draft) {
    std::string body = gamePicker(c, "/dashboard/settings");
    if (!message.empty()) {
        body += std::string("<p id=\"message\" class=\"") + (isError ? "error" : "ok") + "\">" +
                escape(message) + "</p>";
    }
    const auto pretty = nlohmann::ordered_json::parse(current.toJson()).dump(2);
    body += "<h2>In force</h2><pre id=\"current\">" + escape(pretty) + "</pre>";
    body +=
        "<h2>Change</h2><p>A JSON object with any of \"settings\", \"gameSettings\", \"qualitySetting\" "
        "(1-10), \"abTestId\" and \"abTestGroups\". Members left out keep their value; the next "
        "handshake answers with the result.</p>"
        "<form method=\"post\" action=\"/dashboard/settings\" id=\"settings-form\">"
        "<input type=\"hidden\" name=\"csrf\" value=\"" +
        escape(c.csrfToken) + "\"><input type=\"hidden\" name=\"gameId\" value=\"" +
        std::to_string(c.gameId) + "\"><textarea name=\"change\" id=\"change\" rows=\"12\">" +
        escape(draft.empty() ? pretty : draft) +
        "</textarea><br><button type=\"submit\" id=\"save\">Save</button></form>";
    body +=
        "<h2>History</h2><table id=\"history\"><thead><tr><th>Version</th><th>Changed</th><th>Note</th>"
        "<th></th></tr></thead><tbody>";
    for (std::size_t i = 0; i < history.size(); ++i) {
        const SettingsRecord& r = history[i];
        std::string note = i == 0 ? "in force" : "";
        if (r.restoredFrom)
            note +=
                (note.empty() ? "" : ", ") + std::string("restored from ") + std::to_string(*r.restoredFrom);
        std::string restore;
        if (i != 0) {
            restore =
                "<form method=\"post\" action=\"/dashboard/settings/restore\" class=\"inline\">"
                "<input type=\"hidden\" name=\"csrf\" value=\"" +
                escape(c.csrfToken) + "\"><input type=\"hidden\" name=\"gameId\" value=\"" +
                std::to_string(c.gameId) + "\"><input type=\"hidden\" name=\"version\" value=\"" +
                std::to_string(r.id) + "\"><button type=\"submit\">Restore</button></form>";
        }
        body += "<tr>" + cell(r.id) + textCell(formatTime(r.changedAt)) + textCell(note) +
                "<td class=\"text\">" + restore + "</td></tr>";
    }
    if (history.empty())
        body +=
            "<tr><td class=\"text\" colspan=\"4\">No change yet: the config file's values are in "
            "force.</td></tr>";
    body += "</tbody></table>";
    return page("Settings", body);
}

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

std::string funnelCsv(const std::vector<FunnelStep>& steps) {
    std::string csv = "stepName,players,completions,replays,medianSeconds,p90Seconds\r\n";
    for (const FunnelStep& s : steps) {
        csv += csvCell(s.stepName) + "," + std::to_string(s.players) + "," + std::to_string(s.completions) +
               "," + std::to_string(s.replays) + "," + std::to_string(s.medianSeconds) + "," +
               std::to_string(s.p90Seconds) + "\r\n";
    }
    return csv;
}

std::string overviewJson(const Overview& o) {
    nlohmann::ordered_json perDay = nlohmann::ordered_json::array();
    for (const DayCount& d : o.newPlayersPerDay) perDay.push_back({{"day", d.day}, {"players", d.count}});
    return nlohmann::ordered_json{{"players", o.players},         {"newPlayers", o.newPlayers},
                                  {"launches", o.launches},       {"sessions", o.sessions},
                                  {"playSeconds", o.playSeconds}, {"newPlayersPerDay", perDay}}
        .dump();
}

}  // namespace tracker::dashboard
