#include "tracker/store/store.hpp"

#include "tracker/store/postgres_store.hpp"
#include "tracker/store/sqlite_store.hpp"

namespace tracker {

StoreLocation StoreLocation::postgres(std::string url) {
    StoreLocation where;
    where.databaseUrl = std::move(url);
    return where;
}

std::string StoreLocation::describe() const {
    if (!isPostgres()) {
        return (dataDir / Store::kFileName).string();
    }
    // postgresql://user:password@host/db: the password stays out of every message.
    std::string text = databaseUrl;
    const auto scheme = text.find("://");
    const auto at = text.find('@');
    if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
        const auto colon = text.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at) {
            text.replace(colon, at - colon, ":***");
        }
    }
    return text;
}

std::unique_ptr<Store> Store::open(const StoreLocation& where, Mode mode, std::string* error) {
    if (where.isPostgres()) {
        return PostgresStore::open(where.databaseUrl, mode, error);
    }
    return SqliteStore::open(where.dataDir, mode, error);
}

StoreOutcome Store::record(const AcceptedRequest& request) {
    const AcceptedRequest* one[] = {&request};
    std::vector<StoreOutcome> outcomes = recordAll(one);
    return outcomes.empty() ? StoreOutcome{} : std::move(outcomes.front());
}

}  // namespace tracker
