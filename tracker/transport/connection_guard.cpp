/*
 * Keeps a list of open connections and picks which to shut down when room is needed. A worker gets
 * its connection from admit, reports its state as it goes, and drops the ticket to take it off the
 * list. One mutex covers the list, states, flags and counters; functions ending in Locked expect
 * it to be held already. Cutting only marks a connection and shuts its socket down, so the entry
 * stays until its ticket is released.
 */
#include "tracker/transport/connection_guard.hpp"

#include <sys/socket.h>

#include <algorithm>

namespace tracker {

ConnectionGuard::ConnectionGuard(Limits limits) : _limits(limits) {}

void ConnectionGuard::Connection::idle() { _guard->setState(*this, State::Idle); }
void ConnectionGuard::Connection::reading() { _guard->setState(*this, State::Reading); }
void ConnectionGuard::Connection::answering() { _guard->setState(*this, State::Answering); }

bool ConnectionGuard::Connection::cut() const {
    std::lock_guard lock(_guard->_mutex);
    return _cut;
}

void ConnectionGuard::setState(Connection& connection, Connection::State state) {
    std::lock_guard lock(_mutex);
    connection._state = state;
    // Time counts from entering the state, so slowAfter measures the current request and not the
    // whole connection.
    connection._since = Clock::now();
}

ConnectionGuard::Ticket ConnectionGuard::admit(int fd, std::string address) {
    std::lock_guard lock(_mutex);
    if (_closed) {
        ++_refusedCount;
        return nullptr;
    }
    // Cut connections stay listed until released but no longer count. With perAddress 128 and 128
    // live ones, cutting one leaves 127, and the newcomer makes 128 again.
    const auto sameAddress = static_cast<std::size_t>(std::count_if(
        _open.begin(), _open.end(), [&](const Connection* c) { return c->_address == address && !c->_cut; }));
    if (sameAddress >= _limits.perAddress) {
        // Within one address the newcomer wins over the oldest unfinished request: a slow
        // sender is by now the oldest, a real client's request takes milliseconds.
        Connection* victim = victimLocked(&address, Clock::now(), false);
        if (victim == nullptr) {
            ++_refusedCount;
            return nullptr;
        }
        cutLocked(*victim);
    }
    auto* connection = new Connection();
    connection->_fd = fd;
    connection->_address = std::move(address);
    connection->_since = Clock::now();
    connection->_guard = this;
    _open.push_back(connection);
    // The deleter calls back into this guard, so the guard must outlive its tickets, and the last
    // ticket must not be dropped while _mutex is held.
    return Ticket(connection, [this](Connection* c) { release(c); });
}

void ConnectionGuard::release(Connection* connection) {
    {
        std::lock_guard lock(_mutex);
        _open.remove(connection);
    }
    delete connection;
}

bool ConnectionGuard::cutLocked(Connection& connection) {
    if (connection._cut) {
        return false;
    }
    connection._cut = true;
    ::shutdown(connection._fd, SHUT_RDWR);
    ++_cutCount;
    return true;
}

ConnectionGuard::Connection* ConnectionGuard::victimLocked(const std::string* address, Clock::time_point now,
                                                           bool onlySlow) {
    Connection* oldestIdle = nullptr;
    Connection* slowest = nullptr;
    for (Connection* c : _open) {
        if (c->_cut || (address != nullptr && c->_address != *address)) {
            continue;
        }
        if (c->_state == Connection::State::Idle) {
            if (oldestIdle == nullptr || c->_since < oldestIdle->_since) {
                oldestIdle = c;
            }
        } else if (c->_state == Connection::State::Reading &&
                   (!onlySlow || now - c->_since > _limits.slowAfter)) {
            if (slowest == nullptr || c->_since < slowest->_since) {
                slowest = c;
            }
        }
    }
    // An idle connection goes first even when a reading one is older. Answering ones are not
    // candidates, so the result can be null with a full list.
    return oldestIdle != nullptr ? oldestIdle : slowest;
}

std::size_t ConnectionGuard::relieve(std::size_t count) {
    std::lock_guard lock(_mutex);
    const auto now = Clock::now();
    std::size_t done = 0;
    while (done < count) {
        Connection* victim = victimLocked(nullptr, now, true);
        if (victim == nullptr) {
            break;
        }
        // This sets _cut, so the next search skips the connection and the loop moves on to
        // another.
        cutLocked(*victim);
        ++done;
    }
    return done;
}

void ConnectionGuard::close() {
    std::lock_guard lock(_mutex);
    // Set under the same lock as the cuts, so no newcomer can slip in between.
    _closed = true;
    for (Connection* c : _open) {
        cutLocked(*c);
    }
}

void ConnectionGuard::reopen() {
    std::lock_guard lock(_mutex);
    _closed = false;
}

std::size_t ConnectionGuard::size() const {
    std::lock_guard lock(_mutex);
    // Includes cut connections whose tickets are still held.
    return _open.size();
}

std::size_t ConnectionGuard::cutCount() const {
    std::lock_guard lock(_mutex);
    return _cutCount;
}

std::size_t ConnectionGuard::refusedCount() const {
    std::lock_guard lock(_mutex);
    return _refusedCount;
}

}  // namespace tracker
