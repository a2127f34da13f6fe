#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tracker {

// Copies a SQLite WAL back into the database on a thread and connection of its own. SQLite's
// own checkpoint runs in the committing connection, after the commit that crosses its
// threshold: the single writer then writes and syncs the database file too while every
// request of the next group waits. A passive checkpoint never blocks the writer, and the
// WAL stays as durable as before (each commit is synced in it first).
class WalCheckpointer {
public:
    static constexpr int kPages = 1000;  // SQLite's own threshold

    // Takes over checkpoints of `writer` (an open WAL connection to `file`).
    WalCheckpointer(sqlite3* writer, const std::filesystem::path& file);
    ~WalCheckpointer();  // stops the thread; SQLite checkpoints at the last close
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    bool running() const { return _db != nullptr; }

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    void run();

    sqlite3* _writer;
    sqlite3* _db = nullptr;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _wanted = false;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace tracker
