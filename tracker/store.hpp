#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
};

enum class StoreResult { Stored, UnknownPlayer, Failed };

struct StoreOutcome {
    StoreResult result = StoreResult::Failed;
    std::int64_t requestId = 0;
    std::int64_t playerId = 0;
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

// The tracker's SQLite database ("tracker.db" in the data directory), WAL, one connection
// behind a mutex. Every write is one transaction; SQL is fixed text with bound parameters.
class Store {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // ReadWrite creates the directory and the schema when missing; ReadOnly needs both.
    static std::unique_ptr<Store> open(const std::filesystem::path& dataDir, Mode mode = Mode::ReadWrite,
                                       std::string* error = nullptr);
    static constexpr const char* kFileName = "tracker.db";

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Finds or creates the player of (game, device id), updates its description and stores
    // the request; first seen devices get the next id, starting at 1.
    StoreOutcome initialize(std::int32_t gameId, const InitializeFields& fields,
                            const std::string& fieldsJson, std::int64_t receivedAt);
    // Stores the request and its rows; UnknownPlayer when `playerId` is set but not a player
    // of the game (nothing is stored then).
    StoreOutcome record(const AcceptedRequest& request);

    std::vector<PlayerRow> players() const;
    std::optional<PlayerRow> player(std::int64_t id) const;
    std::vector<ProgressRow> progressSteps() const;    // arrival order
    std::vector<StepTotal> progressByStep() const;     // by first arrival of the step name
    std::vector<SessionRow> sessions() const;          // arrival order
    std::vector<EndpointCount> requestCounts() const;  // by endpoint name
    std::vector<RequestRow> requests() const;          // arrival order
    std::int64_t requestCount(const std::string& endpoint) const;

private:
    explicit Store(sqlite3* db);
    bool prepare(std::string* error);

    struct Statements;
    sqlite3* _db = nullptr;
    std::unique_ptr<Statements> _statements;
    mutable std::mutex _mutex;
};

}  // namespace tracker
