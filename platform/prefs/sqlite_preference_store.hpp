#pragma once
// The install's preference store: one SQLite file, <dataDir>/prefs.sqlite.
//
// Write-through: every set and delete is committed before it returns, so a
// process killed at any point keeps everything it had written. Reads come
// from an in-memory copy and never touch SQLite. A file that cannot be read
// is renamed aside (never deleted) and a fresh store takes its place; when
// no file can be used at all the store keeps working in memory only.
// Everything logs through platform::Console and nothing throws.
// Main thread only, like the rest of the engine.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/prefs/memory_preference_store.hpp"
#include "platform/prefs/preference_store.hpp"

namespace platform {

// SQLite's synchronous setting. Normal (the default) survives any crash or
// kill of the process and keeps the file consistent on power loss, losing at
// most the last commits there; Full also fsyncs every commit, which costs a
// disk flush per write on the main thread.
enum class PreferenceSync { Normal, Full };

struct SqlitePreferenceOptions {
    PreferenceSync sync = PreferenceSync::Normal;
};

class SqlitePreferenceStore final : public PreferenceStore {
public:
    static constexpr std::string_view kFileName = "prefs.sqlite";

    // Always returns a usable store; check isPersistent() to know whether it
    // reached the disk. The data directory is created when missing.
    static std::unique_ptr<SqlitePreferenceStore> open(const std::filesystem::path& dataDir,
                                                       SqlitePreferenceOptions options = {});

    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    // False when the store fell back to memory: nothing outlives the process.
    bool isPersistent() const { return _db != nullptr; }
    const std::filesystem::path& path() const { return _path; }

    int getInt(std::string_view key, int defaultValue = 0) const override;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const override;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const override;

    void setInt(std::string_view key, int value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string_view value) override;

    bool hasKey(std::string_view key) const override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    // Writes are already committed; this also checkpoints the write-ahead
    // log into the main file, which flushes both to the disk.
    void save() override;

    class Database;  // the SQLite connection and its prepared statements

private:
    explicit SqlitePreferenceStore(std::filesystem::path path);

    std::filesystem::path _path;
    std::unique_ptr<Database> _db;
    MemoryPreferenceStore _cache;
};

}  // namespace platform
