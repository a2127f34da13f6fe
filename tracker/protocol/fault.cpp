/*
 * Holds the faults set for endpoints and hands each request its own copy. One mutex guards the
 * map, and take() looks up and counts down under a single lock, so concurrent requests cannot use
 * a fault more often than `times` allows.
 */
#include "tracker/protocol/fault.hpp"

namespace tracker {

bool Fault::valid() const {
    // A `times` of 0 is refused because take() counts down only positive values and would never
    // remove it.
    return delay.count() >= 0 && (!status || (*status >= 100 && *status <= 599)) && times != 0 && times >= -1;
}

bool FaultSwitch::set(std::string_view endpoint, Fault fault) {
    if (!fault.valid() || endpoint.empty()) {
        return false;
    }
    std::lock_guard lock(_mutex);
    _faults.insert_or_assign(std::string(endpoint), std::move(fault));
    return true;
}

void FaultSwitch::clear(std::string_view endpoint) {
    std::lock_guard lock(_mutex);
    if (const auto it = _faults.find(endpoint); it != _faults.end()) {
        _faults.erase(it);
    }
}

void FaultSwitch::clearAll() {
    std::lock_guard lock(_mutex);
    _faults.clear();
}

bool FaultSwitch::empty() const {
    std::lock_guard lock(_mutex);
    return _faults.empty();
}

std::optional<Fault> FaultSwitch::take(std::string_view endpoint) {
    std::lock_guard lock(_mutex);
    auto it = _faults.find(endpoint);
    if (it == _faults.end()) {
        it = _faults.find(kAllEndpoints);
    }
    if (it == _faults.end()) {
        return std::nullopt;
    }
    // Copied before the countdown, since the last use erases the entry.
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) {
        _faults.erase(it);
    }
    return fault;
}

}  // namespace tracker
