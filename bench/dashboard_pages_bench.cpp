// The dashboard's heaviest pages on a busy game: a store of 100,000 players, 1,000,000
// progress rows (ten steps, replays among them) and 50,000 sessions, each player with a
// handshake on its first and last day, filled once in a temporary directory.
// Measures every page's figures as the pages ask for them, the first look (the funnel) and
// the first overview page after opening a database nothing was folded from, and the first
// page after a restart.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "tests/support/postgres_cluster.hpp"
#include "tracker/dashboard/pages.hpp"
#include "tracker/dashboard/postgres_dashboard_store.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"
#include "tracker/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// Times the dashboard's store queries and rendered pages against the same volume of data in SQLite
// and in PostgreSQL. Each of the two stores is a function-local static, so the first benchmark
// that asks for one pays for filling it, outside its timed loop, and the later ones share it. The
// constructors also take the one-off timings (first look, first page, fold, restart), because
// those moments pass once per database; BM_Funnel shows them as counters. Every benchmark gets its
// store through storeFor, where argument 0 means SQLite and 1 PostgreSQL, and skips itself when
// there is none.
constexpr std::int32_t kGameId = 1;
// Player ids run from 1 to this number in both fills, and sessions and progress rows draw their
// player from that same range, so each of them refers to a stored player.
constexpr int kPlayers = 100'000;
constexpr int kProgressRows = 1'000'000;
constexpr int kSessions = 50'000;
// Midnight UTC, a whole multiple of kDayMs (20,423 days), so day offsets added to it land on day
// boundaries.
constexpr std::int64_t kStartMs = 1'764'547'200'000;  // 2025-12-01
constexpr std::int64_t kDayMs = 86'400'000;

// Uses the steady clock, so a change of the system time during a long fill or fold cannot distort
// the result.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The overview page's context for the whole month.
tracker::dashboard::PageContext monthPage() {
    const tracker::dashboard::TimeRange range{kStartMs, kStartMs + 30 * kDayMs};
    tracker::dashboard::PageContext context;
    context.gameId = kGameId;
    context.range = range;
    context.fromText = tracker::dashboard::formatDay(range.fromMs);
    // toMs is the midnight that closes the last day, so one day is taken off for the text: 30 days
    // from 1 December end at 31 December 00:00 UTC, and the last day covered is the 30th.
    context.toText = tracker::dashboard::formatDay(range.toMs - kDayMs);
    context.nowMs = range.toMs - 1;  // the range holds every row: the funnel reads the rollups
    return context;
}

// Opens the dashboard again on a database its fold caught up with (a tracker restart) and
// times the opening and its first overview page.
template <typename Open>
double restartLookSeconds(Open open) {
    // The clock starts before open(), so the opening counts. The result is computed before the
    // local dashboard is destroyed, so closing it does not.
    const auto start = std::chrono::steady_clock::now();
    auto dashboard = open();
    if (!dashboard) std::abort();
    benchmark::DoNotOptimize(tracker::dashboard::overviewPage(monthPage(), *dashboard, std::nullopt));
    return secondsSince(start);
}

// The whole overview page, timed.
double firstPageAfter(const tracker::dashboard::DashboardStore& store) {
    // Takes its own start time, so the figure leaves out the opening and the funnel look that come
    // before it.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tracker::dashboard::overviewPage(monthPage(), store, std::nullopt));
    return secondsSince(start);
}

// The SQLite side: a temporary directory, the database in it and the dashboard left open for the
// benchmarks. Member order matters: dir is initialised from tmp, and tmp, declared first, is
// destroyed last, after the dashboard that works on files inside it.
struct FilledStore {
    testsupport::TempDir tmp;
    std::filesystem::path dir = tmp.path();
    std::unique_ptr<tracker::dashboard::SqliteDashboardStore> dashboard;
    double firstLookSeconds = 0;  // a look right after opening, while the fold starts
    double firstPageSeconds = 0;  // the overview page right after that look
    double foldSeconds = 0;       // until the background fold had every stored row
    double restartSeconds = 0;    // reopening after the fold caught up, and its first page

    FilledStore() {
        std::string error;
        { auto store = tracker::Store::open(dir, tracker::Store::Mode::ReadWrite, &error); }
        // fill() creates no tables: it relies on the store opened and closed in the braces above
        // to have made them. That store is gone by now, so the bulk insert has the file to itself.
        fill(dir / tracker::Store::kFileName);
        // One start time serves both firstLookSeconds and foldSeconds, so the fold figure includes
        // the opening, the first look and the first page.
        const auto opened = std::chrono::steady_clock::now();
        dashboard = tracker::dashboard::SqliteDashboardStore::open(dir / tracker::Store::kFileName, &error);
        if (!dashboard) std::abort();
        // The result is dropped; what counts is that this look comes straight after opening,
        // before anything waits for the fold. Calling catchUp earlier would turn it into a
        // caught-up look.
        dashboard->funnel(kGameId, std::nullopt);
        firstLookSeconds = secondsSince(opened);
        firstPageSeconds = firstPageAfter(*dashboard);
        // Waits up to ten minutes. On a timeout the run goes on with a note on stderr, and
        // foldSeconds is then the time waited, not the time of a full fold.
        if (!dashboard->catchUp(std::chrono::minutes(10))) std::fprintf(stderr, "fold unfinished\n");
        foldSeconds = secondsSince(opened);
        // The first dashboard has to be gone before the reopening is timed, or it would not stand
        // for a restart. restartLookSeconds closes its own dashboard too, so a third one is opened
        // below and kept for the benchmarks.
        dashboard.reset();
        restartSeconds = restartLookSeconds(
            [&] { return tracker::dashboard::SqliteDashboardStore::open(dir / tracker::Store::kFileName); });
        dashboard = tracker::dashboard::SqliteDashboardStore::open(dir / tracker::Store::kFileName, &error);
        if (!dashboard) std::abort();
    }
    // Closes the dashboard before any member is destroyed, so the database is released before the
    // temporary directory goes.
    ~FilledStore() { dashboard.reset(); }

    // Writes all rows over a plain SQLite connection in a single transaction. The order counts:
    // the handshake requests are selected from the players, and the progress rows point at request
    // 1.
    static void fill(const std::filesystem::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
        // A fixed seed gives the same rows in every run, so results can be compared. All loops
        // draw from this one generator, so an added or removed draw changes every random value
        // after it.
        std::mt19937_64 random(7);
        sqlite3_stmt* player = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO players (id, game_id, device_id, first_seen, last_seen, platform, "
            "environment, user_age, lang, device_model, device_os, client_version, ref_source, "
            "adjust_id) VALUES (?1, 1, ?2, ?3, ?4, 0, 3, 3, 'English', 'Pixel 7', 'Android 14', "
            "'1.0', '', '')",
            -1, &player, nullptr);
        for (int i = 1; i <= kPlayers; ++i) {
            // First days spread over 25 days and the last day follows less than 8 days later, so a
            // player is seen for up to just under 33 days after kStartMs, and some last handshakes
            // fall after the 30-day range the pages ask for.
            const std::int64_t first = kStartMs + static_cast<std::int64_t>(random() % (25 * kDayMs));
            const std::int64_t last = first + static_cast<std::int64_t>(random() % (8 * kDayMs));
            const std::string device = "device-" + std::to_string(i);
            sqlite3_bind_int64(player, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlives sqlite3_reset,
            // while the string is destroyed at the end of each pass.
            sqlite3_bind_text(player, 2, device.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(player, 3, first);
            sqlite3_bind_int64(player, 4, last);
            sqlite3_step(player);
            sqlite3_reset(player);
        }
        sqlite3_finalize(player);
        // Request 1 goes in first, while the table is empty, because every progress row names it
        // as its request. Its time of 0 keeps it out of the month. The two selects then add a
        // handshake for each player's first and last time, 200,000 in all.
        sqlite3_exec(db,
                     "INSERT INTO requests (id, endpoint, game_id, player_id, received_at, fields) "
                     "VALUES (1, '/updatePlayerProgress', 1, 1, 0, '{}');"
                     "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
                     "SELECT '/initialize', 1, id, first_seen, '{}' FROM players;"
                     "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
                     "SELECT '/initialize', 1, id, last_seen, '{}' FROM players;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* session = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
                           "VALUES ('/updateSession', 1, ?1, ?2, '{}')",
                           -1, &session, nullptr);
        // last_insert_rowid() links the session to its request, so each sessionRow step must
        // directly follow the matching session step on this connection; an insert in between would
        // attach the session to the wrong request.
        sqlite3_stmt* sessionRow = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO sessions (request_id, player_id, duration, received_at) "
                           "VALUES (last_insert_rowid(), ?1, ?2, ?3)",
                           -1, &sessionRow, nullptr);
        for (int i = 0; i < kSessions; ++i) {
            // The remainder is 0 to 99,999, and adding 1 makes it a valid player id.
            const std::int64_t who = static_cast<std::int64_t>(random() % kPlayers) + 1;
            const std::int64_t at = kStartMs + static_cast<std::int64_t>(random() % (30 * kDayMs));
            sqlite3_bind_int64(session, 1, who);
            sqlite3_bind_int64(session, 2, at);
            sqlite3_step(session);
            sqlite3_reset(session);
            sqlite3_bind_int64(sessionRow, 1, who);
            sqlite3_bind_int64(sessionRow, 2, static_cast<std::int64_t>(random() % 3600));
            sqlite3_bind_int64(sessionRow, 3, at);
            sqlite3_step(sessionRow);
            sqlite3_reset(sessionRow);
        }
        sqlite3_finalize(session);
        sqlite3_finalize(sessionRow);
        sqlite3_stmt* progress = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, "
            "status, received_at) VALUES (1, ?1, ?2, 1, ?3, ?4, ?5)",
            -1, &progress, nullptr);
        for (int i = 0; i < kProgressRows; ++i) {
            // Ten names take turns, 100,000 rows each: i = 20 gives step 0, "GameStart", and i =
            // 23 gives step 3, "L003".
            const int step = i % 10;
            const std::string name = step == 0 ? "GameStart" : "L00" + std::to_string(step);
            // The player is drawn independently of the step, about ten rows each on average, so a
            // player can have the same step several times and lack others.
            sqlite3_bind_int64(progress, 1, static_cast<std::int64_t>(random() % kPlayers) + 1);
            sqlite3_bind_text(progress, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(progress, 3, 20 + static_cast<std::int64_t>(random() % 40));
            // About one row in four gets status 0, the rest 1.
            sqlite3_bind_int64(progress, 4, random() % 4 == 0 ? 0 : 1);
            // Rows are one millisecond apart, so no two share a time and the last one comes
            // 999,999 ms after the start: all progress falls within the first 17 minutes of the
            // first day.
            sqlite3_bind_int64(progress, 5, kStartMs + i);
            sqlite3_step(progress);
            sqlite3_reset(progress);
        }
        sqlite3_finalize(progress);
        // Other connections see none of the rows until this commit, so it has to happen before the
        // dashboard opens the file. The statements are finalized by now, which sqlite3_close needs
        // in order to close the connection.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// Built on the first call and kept until the process exits, so repeated and later benchmarks do
// not fill again.
FilledStore& filled() {
    static FilledStore store;
    return store;
}

// The same data on a throwaway PostgreSQL 15, made by the server itself.
struct FilledPostgres {
    // Declared before the dashboard so that it is destroyed after it: the dashboard lets go of its
    // connections while the server still exists.
    std::unique_ptr<testsupport::PostgresCluster> cluster;
    std::unique_ptr<tracker::dashboard::PostgresDashboardStore> dashboard;
    double firstLookSeconds = 0;  // a look right after opening, while the fold starts
    double firstPageSeconds = 0;  // the overview page right after that look
    double foldSeconds = 0;       // until the background fold had every stored row
    double restartSeconds = 0;    // reopening after the fold caught up, and its first page

    // Follows the same steps as FilledStore, but a missing server or a failed first opening leaves
    // dashboard null instead of aborting, so the SQLite benchmarks still run and the PostgreSQL
    // ones are skipped.
    FilledPostgres() {
        std::string error;
        cluster = testsupport::PostgresCluster::start(&error);
        if (!cluster || !cluster->createDatabase("dashboard_bench", &error)) {
            std::fprintf(stderr, "no PostgreSQL: %s\n", error.c_str());
            return;
        }
        const auto where = tracker::StoreLocation::postgres(cluster->url("dashboard_bench"));
        { auto store = tracker::Store::open(where, tracker::Store::Mode::ReadWrite, &error); }
        // Hashes of i replace a random generator, so the rows are the same each time. The mask
        // clears the sign bit, since hashint8 can be negative and so would the remainder be. The
        // first time is widened to bigint before the multiplication by 1000, which would overflow
        // a 32-bit integer; as 25 days is a multiple of 1000 ms, the offsets are whole seconds.
        // Hashing -i there and i for the last time keeps the two offsets unrelated.
        const std::string players =
            "INSERT INTO players (id, game_id, device_id, first_seen, last_seen, platform, environment, "
            "user_age, lang, device_model, device_os, client_version, ref_source, adjust_id) "
            "SELECT i, 1, 'device-' || i, f, f + (hashint8(i) & 2147483647) % " +
            std::to_string(8 * kDayMs) +
            ", 0, 3, 3, 'English', 'Pixel 7', 'Android 14', '1.0', '', '' FROM (SELECT i, " +
            std::to_string(kStartMs) + " + (hashint8(-i) & 2147483647)::bigint * 1000 % " +
            std::to_string(25 * kDayMs) + " AS f FROM generate_series(1, " + std::to_string(kPlayers) +
            ") i) s";
        // An explicit id does not advance the sequence, so setval moves it to 1 and the next
        // generated id is 2; otherwise the next insert would draw 1 again. For sessions, RETURNING
        // can give back just the columns of the inserted request, so the duration travels as text
        // in fields and is cast back to an integer for the session row. The offsets 11, 13 and 17
        // give player, time and duration separate hashes.
        const std::string request =
            "INSERT INTO requests (id, endpoint, game_id, player_id, received_at, fields) "
            "VALUES (1, '/updatePlayerProgress', 1, 1, 0, '{}'); "
            "SELECT setval(pg_get_serial_sequence('requests', 'id'), 1); "
            "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
            "SELECT '/initialize', 1, id, first_seen, '{}' FROM players UNION ALL "
            "SELECT '/initialize', 1, id, last_seen, '{}' FROM players; "
            "WITH s AS (SELECT 1 + (hashint8(i + 11) & 2147483647) % " +
            std::to_string(kPlayers) + " AS who, " + std::to_string(kStartMs) +
            " + (hashint8(i + 13) & 2147483647) % " + std::to_string(30 * kDayMs) +
            " AS at, (hashint8(i + 17) & 2147483647) % 3600 AS duration FROM generate_series(1, " +
            std::to_string(kSessions) +
            ") i), r AS (INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
            "SELECT '/updateSession', 1, who, at, duration::text FROM s RETURNING id, player_id, "
            "received_at, fields) "
            "INSERT INTO sessions (request_id, player_id, duration, received_at) "
            "SELECT id, player_id, fields::int, received_at FROM r";
        // The series runs from 0 to one less than the row count, as the SQLite loop does, so step
        // names and times match it: i = 8 gives "L008" at kStartMs + 8. Status comes from i here,
        // not from a random draw, so that row has status 0.
        const std::string progress =
            "INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, status, "
            "received_at) SELECT 1, 1 + (hashint8(i) & 2147483647) % " +
            std::to_string(kPlayers) +
            ", CASE WHEN i % 10 = 0 THEN 'GameStart' ELSE 'L00' || (i % 10) END, 1, "
            "20 + (hashint8(i + 7) & 2147483647) % 40, CASE WHEN i % 4 = 0 THEN 0 ELSE 1 END, " +
            std::to_string(kStartMs) + " + i FROM generate_series(0, " + std::to_string(kProgressRows - 1) +
            ") i";
        // VACUUM ANALYZE as autovacuum keeps a live database (else it would run mid-measurement).
        for (const std::string& sql : {players, request, progress, std::string("VACUUM ANALYZE")}) {
            // The order is required: requests select from players, and progress refers to request
            // 1. VACUUM is sent by itself because PostgreSQL does not run it inside a transaction
            // block. A failed statement is reported and the loop carries on.
            cluster->query("dashboard_bench", sql, &error);
            if (!error.empty()) std::fprintf(stderr, "fill: %s\n", error.c_str());
        }
        // As in FilledStore, the first look and the fold are both measured from here, and the look
        // must come before catchUp.
        const auto opened = std::chrono::steady_clock::now();
        dashboard = tracker::dashboard::PostgresDashboardStore::open(where.databaseUrl, &error);
        if (!dashboard) {
            std::fprintf(stderr, "dashboard: %s\n", error.c_str());
            return;
        }
        dashboard->funnel(kGameId, std::nullopt);
        firstLookSeconds = secondsSince(opened);
        firstPageSeconds = firstPageAfter(*dashboard);
        if (!dashboard->rollup().catchUp(std::chrono::minutes(10))) std::fprintf(stderr, "fold unfinished\n");
        foldSeconds = secondsSince(opened);
        // Closed before the restart is timed, for the same reason as in FilledStore; the server
        // itself keeps running, so this measures a restart of the dashboard and not of PostgreSQL.
        dashboard.reset();
        restartSeconds = restartLookSeconds(
            [&] { return tracker::dashboard::PostgresDashboardStore::open(where.databaseUrl); });
        dashboard = tracker::dashboard::PostgresDashboardStore::open(where.databaseUrl, &error);
        if (!dashboard) std::abort();
    }
};

// If the constructor gave up, the static still counts as built: later calls return the same empty
// store and do not try to start a server again.
FilledPostgres& filledPostgres() {
    static FilledPostgres store;
    return store;
}

// The static stores keep ownership of what is returned. Null can come from PostgreSQL alone, as
// the SQLite constructor aborts when it cannot open. Just the store asked for is built, so running
// the SQLite cases by themselves needs no server.
tracker::dashboard::DashboardStore* storeFor(const benchmark::State& state) {
    if (state.range(0) == 0) return filled().dashboard.get();
    return filledPostgres().dashboard.get();
}

// range(0): 0 SQLite, 1 PostgreSQL.
void BM_Overview(benchmark::State& state) {
    // Fetched before the loop, since the first call may fill a whole database and that must not
    // count as iteration time. The other benchmarks do the same.
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    tracker::dashboard::DashboardStore& store = *found;
    const tracker::dashboard::TimeRange range{kStartMs, kStartMs + 30 * kDayMs};
    for (auto _ : state) benchmark::DoNotOptimize(store.overview(kGameId, range));
}

// A background fold starts with the dashboard and looks read what it has not folded yet:
// the first look right after opening and the time until the fold had every row are shown
// as counters, in seconds; the timed looks are the caught-up funnel.
void BM_Funnel(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    tracker::dashboard::DashboardStore& store = *found;
    const bool sqlite = state.range(0) == 0;
    // These were measured once, in the constructor, so they stay the same for every repetition in
    // a process. The conditional evaluates one side, so the other store is not built just to read
    // its figure.
    state.counters["first_look_s"] = sqlite ? filled().firstLookSeconds : filledPostgres().firstLookSeconds;
    state.counters["first_page_s"] = sqlite ? filled().firstPageSeconds : filledPostgres().firstPageSeconds;
    state.counters["fold_s"] = sqlite ? filled().foldSeconds : filledPostgres().foldSeconds;
    state.counters["restart_look_s"] = sqlite ? filled().restartSeconds : filledPostgres().restartSeconds;
    for (auto _ : state) benchmark::DoNotOptimize(store.funnel(kGameId));
}

// The retention triangle and the active-player days of the month.
void BM_Retention(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    const tracker::dashboard::TimeRange range{kStartMs, kStartMs + 30 * kDayMs};
    for (auto _ : state) benchmark::DoNotOptimize(found->retention(kGameId, range));
}

void BM_ActivePlayers(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    const tracker::dashboard::TimeRange range{kStartMs, kStartMs + 30 * kDayMs};
    for (auto _ : state) benchmark::DoNotOptimize(found->activePlayers(kGameId, range));
}

// The whole overview page as the browser gets it: figures, funnel, sessions, retention,
// performance and payments.
void BM_OverviewPage(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    // Built once outside the loop, so the loop times the page and not the formatting of its dates.
    const tracker::dashboard::PageContext context = monthPage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker::dashboard::overviewPage(context, *found, std::nullopt));
    }
}

// The overview page's sections other than the figures, the funnel, retention and active
// players: sessions, then performance, revenue and payments.
void BM_SessionSections(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    const tracker::dashboard::TimeRange range{kStartMs, kStartMs + 30 * kDayMs};
    for (auto _ : state) {
        benchmark::DoNotOptimize(found->sessionLengths(kGameId, range));
        benchmark::DoNotOptimize(found->sessionStats(kGameId, range));
    }
}

void BM_RevenueSections(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    const tracker::dashboard::TimeRange range{kStartMs, kStartMs + 30 * kDayMs};
    for (auto _ : state) {
        // Neither fill writes any payments, so the revenue and payment queries are timed without
        // payment rows to read.
        benchmark::DoNotOptimize(found->performance(kGameId));
        benchmark::DoNotOptimize(found->revenue(kGameId, range));
        benchmark::DoNotOptimize(found->payments(kGameId, 50));
    }
}

// The players page: the latest first, and a search by device text.
void BM_PlayersPage(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    const tracker::dashboard::PageContext context = monthPage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker::dashboard::playersPage(context, *found, "", 1));
        benchmark::DoNotOptimize(tracker::dashboard::playersPage(context, *found, "device-4242", 1));
    }
}

// One player's page: the player and every step, session and payment.
void BM_PlayerPage(benchmark::State& state) {
    tracker::dashboard::DashboardStore* found = storeFor(state);
    if (found == nullptr) return state.SkipWithError("no store");
    const tracker::dashboard::PageContext context = monthPage();
    for (auto _ : state) {
        // The search is part of the timed work, as the page needs the player before it can be
        // rendered. The fill gave id 4242 the device name "device-4242", so the search text has a
        // match.
        const auto players = found->findPlayers(kGameId, "4242", 0, 1);
        // Guards players.front(), which is undefined on an empty result.
        if (players.empty()) return state.SkipWithError("no player 4242");
        benchmark::DoNotOptimize(
            tracker::dashboard::playerPage(context, players.front(), found->playerEvents(kGameId, 4242)));
    }
}

// The two arguments appear in the results as postgres:0 and postgres:1. The iteration count is
// fixed at five, so the library does not search for one by running these slow queries more often.
// With no filter this benchmark runs first, and its two cases trigger the fills.
BENCHMARK(BM_Overview)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Funnel)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Retention)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ActivePlayers)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_OverviewPage)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SessionSections)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RevenueSections)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PlayersPage)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayerPage)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
