#pragma once
// Reads the admin token file again when it changes (or when asked, on SIGHUP), so a
// rotated token takes effect without a restart and the old one's sessions end.

#include "tracker/dashboard/admin_access.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tracker::dashboard {

class AdminTokenWatch {
public:
    using OnTokens = std::function<void(AdminTokens)>;
    using Log = std::function<void(std::string_view)>;
    // How often the file's inode, size and change time are looked at: a rotated token is
    // refused within this (a second at most, with room).
    static constexpr std::chrono::milliseconds kPollInterval{200};

    // `onTokens` gets every good reading after the first; a bad one is logged and the tokens
    // in force stay (a half-written or chmod-ed file locks no one out).
    AdminTokenWatch(std::string path, OnTokens onTokens, Log log);
    ~AdminTokenWatch();
    AdminTokenWatch(const AdminTokenWatch&) = delete;
    AdminTokenWatch& operator=(const AdminTokenWatch&) = delete;

    void reread();  // read the file now, changed or not

private:
    struct Seen {
        unsigned long long inode = 0, size = 0, mode = 0;
        long long changed = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen look() const;
    void run();

    std::string _path;
    OnTokens _onTokens;
    Log _log;
    Seen _seen;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    bool _asked = false;
    std::thread _thread;
};

}  // namespace tracker::dashboard
