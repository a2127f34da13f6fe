#include "tracker/store/schema.hpp"

#include <array>
#include <string>
#include <vector>

namespace tracker::schema {

namespace {

// The tables both dialects create, each written once after its CREATE TABLE: "$ID" is the
// auto-numbered key and "$INT64" a 64-bit integer (a plain INTEGER already is in SQLite).
constexpr const char* kPlayers = R"sql(players (
    id $ID,
    game_id INTEGER NOT NULL,
    device_id TEXT NOT NULL,
    first_seen $INT64 NOT NULL,
    last_seen $INT64 NOT NULL,
    initialize_count $INT64 NOT NULL DEFAULT 1,
    platform INTEGER NOT NULL,
    environment INTEGER NOT NULL,
    user_age INTEGER NOT NULL,
    lang TEXT NOT NULL,
    device_model TEXT NOT NULL,
    device_os TEXT NOT NULL,
    client_version TEXT NOT NULL,
    advertiser_id TEXT,
    ref_source TEXT NOT NULL,
    adjust_id TEXT NOT NULL,
    push_token TEXT,
    ab_test_id INTEGER,
    ab_test_group INTEGER,
    UNIQUE (game_id, device_id)
))sql";

constexpr const char* kRequests = R"sql(requests (
    id $ID,
    endpoint TEXT NOT NULL,
    game_id INTEGER NOT NULL,
    player_id $INT64 REFERENCES players (id),
    received_at $INT64 NOT NULL,
    fields TEXT NOT NULL
))sql";

constexpr const char* kProgress = R"sql(progress (
    id $ID,
    request_id $INT64 NOT NULL REFERENCES requests (id),
    player_id $INT64 NOT NULL REFERENCES players (id),
    step_name TEXT NOT NULL,
    step_count INTEGER NOT NULL,
    step_duration INTEGER NOT NULL,
    status INTEGER NOT NULL,
    received_at $INT64 NOT NULL
))sql";

constexpr const char* kSessions = R"sql(sessions (
    id $ID,
    request_id $INT64 NOT NULL REFERENCES requests (id),
    player_id $INT64 NOT NULL REFERENCES players (id),
    duration INTEGER NOT NULL,
    rewarded_watched INTEGER,
    interstitial_watched INTEGER,
    banner_watched INTEGER,
    impression_data TEXT,
    received_at $INT64 NOT NULL
))sql";

constexpr const char* kIdempotencyKeys = R"sql(idempotency_keys (
    game_id INTEGER NOT NULL,
    idempotency_key TEXT NOT NULL,
    request_id $INT64 NOT NULL REFERENCES requests (id),
    answer TEXT NOT NULL,
    created_at $INT64 NOT NULL,
    PRIMARY KEY (game_id, idempotency_key)
))sql";

constexpr const char* kDashboardSettings = R"sql(dashboard_settings (
    id $ID,
    game_id INTEGER NOT NULL,
    changed_at $INT64 NOT NULL,
    body TEXT NOT NULL,
    restored_from $INT64
))sql";

// The indexes of step 3 as both dialects make them (SQLite adds sessions_by_player).
constexpr const char* kDashboardIndexes[] = {
    "dashboard_settings_by_game ON dashboard_settings (game_id, id)",
    "progress_by_player ON progress (player_id)",
    "players_by_game ON players (game_id, first_seen, last_seen)",
    "players_by_last_seen ON players (game_id, last_seen, first_seen)",
    "requests_by_game ON requests (game_id, endpoint, received_at)",
};

// The funnel's rollups: the (step, player) pairs seen, players per step, and attempts per
// outcome and duration in whole seconds (so medians and 90th percentiles stay exact).
constexpr const char* kStepPlayers = R"sql(dashboard_step_players (
    game_id INTEGER NOT NULL,
    step_name TEXT NOT NULL,
    player_id $INT64 NOT NULL,
    PRIMARY KEY (game_id, step_name, player_id)
))sql";

constexpr const char* kStepCounts = R"sql(dashboard_step_counts (
    game_id INTEGER NOT NULL,
    step_name TEXT NOT NULL,
    players $INT64 NOT NULL,
    first_id $INT64 NOT NULL,
    PRIMARY KEY (game_id, step_name)
))sql";

constexpr const char* kStepAttempts = R"sql(dashboard_step_attempts (
    game_id INTEGER NOT NULL,
    step_name TEXT NOT NULL,
    completed INTEGER NOT NULL,
    seconds $INT64 NOT NULL,
    attempts $INT64 NOT NULL,
    first_id $INT64 NOT NULL,
    PRIMARY KEY (game_id, step_name, completed, seconds)
))sql";

// SQLite folds progress rows up to last_progress_id per game: its ids commit in order.
constexpr const char* kSqliteRollupState = R"sql(dashboard_rollup_state (
    game_id INTEGER PRIMARY KEY,
    last_progress_id INTEGER NOT NULL
))sql";

// PostgreSQL's writers commit out of id order, so its one fold (all games) keeps a horizon:
// rows up to folded_id are in the rollups; no row up to settled_id can still commit; rows
// up to pending_id settle once the transactions named in pending_holders have ended.
constexpr const char* kPostgresRollupHorizon = R"sql(dashboard_rollup_horizon (
    only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),
    folded_id BIGINT NOT NULL,
    settled_id BIGINT NOT NULL,
    pending_id BIGINT NOT NULL,
    pending_holders TEXT[] NOT NULL
))sql";

// The distinct step names of each game: every report that names a new one adds it in its
// own transaction, so the count per game is the store's, whichever process wrote it.
constexpr const char* kStepNames = R"sql(step_names (
    game_id INTEGER NOT NULL,
    step_name TEXT NOT NULL,
    PRIMARY KEY (game_id, step_name)
))sql";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string table(Dialect dialect, const char* create, const char* definition) {
    const bool sqlite = dialect == Dialect::Sqlite;
    std::string text = replaced(
        definition, "$ID",
        sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    return create + replaced(std::move(text), "$INT64", sqlite ? "INTEGER" : "BIGINT");
}

std::vector<std::string> steps(Dialect dialect, int version) {
    const bool sqlite = dialect == Dialect::Sqlite;
    // IF NOT EXISTS on SQLite: files from before the version table already hold step 1,
    // and a first dashboard made the tables of step 3 itself.
    const char* createTable = sqlite ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ";
    const char* createIndex = sqlite ? "CREATE INDEX IF NOT EXISTS " : "CREATE INDEX ";
    switch (version) {
    case 1:
        return {table(dialect, createTable, kPlayers), table(dialect, createTable, kRequests),
                createIndex + std::string("requests_by_endpoint ON requests (endpoint)"),
                table(dialect, createTable, kProgress), table(dialect, createTable, kSessions)};
    case 2:
        return {"ALTER TABLE requests ADD COLUMN idempotency_key TEXT",
                table(dialect, "CREATE TABLE ", kIdempotencyKeys),
                "CREATE INDEX idempotency_keys_by_age ON idempotency_keys (created_at)"};
    case 3: {
        std::vector<std::string> out{table(dialect, createTable, kDashboardSettings)};
        for (const char* index : kDashboardIndexes) out.push_back(createIndex + std::string(index));
        if (sqlite) out.push_back(createIndex + std::string("sessions_by_player ON sessions (player_id)"));
        out.push_back(createIndex + std::string("sessions_by_request ON sessions (request_id)"));
        if (sqlite) {
            out.push_back(table(dialect, createTable, kSqliteRollupState));
            for (const char* rollup : {kStepPlayers, kStepCounts, kStepAttempts}) {
                out.push_back(table(dialect, createTable, rollup) + " WITHOUT ROWID");
            }
        }
        return out;
    }
    case 4: {
        if (sqlite) return {};  // its rollups came with step 3
        std::vector<std::string> out;
        for (const char* rollup : {kStepPlayers, kStepCounts, kStepAttempts, kPostgresRollupHorizon}) {
            out.push_back(table(dialect, createTable, rollup));
        }
        // Rows already stored are folded by the dashboard after the upgrade, from id 0.
        out.push_back("INSERT INTO dashboard_rollup_horizon VALUES (TRUE, 0, 0, 0, '{}')");
        // The install day the retention and new-player pages group by: without its number of
        // distinct values the planner expects one group per player and sorts them on disk.
        out.push_back("CREATE STATISTICS players_first_day ON ((first_seen / 86400000)) FROM players");
        return out;
    }
    case 5:
        // The key was kept twice: once in idempotency_keys, which the repeat answer and the
        // purge read, and again in a column of requests nothing reads. Every existing key and
        // its answer stay in idempotency_keys.
        return {"ALTER TABLE requests DROP COLUMN idempotency_key"};
    case 6: {
        const std::string seed =
            std::string(sqlite ? "INSERT OR IGNORE" : "INSERT") +
            " INTO step_names (game_id, step_name) SELECT DISTINCT players.game_id, "
            "progress.step_name FROM progress JOIN players ON players.id = progress.player_id";
        return {table(dialect, createTable, kStepNames) + (sqlite ? " WITHOUT ROWID" : ""), seed};
    }
    default:
        return {};
    }
}

// Every step of one dialect, rendered once and kept for the life of the process.
struct Rendered {
    explicit Rendered(Dialect dialect) {
        for (int version = 1; version <= kVersion; ++version) {
            text[version - 1] = steps(dialect, version);
            for (const std::string& sql : text[version - 1]) statements[version - 1].push_back(sql.c_str());
        }
    }
    std::array<std::vector<std::string>, kVersion> text;
    std::array<std::vector<const char*>, kVersion> statements;
};

}  // namespace

std::span<const char* const> migration(Dialect dialect, int version) {
    static const Rendered sqlite(Dialect::Sqlite);
    static const Rendered postgres(Dialect::Postgres);
    if (version < 1 || version > kVersion) return {};
    return (dialect == Dialect::Sqlite ? sqlite : postgres).statements[static_cast<std::size_t>(version - 1)];
}

const char* versionTable(Dialect) {
    return "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
}

}  // namespace tracker::schema
