/*
 * Polls the admin token file from a background thread and passes freshly read tokens to a callback
 * when the file's stat data changes or reread asks for it. The stop and asked flags are shared
 * under _mutex, and the condition variable cuts the wait short.
 */
#include "tracker/dashboard/admin_token_watch.hpp"

#include <sys/stat.h>

namespace tracker::dashboard {

AdminTokenWatch::AdminTokenWatch(std::string path, OnTokens onTokens, Log log)
    : _path(std::move(path)), _onTokens(std::move(onTokens)), _log(std::move(log)) {
    // Set before the thread starts, as run then uses _seen without a lock shared with the
    // constructor.
    _seen = look();
    _thread = std::thread([this] { run(); });
}

AdminTokenWatch::~AdminTokenWatch() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

void AdminTokenWatch::reread() {
    {
        std::lock_guard lock(_mutex);
        _asked = true;
    }
    _wake.notify_all();
}

AdminTokenWatch::Seen AdminTokenWatch::look() const {
    struct stat info {};
    if (::stat(_path.c_str(), &info) != 0) return {};
    // The change time also moves when an edit keeps the size the same.
    return {static_cast<unsigned long long>(info.st_ino), static_cast<unsigned long long>(info.st_size),
            static_cast<unsigned long long>(info.st_mode),
            static_cast<long long>(info.st_ctim.tv_sec) * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

void AdminTokenWatch::run() {
    std::unique_lock lock(_mutex);
    while (!_stop) {
        _wake.wait_for(lock, kPollInterval, [this] { return _stop || _asked; });
        if (_stop) break;
        const Seen now = look();
        if (!_asked && now == _seen) continue;
        _asked = false;
        // Recorded before the read, so a change made during it shows up at the next poll.
        _seen = now;
        // Released so that reread need not wait for the file or the callback.
        lock.unlock();
        std::string error;
        if (auto tokens = readAdminTokens(_path, &error)) {
            const std::size_t count = tokens->size();
            _onTokens(std::move(*tokens));
            _log("admin token file " + _path + " read again: " + std::to_string(count) +
                 " token(s); sessions of other tokens are over");
        } else {
            _log("admin token file not read again, the tokens before stay: " + error);
        }
        lock.lock();
    }
}

}  // namespace tracker::dashboard
