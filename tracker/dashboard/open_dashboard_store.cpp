/*
 * Chooses the dashboard's backend by location: Postgres is opened by its database URL, otherwise
 * SQLite is opened on the store's file in the data directory.
 */
#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/postgres_dashboard_store.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"

namespace tracker::dashboard {

std::unique_ptr<DashboardStore> openDashboardStore(const StoreLocation& where, std::string* error) {
    if (where.isPostgres()) return PostgresDashboardStore::open(where.databaseUrl, error);
    return SqliteDashboardStore::open(where.dataDir / Store::kFileName, error);
}

}  // namespace tracker::dashboard
