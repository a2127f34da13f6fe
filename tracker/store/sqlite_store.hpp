#pragma once

#include "tracker/store/store.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

// A pointer member needs no more than this declaration, so includers are spared the SQLite header.
struct sqlite3;

namespace tracker {

class WalCheckpointer;

// The embedded store: "tracker.db" in the data directory, WAL, synchronous FULL, one
// connection behind a mutex (SQLite has one writer at a time anyway); the WAL is copied
// back into the database on a thread of its own.
class SqliteStore final : public Store {
public:
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& dataDir, Mode mode,
                                             std::string* error);
    ~SqliteStore() override;

    StoreOutcome initialize(std::int32_t gameId, const InitializeFields& fields,
                            const std::string& fieldsJson, std::int64_t receivedAt) override;
    std::vector<StoreOutcome> recordAll(std::span<const AcceptedRequest* const> requests) override;
    std::size_t writers() const override { return 1; }
    std::int64_t purgeKeysBefore(std::int64_t before) override;

    std::vector<PlayerRow> players() const override;
    std::optional<PlayerRow> player(std::int64_t id) const override;
    std::vector<ProgressRow> progressSteps() const override;
    std::vector<StepTotal> progressByStep() const override;
    std::vector<SessionRow> sessions() const override;
    std::vector<EndpointCount> requestCounts() const override;
    std::vector<RequestRow> requests() const override;
    std::int64_t requestCount(const std::string& endpoint) const override;
    std::int64_t keyCount() const override;

private:
    explicit SqliteStore(sqlite3* db);
    bool prepare(std::string* error);
    StoreOutcome recordOne(const AcceptedRequest& request);

    struct Statements;
    sqlite3* _db = nullptr;
    std::unique_ptr<Statements> _statements;
    std::unique_ptr<WalCheckpointer> _checkpointer;  // writing only
    // Mutable so that const queries can lock it too.
    mutable std::mutex _mutex;
};

}  // namespace tracker
