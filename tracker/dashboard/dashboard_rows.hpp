#pragma once
// How the dashboard's queries land in its row types, written once for SQLite and
// PostgreSQL. The two dialects' SQL differs; each query selects the columns in the order
// its reader's comment names.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/pages.hpp"
#include "tracker/dashboard/step_tally.hpp"
#include "tracker/store/row_readers.hpp"

namespace tracker::dashboard {

// Days are counted as whole UTC days since the epoch: first_seen / kDayMs.
inline constexpr std::int64_t kDayMs = 86'400'000;

// `text` as a LIKE pattern that matches it anywhere, its own % _ and \ taken literally
// (the queries say ESCAPE '\').
inline std::string containsPattern(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// The player id `text` names as the id's own decimal text ("42", not "042" or "+42"), which
// the players search finds by its key before the device texts.
inline std::optional<std::int64_t> exactPlayerId(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9' || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

// step_name, players, first arrival (the smallest progress id).
void addStepPlayers(StepTally& tally, const rows::Columns auto& row) {
    tally.addPlayers(row.text(0), row.integer(1), row.integer(2));
}

// step_name, completed (1 or 0), seconds, attempts, first arrival.
void addStepAttempts(StepTally& tally, const rows::Columns auto& row) {
    tally.addAttempts(row.text(0), row.int32(1), row.integer(2), row.integer(3), row.integer(4));
}

}  // namespace tracker::dashboard

namespace tracker::rows {

// day, new players.
template <>
struct Reader<dashboard::DayCount> {
    static dashboard::DayCount read(const Columns auto& row) {
        return {dashboard::formatDay(row.integer(0) * dashboard::kDayMs), row.integer(1)};
    }
};

// id, device_model, device_os, client_version, first_seen, last_seen, initialize_count,
// the last step's name (NULL or "" for none), completions.
template <>
struct Reader<dashboard::PlayerSummary> {
    static dashboard::PlayerSummary read(const Columns auto& row) {
        dashboard::PlayerSummary s;
        s.id = row.integer(0);
        s.deviceModel = row.text(1);
        s.deviceOs = row.text(2);
        s.clientVersion = row.text(3);
        s.firstSeen = row.integer(4);
        s.lastSeen = row.integer(5);
        s.launches = row.integer(6);
        s.lastStep = row.text(7);
        s.completions = row.integer(8);
        return s;
    }
};

// install day (days since the epoch), installs, back on each of kRetentionDays.
template <>
struct Reader<dashboard::RetentionRow> {
    static dashboard::RetentionRow read(const Columns auto& row) {
        dashboard::RetentionRow r;
        r.day = row.integer(0);
        r.installDay = dashboard::formatDay(r.day * dashboard::kDayMs);
        r.installs = row.integer(1);
        for (std::size_t i = 0; i < dashboard::kRetentionDayCount; ++i) {
            r.back[i] = row.integer(static_cast<int>(i) + 2);
        }
        return r;
    }
};

// at, kind, name, amount, detail.
template <>
struct Reader<dashboard::PlayerEvent> {
    static dashboard::PlayerEvent read(const Columns auto& row) {
        return {row.integer(0), row.text(1), row.text(2), row.integer(3), row.text(4)};
    }
};

// device model, quality setting, reports, mean initial fps, mean final fps.
template <>
struct Reader<dashboard::PerformanceRow> {
    static dashboard::PerformanceRow read(const Columns auto& row) {
        return {row.text(0), row.int32(1), row.integer(2), row.real(3), row.real(4)};
    }
};

// player id, receipt, price, currency, "1" for a subscription, received_at.
template <>
struct Reader<dashboard::PaymentRow> {
    static dashboard::PaymentRow read(const Columns auto& row) {
        return {row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4) == "1", row.integer(5)};
    }
};

// version, changed_at, body, restored_from.
template <>
struct Reader<dashboard::SettingsRecord> {
    static dashboard::SettingsRecord read(const Columns auto& row) {
        return {row.integer(0), row.integer(1), row.text(2), row.optionalInteger(3)};
    }
};

}  // namespace tracker::rows
