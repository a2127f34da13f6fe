#pragma once
// How the store's queries land in the row types of tracker/store.hpp, written once for
// SQLite and PostgreSQL: each row type's columns stand beside the reader that takes them,
// so the two stores cannot select them in different orders.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracker/store/store.hpp"

namespace tracker::rows {

// One result row read by column: sqlite::Row (a stepped statement) and pg::Row.
template <typename R>
concept Columns = requires(const R& row, int column) {
    { row.integer(column) } -> std::same_as<std::int64_t>;
    { row.int32(column) } -> std::same_as<std::int32_t>;
    { row.real(column) } -> std::same_as<double>;
    { row.text(column) } -> std::same_as<std::string>;
    { row.isNull(column) } -> std::same_as<bool>;
    { row.optionalText(column) } -> std::same_as<std::optional<std::string>>;
    { row.optionalInt32(column) } -> std::same_as<std::optional<std::int32_t>>;
    { row.optionalInteger(column) } -> std::same_as<std::optional<std::int64_t>>;
};

// Per row type: read(), and for the store's own rows kColumns, what its queries select in
// the order read() takes it, and kFrom, the rest of the query for all its rows (the same
// text in both dialects).
template <typename T>
struct Reader;

template <typename T>
std::string selectAll() {
    return std::string("SELECT ") + Reader<T>::kColumns + " " + Reader<T>::kFrom;
}

// Every row left in a stepped cursor (SQLite: next() moves on, false at the end).
template <typename T, typename Cursor>
std::vector<T> stepAll(Cursor& cursor) {
    std::vector<T> out;
    while (cursor.next()) {
        out.push_back(Reader<T>::read(cursor));
    }
    return out;
}

// Every row of a whole result (PostgreSQL: rows() of them, each row(i)).
template <typename T, typename Result>
std::vector<T> readAll(const Result& result) {
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(result.rows()));
    for (int i = 0; i < result.rows(); ++i) {
        out.push_back(Reader<T>::read(result.row(i)));
    }
    return out;
}

template <>
struct Reader<PlayerRow> {
    static constexpr const char* kColumns =
        "id, game_id, first_seen, last_seen, initialize_count, device_id, platform, environment, "
        "user_age, lang, device_model, device_os, client_version, advertiser_id, ref_source, "
        "adjust_id, push_token, ab_test_id, ab_test_group";
    static constexpr const char* kFrom = "FROM players ORDER BY id";

    static PlayerRow read(const Columns auto& row) {
        PlayerRow p;
        p.id = row.integer(0);
        p.gameId = row.int32(1);
        p.firstSeen = row.integer(2);
        p.lastSeen = row.integer(3);
        p.initializeCount = row.integer(4);
        p.fields.deviceId = row.text(5);
        p.fields.platform = row.int32(6);
        p.fields.environment = row.int32(7);
        p.fields.userAge = row.int32(8);
        p.fields.lang = row.text(9);
        p.fields.deviceModel = row.text(10);
        p.fields.deviceOs = row.text(11);
        p.fields.clientVersion = row.text(12);
        p.fields.advertiserId = row.optionalText(13);
        p.fields.refSource = row.text(14);
        p.fields.adjustId = row.text(15);
        p.pushToken = row.optionalText(16);
        p.abTestId = row.optionalInt32(17);
        p.abTestGroup = row.optionalInt32(18);
        return p;
    }
};

template <>
struct Reader<ProgressRow> {
    static constexpr const char* kColumns =
        "request_id, player_id, step_name, step_count, step_duration, status, received_at";
    static constexpr const char* kFrom = "FROM progress ORDER BY id";

    static ProgressRow read(const Columns auto& row) {
        return {row.integer(0), row.integer(1),
                ProgressRecord{row.text(2), row.int32(3), row.int32(4), row.int32(5)}, row.integer(6)};
    }
};

template <>
struct Reader<StepTotal> {
    static constexpr const char* kColumns = "step_name, count(*), sum(step_count), sum(step_duration)";
    static constexpr const char* kFrom = "FROM progress GROUP BY step_name ORDER BY min(id)";

    static StepTotal read(const Columns auto& row) {
        return {row.text(0), row.integer(1), row.integer(2), row.integer(3)};
    }
};

template <>
struct Reader<SessionRow> {
    static constexpr const char* kColumns =
        "request_id, player_id, duration, rewarded_watched, interstitial_watched, banner_watched, "
        "impression_data, received_at";
    static constexpr const char* kFrom = "FROM sessions ORDER BY id";

    static SessionRow read(const Columns auto& row) {
        SessionRow s;
        s.requestId = row.integer(0);
        s.playerId = row.integer(1);
        s.session.duration = row.int32(2);
        s.session.rewardedWatched = row.optionalInt32(3);
        s.session.interstitialWatched = row.optionalInt32(4);
        s.session.bannerWatched = row.optionalInt32(5);
        s.session.impressionData = row.optionalText(6);
        s.receivedAt = row.integer(7);
        return s;
    }
};

template <>
struct Reader<EndpointCount> {
    static constexpr const char* kColumns = "endpoint, count(*)";
    static constexpr const char* kFrom = "FROM requests GROUP BY endpoint ORDER BY endpoint";

    static EndpointCount read(const Columns auto& row) { return {row.text(0), row.integer(1)}; }
};

template <>
struct Reader<RequestRow> {
    static constexpr const char* kColumns = "id, endpoint, game_id, player_id, received_at, fields";
    static constexpr const char* kFrom = "FROM requests ORDER BY id";

    static RequestRow read(const Columns auto& row) {
        RequestRow r;
        r.id = row.integer(0);
        r.endpoint = row.text(1);
        r.gameId = row.int32(2);
        r.playerId = row.optionalInteger(3);
        r.receivedAt = row.integer(4);
        r.fieldsJson = row.text(5);
        return r;
    }
};

}  // namespace tracker::rows
