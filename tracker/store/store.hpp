#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tracker {

// The handshake fields a player is identified and described by.
struct InitializeFields {
    std::string deviceId;
    std::int32_t platform = 0;
    std::int32_t environment = 0;
    std::int32_t userAge = 0;
    std::string lang;
    std::string deviceModel;
    std::string deviceOs;
    std::string clientVersion;
    std::optional<std::string> advertiserId;
    std::string refSource;
    std::string adjustId;
};

struct ProgressRecord {
    std::string stepName;
    std::int32_t stepCount = 0;
    std::int32_t stepDuration = 0;
    std::int32_t status = 0;
};

struct SessionRecord {
    std::int32_t duration = 0;
    // The legacy counters, or the impression ledger as JSON text.
    std::optional<std::int32_t> rewardedWatched;
    std::optional<std::int32_t> interstitialWatched;
    std::optional<std::int32_t> bannerWatched;
    std::optional<std::string> impressionData;
};

// A validated request of any endpoint but "/initialize", with what it adds to the tables.
struct AcceptedRequest {
    std::string endpoint;
    std::int32_t gameId = 0;
    std::optional<std::int64_t> playerId;
    std::string fieldsJson;       // the form without "secretKey"
    std::int64_t receivedAt = 0;  // ms since the epoch
    std::vector<ProgressRecord> progress;
    std::optional<SessionRecord> session;
    std::optional<std::string> pushToken;
    std::optional<std::int32_t> abTestId;
    std::optional<std::int32_t> abTestGroup;
    std::optional<std::string> advertiserId;
    // With a key the request is stored at most once per (game, key); `answer` is kept with
    // the key and handed back for every repeat.
    std::optional<std::string> idempotencyKey;
    std::string answer;
};

// A game of 1,000 levels with a few extra steps fits with room to spare; 100,000 names
// made a 120 MB overview page. Counted by the store, so it holds across processes.
inline constexpr std::size_t kMaxStepNamesPerGame = 2000;

// Repeated: the (game, key) was stored before; nothing new was stored and `answer` is the
// answer kept with the first copy. TooManySteps: the report names step names new to the
// game that would take it over kMaxStepNamesPerGame; nothing was stored. UnknownGame: the
// store has no place for the game (no placement); nothing was stored.
enum class StoreResult { Stored, Repeated, UnknownPlayer, TooManySteps, UnknownGame, Failed };

struct StoreOutcome {
    StoreResult result = StoreResult::Failed;
    std::int64_t requestId = 0;
    std::int64_t playerId = 0;
    std::string answer;  // Repeated only
};

struct PlayerRow {
    std::int64_t id = 0;
    std::int32_t gameId = 0;
    std::int64_t firstSeen = 0;
    std::int64_t lastSeen = 0;
    std::int64_t initializeCount = 0;
    InitializeFields fields;
    std::optional<std::string> pushToken;
    std::optional<std::int32_t> abTestId;
    std::optional<std::int32_t> abTestGroup;
};

struct ProgressRow {
    std::int64_t requestId = 0;
    std::int64_t playerId = 0;
    ProgressRecord step;
    std::int64_t receivedAt = 0;
};

struct StepTotal {
    std::string stepName;
    std::int64_t records = 0;
    std::int64_t count = 0;          // sum of stepCount
    std::int64_t totalDuration = 0;  // sum of stepDuration, seconds
};

struct SessionRow {
    std::int64_t requestId = 0;
    std::int64_t playerId = 0;
    SessionRecord session;
    std::int64_t receivedAt = 0;
};

struct EndpointCount {
    std::string endpoint;
    std::int64_t count = 0;
};

struct RequestRow {
    std::int64_t id = 0;
    std::string endpoint;
    std::int32_t gameId = 0;
    std::optional<std::int64_t> playerId;
    std::int64_t receivedAt = 0;
    std::string fieldsJson;
};

// Where the store lives: SQLite in `dataDir` unless `databaseUrl` (a libpq URI,
// "postgresql://user@host:port/db") names a PostgreSQL database.
struct StoreLocation {
    StoreLocation(std::filesystem::path dir = {}) : dataDir(std::move(dir)) {}
    static StoreLocation postgres(std::string url);

    std::filesystem::path dataDir;
    std::string databaseUrl;

    bool isPostgres() const { return !databaseUrl.empty(); }
    std::string describe() const;  // for messages; a URL without its password
};

// What the tracker stores, behind one interface with two implementations (SQLite, the
// embedded default, and PostgreSQL). Both keep the same schema, created or migrated on open
// (see tracker/store/schema.hpp), use prepared statements only, and report a write as
// Stored only after its transaction committed. Every member is safe to call from any
// thread. Readers (the report, a dashboard) use the queries at the bottom.
class Store {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // ReadWrite creates what is missing (the directory, the database file, the schema) and
    // migrates an older schema; ReadOnly needs an existing, current schema and writes nothing.
    static std::unique_ptr<Store> open(const StoreLocation& where, Mode mode = Mode::ReadWrite,
                                       std::string* error = nullptr);
    static constexpr const char* kFileName = "tracker.db";  // the SQLite file in dataDir
    // Idempotency keys are kept at least this long.
    static constexpr std::int64_t kKeyRetentionMs = 7LL * 24 * 3600 * 1000;

    virtual ~Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Finds or creates the player of (game, device id), updates its description and stores
    // the request; first seen devices get the next id, starting at 1.
    virtual StoreOutcome initialize(std::int32_t gameId, const InitializeFields& fields,
                                    const std::string& fieldsJson, std::int64_t receivedAt) = 0;
    // Stores the request and its rows; UnknownPlayer when `playerId` is set but not a player
    // of the game, Repeated when its (game, key) is stored already (nothing is stored then).
    StoreOutcome record(const AcceptedRequest& request);
    // Stores several requests in one transaction, each with the outcome record() would give
    // it; one refused or repeated request leaves the others stored. Outcomes in order.
    virtual std::vector<StoreOutcome> recordAll(std::span<const AcceptedRequest* const> requests) = 0;
    // Transactions recordAll() may run at once (connections): SQLite 1, PostgreSQL more.
    virtual std::size_t writers() const = 0;
    // Forgets idempotency keys stored before `before` (ms since the epoch); -1 on failure.
    virtual std::int64_t purgeKeysBefore(std::int64_t before) = 0;

    virtual std::vector<PlayerRow> players() const = 0;
    virtual std::optional<PlayerRow> player(std::int64_t id) const = 0;
    virtual std::vector<ProgressRow> progressSteps() const = 0;    // arrival order
    virtual std::vector<StepTotal> progressByStep() const = 0;     // by first arrival of the step name
    virtual std::vector<SessionRow> sessions() const = 0;          // arrival order
    virtual std::vector<EndpointCount> requestCounts() const = 0;  // by endpoint name
    virtual std::vector<RequestRow> requests() const = 0;          // arrival order
    virtual std::int64_t requestCount(const std::string& endpoint) const = 0;
    virtual std::int64_t keyCount() const = 0;  // idempotency keys held
    // Why the store last failed to connect or write, for the log ("" when it cannot say);
    // never holds a stored value.
    virtual std::string lastFailure() const { return {}; }

protected:
    Store() = default;
};

}  // namespace tracker
