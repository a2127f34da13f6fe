#include "tracker/transport/admission.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tracker {

Admission::~Admission() { clear(); }

Admission::Waiting Admission::hold(Waiting waiting) {
    _waiting.push_back(std::move(waiting));
    if (_waiting.size() <= _limits.capacity) {
        return {};
    }
    Waiting out = std::move(_waiting.front());
    _waiting.pop_front();
    return out;
}

bool Admission::poll(int listenFd, int wakeFd, std::chrono::milliseconds timeout, bool* listenReadable,
                     std::deque<Waiting>& ready, std::deque<Waiting>& expired) {
    auto now = Clock::now();
    if (!_waiting.empty()) {
        const auto first =
            std::chrono::ceil<std::chrono::milliseconds>(_waiting.front().since + _limits.firstByte - now);
        timeout = std::clamp(first, std::chrono::milliseconds(0), timeout);
    }
    std::vector<pollfd> fds;
    fds.reserve(_waiting.size() + 2);
    fds.push_back({wakeFd, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    for (const Waiting& w : _waiting) {
        fds.push_back({w.fd, POLLIN, 0});
    }
    const int n = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    *listenReadable = n > 0 && (fds[1].revents & POLLIN) != 0;
    const bool woken = n > 0 && (fds[0].revents & POLLIN) != 0;
    now = Clock::now();
    std::deque<Waiting> still;
    for (std::size_t i = 0; i < _waiting.size(); ++i) {
        Waiting& w = _waiting[i];
        if (n > 0 && fds[i + 2].revents != 0) {
            ready.push_back(std::move(w));  // data, or an error the worker sees at once
        } else if (now - w.since >= _limits.firstByte) {
            expired.push_back(std::move(w));
        } else {
            still.push_back(std::move(w));
        }
    }
    _waiting.swap(still);
    return woken;
}

void Admission::clear() {
    for (const Waiting& w : _waiting) {
        ::close(w.fd);
    }
    _waiting.clear();
}

}  // namespace tracker
