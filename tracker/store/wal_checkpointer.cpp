#include "tracker/store/wal_checkpointer.hpp"

#include <sqlite3.h>

namespace tracker {

WalCheckpointer::WalCheckpointer(sqlite3* writer, const std::filesystem::path& file) : _writer(writer) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(file.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(_db);
        _db = nullptr;
        return;  // the writer keeps SQLite's own checkpoints
    }
    sqlite3_busy_timeout(_db, 5000);
    _thread = std::thread([this] { run(); });
    // Replaces the writer's automatic checkpoint.
    sqlite3_wal_hook(writer, &WalCheckpointer::onCommit, this);
}

WalCheckpointer::~WalCheckpointer() {
    if (_db != nullptr) {
        sqlite3_wal_hook(_writer, nullptr, nullptr);
    }
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) {
        _thread.join();
    }
    sqlite3_close(_db);
}

int WalCheckpointer::onCommit(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kPages) {
        auto* checkpointer = static_cast<WalCheckpointer*>(self);
        {
            std::lock_guard lock(checkpointer->_mutex);
            checkpointer->_wanted = true;
        }
        checkpointer->_wake.notify_one();
    }
    return SQLITE_OK;
}

void WalCheckpointer::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _wanted || _stopping; });
        if (_stopping) {
            return;
        }
        _wanted = false;
        lock.unlock();
        // Passive: copies what no reader still needs and never waits for the writer. The
        // writer starts the WAL over once it has all been copied.
        sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

}  // namespace tracker
