#pragma once

#include <span>

namespace tracker::schema {

// The one schema both stores keep, as numbered migrations. A database records the number
// it has reached in its schema_version table (one row); opening it for writing runs the
// missing steps in one transaction. Older SQLite files that predate the table carry their
// number in PRAGMA user_version instead.
//
// 1: players, requests, progress, sessions.
// 2: idempotency_keys (unique per game and key), requests.idempotency_key.
// 3: the dashboard's settings history (and on SQLite its funnel rollups), and the indexes
//    its pages read by.
// 4: the funnel rollups on PostgreSQL, with the horizon that keeps them exact under
//    writers committing out of id order (nothing on SQLite).
// 5: the key only in idempotency_keys (requests.idempotency_key dropped).
// 6: step_names, the distinct step names of each game (seeded from the stored progress):
//    the bound on them holds across tracker processes and restarts.
inline constexpr int kVersion = 6;

enum class Dialect { Sqlite, Postgres };

// The statements that take a database from `version - 1` to `version` (1..kVersion).
std::span<const char* const> migration(Dialect dialect, int version);

// Creates the version table when missing; fixed text, no parameters.
const char* versionTable(Dialect dialect);

}  // namespace tracker::schema
