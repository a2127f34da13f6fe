#pragma once
// Sums the payments of each currency as exact decimal text, so no price is rounded.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

class PaymentTally {
public:
    // One payment; an empty price or one that is not a decimal counts but adds nothing.
    // Payers are counted by player id (0: none known).
    void add(const std::string& currency, const std::string& price, std::int64_t playerId = 0);

    // By currency; a total of "0" where nothing could be added.
    std::vector<PaymentTotal> totals() const;

private:
    std::map<std::string, PaymentTotal> _totals;
    std::map<std::string, std::set<std::int64_t>> _payers;
};

}  // namespace tracker::dashboard
