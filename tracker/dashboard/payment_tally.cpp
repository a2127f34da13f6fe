/*
 * Keeps a running sum for each currency as decimal text, beside its count of payments and of
 * distinct known payers.
 */
#include "tracker/dashboard/payment_tally.hpp"

namespace tracker::dashboard {

void PaymentTally::add(const std::string& currency, const std::string& price, std::int64_t playerId) {
    PaymentTotal& t = _totals[currency];
    t.currency = currency;
    ++t.payments;
    // insert tells whether the id is new to this currency, so a player who pays twice raises
    // payers once.
    if (playerId != 0 && _payers[currency].insert(playerId).second) ++t.payers;
    if (price.empty()) return;
    if (const auto sum = addDecimals(t.total.empty() ? "0" : t.total, price)) t.total = *sum;
}

std::vector<PaymentTotal> PaymentTally::totals() const {
    std::vector<PaymentTotal> out;
    for (const auto& [_, t] : _totals) {
        out.push_back({t.currency, t.total.empty() ? std::string("0") : t.total, t.payments, t.payers});
    }
    return out;
}

}  // namespace tracker::dashboard
