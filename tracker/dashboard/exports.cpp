/*
 * Turns figures already computed by the dashboard store into JSON or CSV text; nothing here
 * queries, sorts or filters, so rows come out in the order they are given. The JSON writers build
 * ordered_json values, which keep members in insertion order, and dump them at the end. The CSV
 * writers append to one string, so their header and cell loops must stay in the same column order.
 * Shares go through ratio(), perUnit() or a row's own rate(), and a share without a value becomes
 * null in JSON and an empty cell in CSV. No state is kept between calls.
 */
#include "tracker/dashboard/exports.hpp"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace tracker::dashboard {

// A negative whole counts as no whole, like zero. Both sides are cast before dividing, since
// integer division would turn 3 / 4 into 0. The result is not capped at 1: 9 sessions over 4
// player days give 2.25.
std::optional<double> ratio(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return std::nullopt;
    return static_cast<double>(part) / static_cast<double>(whole);
}

// The total stays a decimal text until here and the result is text again, so "10.00" over 3 gives
// "3.3333". A total that does not start with a number reads as 0 and gives "0.0000", which differs
// from the "" for no count.
std::string perUnit(const std::string& total, std::int64_t count) {
    if (count <= 0) return "";
    char text[48];
    // The L in the format must match the long double argument; a plain %f here would be undefined
    // behaviour.
    std::snprintf(text, sizeof text, "%.4Lf",
                  std::strtold(total.c_str(), nullptr) / static_cast<long double>(count));
    return text;
}

std::string playersJson(const std::vector<PlayerSummary>& players) {
    // Starting from array() makes an empty list come out as []; a default-made value would dump as
    // null. The other list writers do the same.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const PlayerSummary& p : players) {
        // Each inner pair starts with a text, so the library reads the braces as an object with
        // those keys, not as an array of arrays.
        out.push_back({{"id", p.id},
                       {"deviceModel", p.deviceModel},
                       {"deviceOs", p.deviceOs},
                       {"clientVersion", p.clientVersion},
                       {"firstSeen", p.firstSeen},
                       {"lastSeen", p.lastSeen},
                       {"launches", p.launches},
                       {"lastStep", p.lastStep},
                       {"completions", p.completions}});
    }
    return out.dump();
}

std::string playerEventsJson(const std::vector<PlayerEvent>& events) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const PlayerEvent& e : events) {
        out.push_back(
            {{"at", e.at}, {"kind", e.kind}, {"name", e.name}, {"amount", e.amount}, {"detail", e.detail}});
    }
    return out.dump();
}

// `from` and `to` are copied into the answer as given. They label the figures and select nothing
// here, so they must be the range the figures were read for.
std::string overviewJson(const Overview& o, const std::string& from, const std::string& to) {
    nlohmann::ordered_json perDay = nlohmann::ordered_json::array();
    for (const DayCount& d : o.newPlayersPerDay) perDay.push_back({{"day", d.day}, {"players", d.count}});
    return nlohmann::ordered_json{{"from", from},
                                  {"to", to},
                                  {"players", o.players},
                                  {"newPlayers", o.newPlayers},
                                  {"launches", o.launches},
                                  {"sessions", o.sessions},
                                  {"playSeconds", o.playSeconds},
                                  {"newPlayersPerDay", perDay}}
        .dump();
}

std::string retentionJson(const std::vector<RetentionRow>& rows, std::int64_t today) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const RetentionRow& r : rows) {
        nlohmann::ordered_json row{{"installDay", r.installDay}, {"installs", r.installs}};
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            const auto rate = r.rate(i, today);
            // The test is on the optional, not on the number: a measured share of 0 is written as
            // a number, and only a missing one becomes null. The key is made from the day number,
            // so an entry of 7 in kRetentionDays gives "day7".
            row["day" + std::to_string(kRetentionDays[i])] =
                rate ? nlohmann::ordered_json(*rate) : nlohmann::ordered_json(nullptr);
        }
        out.push_back(std::move(row));
    }
    return out.dump();
}

// Same rows as retentionJson(), but shares are rounded to four places: one third is 0.3333 here
// and keeps the full double in the JSON.
std::string retentionCsv(const std::vector<RetentionRow>& rows, std::int64_t today) {
    std::string csv = "installDay,installs";
    // Header names come from the same array, in the same order, as the cells below, so a day added
    // to kRetentionDays gets both its heading and its column.
    for (const int n : kRetentionDays) csv += ",day" + std::to_string(n);
    csv += "\r\n";
    for (const RetentionRow& r : rows) {
        csv += r.installDay + "," + std::to_string(r.installs);
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            const auto rate = r.rate(i, today);
            char text[32] = "";  // empty: the day has not come
            if (rate) std::snprintf(text, sizeof text, "%.4f", *rate);
            // The comma is added even when `text` is empty, so later cells stay under their own
            // headings.
            csv += std::string(",") + text;
        }
        csv += "\r\n";
    }
    return csv;
}

std::string retentionWeeksJson(const std::vector<RetentionWeek>& weeks, std::int64_t today) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const RetentionWeek& w : weeks) {
        nlohmann::ordered_json row{{"installWeek", w.installWeek},
                                   {"weekStart", w.weekStart},
                                   {"from", w.firstDay},
                                   {"to", w.lastDay},
                                   {"installs", w.installs()}};
        // Holds the base of each share under the same "dayN" keys as the shares themselves, so a
        // reader can pair them by name. It is nested so that the two sets of keys do not collide
        // in `row`.
        nlohmann::ordered_json measured = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            const std::string name = "day" + std::to_string(kRetentionDays[i]);
            const auto rate = w.rate(i, today);
            // The share goes straight into the row, null when no day of the week has come that
            // far; the base beside it is written either way.
            row[name] = rate ? nlohmann::ordered_json(*rate) : nlohmann::ordered_json(nullptr);
            measured[name] = w.measuredInstalls(i, today);
        }
        row["measuredInstalls"] = std::move(measured);
        out.push_back(std::move(row));
    }
    return out.dump();
}

std::string retentionWeeksCsv(const std::vector<RetentionWeek>& weeks, std::int64_t today) {
    std::string csv = "installWeek,weekStart,from,to,installs";
    for (const int n : kRetentionDays) csv += ",day" + std::to_string(n);
    // All share columns come first, then all base columns, which is why the rows below run two
    // loops over the days instead of one. Merging those loops would mean interleaving these
    // headings too.
    for (const int n : kRetentionDays) csv += ",day" + std::to_string(n) + "Installs";
    csv += "\r\n";
    for (const RetentionWeek& w : weeks) {
        csv += w.installWeek + "," + w.weekStart + "," + w.firstDay + "," + w.lastDay + "," +
               std::to_string(w.installs());
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            const auto rate = w.rate(i, today);
            char text[32] = "";  // empty: no day of the week has come that far
            if (rate) std::snprintf(text, sizeof text, "%.4f", *rate);
            csv += std::string(",") + text;
        }
        for (std::size_t i = 0; i < kRetentionDayCount; ++i) {
            // A base is a plain count and is never left empty, even where the share of the same
            // day is.
            csv += "," + std::to_string(w.measuredInstalls(i, today));
        }
        csv += "\r\n";
    }
    return csv;
}

// The ratio is the day's active players over `monthlyActive`: 50 over 200 gives 0.25. With no
// monthly players it is null, so a day without data does not look like a measured 0.
std::string activeJson(const std::vector<ActiveDay>& days, const std::string& from, const std::string& to) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const ActiveDay& d : days) {
        out.push_back(
            {{"day", d.day},
             {"active", d.active},
             {"monthlyActive", d.monthlyActive},
             {"ratio", d.monthlyActive > 0 ? nlohmann::ordered_json(static_cast<double>(d.active) /
                                                                    static_cast<double>(d.monthlyActive))
                                           : nlohmann::ordered_json(nullptr)},
             {"newPlayers", d.newPlayers}});
    }
    return nlohmann::ordered_json{{"from", from}, {"to", to}, {"days", out}}.dump();
}

std::string sessionsJson(const SessionStats& stats, const std::vector<Bucket>& lengths,
                         const std::string& from, const std::string& to) {
    nlohmann::ordered_json buckets = nlohmann::ordered_json::array();
    for (const Bucket& b : lengths) buckets.push_back({{"label", b.label}, {"sessions", b.count}});
    // An average and not a share, so it often lies above 1; it has no value when there were no
    // player days.
    const auto perPlayerDay = ratio(stats.sessions, stats.playerDays);
    // A default-made ordered_json is null, so the empty else branch below writes null just as the
    // explicit nullptr does elsewhere.
    return nlohmann::ordered_json{
        {"from", from},
        {"to", to},
        {"sessions", stats.sessions},
        {"playerDays", stats.playerDays},
        {"sessionsPerPlayerPerDay",
         perPlayerDay ? nlohmann::ordered_json(*perPlayerDay) : nlohmann::ordered_json()},
        {"medianSeconds", stats.medianSeconds},
        {"p90Seconds", stats.p90Seconds},
        {"lengths", buckets}}
        .dump();
}

std::string revenueJson(const std::vector<PaymentTotal>& totals, std::int64_t players,
                        std::int64_t activePlayerDays, const std::string& from, const std::string& to) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const PaymentTotal& t : totals) {
        // Two different bases are in use: conversion divides payers by `players`, while revenue
        // divides by `activePlayerDays`. Both bases are the same for each currency, and either may
        // be zero without affecting the other figure.
        const auto conversion = ratio(t.payers, players);
        // "120.50" over 50 player days gives "2.4100". It goes out as a JSON string, as `total`
        // does, so a reader must parse both; the empty text for no days is turned into null below.
        const std::string arpdau = perUnit(t.total, activePlayerDays);
        rows.push_back(
            {{"currency", t.currency},
             {"total", t.total},
             {"payments", t.payments},
             {"payers", t.payers},
             {"payerConversion", conversion ? nlohmann::ordered_json(*conversion) : nlohmann::ordered_json()},
             {"revenuePerActivePlayerDay",
              arpdau.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(arpdau)}});
    }
    return nlohmann::ordered_json{{"from", from},
                                  {"to", to},
                                  {"players", players},
                                  {"activePlayerDays", activePlayerDays},
                                  {"currencies", rows}}
        .dump();
}

std::string revenueCsv(const std::vector<PaymentTotal>& totals, std::int64_t players,
                       std::int64_t activePlayerDays) {
    std::string csv = "currency,total,payments,payers,payerConversion,revenuePerActivePlayerDay\r\n";
    for (const PaymentTotal& t : totals) {
        char conversion[32] = "";
        // Stays empty when there are no players, which leaves an empty cell.
        if (const auto r = ratio(t.payers, players)) std::snprintf(conversion, sizeof conversion, "%.4f", *r);
        // A currency is the client's text: quoted, quotes doubled, no leading formula sign.
        std::string currency;
        if (!t.currency.empty() && std::string("=+-@").find(t.currency[0]) != std::string::npos)
            currency += '\'';
        // Doubling is how CSV writes a quote inside a quoted cell: a"b becomes "a""b". A text
        // starting with one of the signs above, such as =A1, becomes "'=A1", which a spreadsheet
        // shows as text. Both branches build a std::string because the conditional needs one
        // common type.
        for (char ch : t.currency) currency += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        csv += "\"" + currency + "\"," + t.total + "," + std::to_string(t.payments) + "," +
               std::to_string(t.payers) + "," + conversion + "," + perUnit(t.total, activePlayerDays) +
               "\r\n";
    }
    return csv;
}

std::string activeCsv(const std::vector<ActiveDay>& days) {
    std::string csv = "day,active,monthlyActive,ratio,newPlayers\r\n";
    for (const ActiveDay& d : days) {
        // This buffer hides the function ratio() inside the loop, so the division is written out
        // below with its own check for zero.
        char ratio[32] = "";
        if (d.monthlyActive > 0) {
            std::snprintf(ratio, sizeof ratio, "%.4f",
                          static_cast<double>(d.active) / static_cast<double>(d.monthlyActive));
        }
        csv += d.day + "," + std::to_string(d.active) + "," + std::to_string(d.monthlyActive) + "," + ratio +
               "," + std::to_string(d.newPlayers) + "\r\n";
    }
    return csv;
}

}  // namespace tracker::dashboard
