#pragma once
// Sums the payments of each currency as exact decimal text, so no price is rounded.

#include <map>
#include <string>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

class PaymentTally {
public:
    // One payment; an empty price or one that is not a decimal counts but adds nothing.
    void add(const std::string& currency, const std::string& price);

    // By currency; a total of "0" where nothing could be added.
    std::vector<PaymentTotal> totals() const;

private:
    std::map<std::string, PaymentTotal> _totals;
};

}  // namespace tracker::dashboard
