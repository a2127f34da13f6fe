#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"

namespace tracker::dashboard {

std::unique_ptr<DashboardStore> openDashboardStore(const StoreLocation& where, std::string* error) {
    if (where.isPostgres()) {
        if (error) *error = "the dashboard reads SQLite stores only for now; leave out --database";
        return nullptr;
    }
    return SqliteDashboardStore::open(where.dataDir / Store::kFileName, error);
}

}  // namespace tracker::dashboard
