/*
 * Checks what the SQLite-backed preference store does with its file: values outlive a reopening or
 * a killed process, damaged files are set aside, and locked or impossible locations lead to a
 * store held in memory. Most tests write through one store, close it, change the file or its
 * surroundings, and open a second store on the same directory. Closing matters, because it moves
 * the write-ahead log into the main file, which the damage then has to hit. The console capture
 * shows which problems were reported, and must stay empty where nothing went wrong.
 */
#include "platform/prefs/sqlite_preference_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/console.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"

namespace fs = std::filesystem;

namespace platform {
namespace {

using testsupport::readFile;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a database file directly, as another program would.
void runSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // A non-fatal check, so the message is freed and the connection closed even when the SQL
    // fails.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    // Closing the last connection folds the log into the main file, so the change does not wait in
    // a separate log.
    sqlite3_close(db);
}

// Lists the files or directories a store has set aside, in no particular order. Companions ending
// in -wal, -shm or -journal are left out, so one damaged store counts as one copy.
std::vector<fs::path> corruptCopies(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("prefs.sqlite.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm") &&
            !name.ends_with("-journal")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Text values that must come back byte for byte (and keys that must stay data).
const std::pair<std::string, std::string> kAwkwardEntries[] = {
    {"quotes", R"(she said "it's" \ fine)"},
    {"x'); DROP TABLE prefs; --", "'; DELETE FROM prefs WHERE '1'='1"},
    {"unicode", "çanta \xF0\x9F\xAA\x82 \xE2\x82\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
    {"controls", std::string("tab\tnew\nline\x01\x1F\x7F")},
    {"long", std::string(3 * 1024 * 1024, 'x') + "end"},
    {"", "the empty key"},
    {"json", R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1}]})"},
};

class SqlitePreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    // Spells out the name the store gives its database; the tests use it to reach the file without
    // going through the store.
    fs::path file() const { return dir.path() / "prefs.sqlite"; }

    testsupport::TempDir dir;
};

TEST_F(SqlitePreferenceStoreTest, ValuesSurviveReopening) {
    ConsoleCapture console;
    // A NaN with its quiet bit clear. Widening it to double would usually set that bit, and SQLite
    // turns a NaN bound as a real into NULL, so only storing the exact bits brings it back.
    const std::uint32_t nanBits = 0x7FA00042u;
    {
        auto store = SqlitePreferenceStore::open(dir.path());
        ASSERT_TRUE(store->isPersistent());
        EXPECT_EQ(store->path(), file());
        store->setInt("currentLevel", 3);
        store->setInt("gone", 1);
        store->setFloat("third", 1.0f / 3.0f);
        store->setFloat("negativeZero", -0.0f);
        store->setFloat("nan", std::bit_cast<float>(nanBits));
        store->setString("kind", "first");
        store->setInt("kind", 7);  // the newer kind wins on disk too
        for (const auto& [key, value] : kAwkwardEntries) store->setString(key, value);
        store->deleteKey("gone");
    }
    // The first store has been closed at the end of its scope, so everything read from here on
    // comes from disk.
    auto store = SqlitePreferenceStore::open(dir.path());
    ASSERT_TRUE(store->isPersistent());
    EXPECT_EQ(store->getInt("currentLevel"), 3);
    EXPECT_FALSE(store->hasKey("gone"));
    EXPECT_EQ(store->getFloat("third"), 1.0f / 3.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store->getFloat("negativeZero")), 0x80000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store->getFloat("nan")), nanBits);
    EXPECT_EQ(store->getInt("kind"), 7);
    // Shows that the later integer replaced the text row and did not end up beside it.
    EXPECT_EQ(store->getString("kind", "none"), "none");
    for (const auto& [key, value] : kAwkwardEntries) {
        ASSERT_TRUE(store->hasKey(key)) << key;
        // Uses a plain boolean so that a mismatch does not print a value of several megabytes.
        EXPECT_TRUE(store->getString(key) == value) << key;
    }
    EXPECT_EQ(console.joined(), "");
}

TEST_F(SqlitePreferenceStoreTest, DeleteAllIsPersisted) {
    {
        auto store = SqlitePreferenceStore::open(dir.path());
        store->setInt("a", 1);
        store->setString("b", "2");
        store->deleteAll();
        // A write after the wipe must survive too, which fails if the deletion reaches the disk
        // late or out of order.
        store->setInt("after", 5);
    }
    auto store = SqlitePreferenceStore::open(dir.path());
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_EQ(store->getInt("after"), 5);
}

TEST_F(SqlitePreferenceStoreTest, CreatesTheDataDirectoryInWriteAheadMode) {
    // Two missing levels, so creating only the last directory would not be enough.
    const fs::path nested = dir.path() / "deeper" / "data";
    auto store = SqlitePreferenceStore::open(nested);
    ASSERT_TRUE(store->isPersistent());
    store->setInt("x", 1);
    EXPECT_TRUE(fs::exists(nested / "prefs.sqlite"));
    // While the store is open its commits sit in the write-ahead log.
    EXPECT_GT(fs::file_size(nested / "prefs.sqlite-wal"), 0u);
}

TEST_F(SqlitePreferenceStoreTest, WritesSurviveAKilledProcess) {
    // The pipe tells the parent when the child has finished writing, so the kill cannot come too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Forks before the parent opens any store, since an SQLite connection must not be carried
    // across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto store = SqlitePreferenceStore::open(dir.path());
        bool ok = store->isPersistent();
        store->setInt("currentLevel", 2);
        store->setFloat("qualitySetting", 0.1f);
        store->setString("gmPlayerProgress", R"({"m_keys":[],"m_values":[]})");
        for (int i = 0; i < 100; ++i) store->setInt("n" + std::to_string(i), i);
        store->deleteKey("n0");
        // A failed assertion in the child would not reach the parent's test result, so success
        // travels back as this byte.
        const char signal = ok ? '1' : '0';
        [[maybe_unused]] auto written = ::write(ready[1], &signal, 1);
        // Keeps the child from returning into the test runner or running the store's destructor,
        // which would close the database properly.
        for (;;) ::pause();  // killed here, mid-run, with the store still open
    }
    ::close(ready[1]);
    char signal = 0;
    // Blocks until the child reports. The parent has closed its own write end, so a child that
    // dies early gives end of file and a result of 0 in place of a hang.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the process is really gone, and its file locks with it, before the store is
    // opened again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Checked only after the kill, so a child that could not open its store is not left running.
    ASSERT_EQ(signal, '1') << "the child could not open its store";
    // Nothing was closed or checkpointed: the log holds the commits.
    ASSERT_GT(fs::file_size(file().string() + "-wal"), 0u);

    ConsoleCapture console;
    auto store = SqlitePreferenceStore::open(dir.path());
    ASSERT_TRUE(store->isPersistent());
    EXPECT_EQ(store->getInt("currentLevel"), 2);
    EXPECT_EQ(store->getFloat("qualitySetting"), 0.1f);
    EXPECT_EQ(store->getString("gmPlayerProgress"), R"({"m_keys":[],"m_values":[]})");
    EXPECT_FALSE(store->hasKey("n0"));
    // The default of -1 is never stored, so a lost row cannot pass as a value. n0 is left out
    // because the child deleted it.
    for (int i = 1; i < 100; ++i) EXPECT_EQ(store->getInt("n" + std::to_string(i), -1), i);
    EXPECT_EQ(console.joined(), "");
}

// One way to spoil a closed store. The function may replace the file by something else entirely,
// even a directory.
struct Damage {
    const char* name;
    // Spoils the store file (which holds key "kept" before this runs).
    void (*apply)(const fs::path& file);
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

const Damage kDamages[] = {
    {"GarbageBytes",
     [](const fs::path& file) {
         std::string bytes;
         // A fixed pattern, starting 7, 138, 13, keeps the test repeatable while never resembling
         // an SQLite header.
         for (int i = 0; i < 8192; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
         writeFile(file, bytes);
         writeFile(file.string() + "-wal", "not a log");
         writeFile(file.string() + "-shm", "not an index");
     }},
    {"PlainText", [](const fs::path& file) { writeFile(file, "currentLevel=3\n"); }},
    {"Truncated",
     [](const fs::path& file) {
         const auto size = fs::file_size(file);
         // Leaves the start of the file intact, so the header still looks valid while later pages
         // are missing.
         fs::resize_file(file, size / 2);
     }},
    {"HeaderOnly", [](const fs::path& file) { fs::resize_file(file, 60); }},
    {"ZeroedPages",
     [](const fs::path& file) {
         std::string bytes = readFile(file);
         // Keeps the first 4096 bytes, header included, so the file still identifies itself as a
         // database and the damage shows only further in.
         std::fill(bytes.begin() + 4096, bytes.end(), '\0');
         writeFile(file, bytes);
     }},
    {"WrongSchema",
     [](const fs::path& file) {
         // Builds a healthy database with foreign tables: being readable by SQLite is not enough
         // to be accepted as a store.
         fs::remove(file);
         runSql(file,
                "CREATE TABLE scores(name TEXT, points INTEGER); "
                "INSERT INTO scores VALUES('ayse', 10);");
     }},
    {"NewerSchemaVersion", [](const fs::path& file) { runSql(file, "PRAGMA user_version=2;"); }},
    {"ADirectory",
     [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
         // Puts a file inside, so the test can check that the directory was moved with its
         // contents.
         writeFile(file / "inside", "kept too");
     }},
};

// Reuses the directory and file() of the plain fixture and adds the kind of damage as the
// parameter.
class DamagedStoreTest : public SqlitePreferenceStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStoreTest, IsKeptAsideAndAFreshStoreWorks) {
    {
        auto store = SqlitePreferenceStore::open(dir.path());
        store->setString("kept", "old value");
        // Enough rows for several pages, so damage can hit the data.
        for (int i = 0; i < 200; ++i) store->setString("row" + std::to_string(i), std::string(300, 'r'));
    }
    // Runs after the store has closed; the contents are then recorded before the next open can
    // move them.
    GetParam().apply(file());
    const bool isDirectory = fs::is_directory(file());
    const std::string before = isDirectory ? readFile(file() / "inside") : readFile(file());
    // Empty for damage that leaves no log behind, in which case the comparison further down is
    // skipped.
    const std::string walBefore = readFile(file().string() + "-wal");

    ConsoleCapture console;
    auto store = SqlitePreferenceStore::open(dir.path());
    ASSERT_TRUE(store->isPersistent()) << console.joined();
    EXPECT_TRUE(console.contains(LogChannel::Error, "cannot be read")) << console.joined();
    EXPECT_TRUE(console.contains("prefs.sqlite.corrupt-")) << console.joined();
    // The replacement starts empty; nothing is carried over from the damaged file.
    EXPECT_FALSE(store->hasKey("kept"));

    const auto copies = corruptCopies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    // Compared as booleans: the contents are binary and large.
    EXPECT_TRUE((isDirectory ? readFile(copies[0] / "inside") : readFile(copies[0])) == before);
    if (!walBefore.empty()) {
        EXPECT_TRUE(readFile(copies[0].string() + "-wal") == walBefore);
    }

    store->setInt("fresh", 1);
    // Closes explicitly, because in the assignment below the new store is opened before the old
    // one would be destroyed.
    store.reset();
    // A new capture, so the errors reported for the damage do not count against the clean
    // reopening.
    ConsoleCapture quiet;
    store = SqlitePreferenceStore::open(dir.path());
    EXPECT_EQ(store->getInt("fresh"), 1);
    EXPECT_EQ(quiet.joined(), "");
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStoreTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlitePreferenceStoreTest, ALiveLogBesideADamagedFileMovesWithIt) {
    testsupport::TempDir copy;
    const fs::path copied = copy.path() / "prefs.sqlite";
    {
        auto store = SqlitePreferenceStore::open(dir.path());
        for (int i = 0; i < 200; ++i) store->setString("row" + std::to_string(i), std::string(300, 'r'));
        // Closing moves the 200 rows into the main file, where the later truncation can hit them.
        // The reopened store then leaves just the newest write in the log.
        store.reset();
        store = SqlitePreferenceStore::open(dir.path());
        store->setInt("inTheLog", 1);
        // Snapshot as a killed process leaves it: committed frames in the log.
        fs::copy_file(file(), copied);
        // Copied while the store is open, since closing it would empty and remove the log.
        fs::copy_file(file().string() + "-wal", copied.string() + "-wal");
    }
    // Only the main file of the snapshot is cut; the log beside it remains whole and has to be
    // preserved with it.
    fs::resize_file(copied, fs::file_size(copied) / 2);
    const std::string wal = readFile(copied.string() + "-wal");
    ASSERT_FALSE(wal.empty());

    ConsoleCapture console;
    auto store = SqlitePreferenceStore::open(copy.path());
    EXPECT_TRUE(console.contains(LogChannel::Error, "cannot be read")) << console.joined();
    const auto copies = corruptCopies(copy.path());
    ASSERT_EQ(copies.size(), 1u);
    // The log may be the only place holding the latest commits, so it must move byte for byte and
    // under the matching name.
    EXPECT_TRUE(readFile(copies[0].string() + "-wal") == wal);
    // A log left in place could otherwise be taken up by the new database and bring old entries
    // back.
    EXPECT_FALSE(store->hasKey("inTheLog"));
}

TEST_F(SqlitePreferenceStoreTest, RepeatedDamageNeverOverwritesAnEarlierCopy) {
    const std::string first = "first broken file, not a database at all......";
    const std::string second = "second broken file, different bytes...........";
    writeFile(file(), first);
    {
        ConsoleCapture console;
        // The returned store is destroyed at the end of the statement; opening alone is enough to
        // set the damaged file aside.
        SqlitePreferenceStore::open(dir.path());
    }
    // Overwrites the fresh database left by the first recovery, so the second one needs a new name
    // for its copy.
    writeFile(file(), second);
    {
        ConsoleCapture console;
        SqlitePreferenceStore::open(dir.path());
    }

    const auto copies = corruptCopies(dir.path());
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> contents{readFile(copies[0]), readFile(copies[1])};
    // Directory order is unspecified, so the contents are sorted; "first" comes before "second".
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{first, second}));
}

TEST_F(SqlitePreferenceStoreTest, AnEmptyFileIsAFreshStoreNotADamagedOne) {
    // SQLite treats a file of zero length as a new, empty database, so there is nothing here to
    // set aside or report.
    writeFile(file(), "");
    ConsoleCapture console;
    auto store = SqlitePreferenceStore::open(dir.path());
    EXPECT_TRUE(store->isPersistent());
    EXPECT_EQ(console.joined(), "");
    EXPECT_TRUE(corruptCopies(dir.path()).empty());
}

TEST_F(SqlitePreferenceStoreTest, FallsBackToMemoryWhenNoFileCanBeMade) {
    // A data directory under a regular file cannot be created, even by root.
    writeFile(dir.path() / "blocker", "a file");
    ConsoleCapture console;
    auto store = SqlitePreferenceStore::open(dir.path() / "blocker" / "data");
    EXPECT_FALSE(store->isPersistent());
    EXPECT_TRUE(console.contains(LogChannel::Error, "kept in memory only")) << console.joined();

    // The fallback must keep the ordinary behaviour for the rest of the run; it just does not last
    // beyond it.
    store->setInt("currentLevel", 2);
    store->setString("s", "text");
    EXPECT_EQ(store->getInt("currentLevel"), 2);
    EXPECT_EQ(store->getString("s"), "text");
    store->deleteAll();
    EXPECT_FALSE(store->hasKey("s"));
    store->save();
    // Neither the attempt to open nor the later save may alter the file in the way.
    EXPECT_EQ(readFile(dir.path() / "blocker"), "a file");
}

TEST_F(SqlitePreferenceStoreTest, AFileLockedByAnotherProgramIsLeftAlone) {
    {
        auto store = SqlitePreferenceStore::open(dir.path());
        store->setInt("kept", 1);
    }
    sqlite3* other = nullptr;
    // A raw connection plays the other program. In write-ahead mode BEGIN EXCLUSIVE alone still
    // admits readers, so exclusive locking mode is added to keep the store out completely.
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
        SQLITE_OK);
    {
        ConsoleCapture console;
        auto store = SqlitePreferenceStore::open(dir.path());
        EXPECT_FALSE(store->isPersistent());
        EXPECT_TRUE(console.contains(LogChannel::Error, "in use by another process")) << console.joined();
        // A lock is not damage: moving the file aside here would take it away from the program
        // using it.
        EXPECT_TRUE(corruptCopies(dir.path()).empty());
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // Exclusive locking mode holds its lock beyond the COMMIT, so only closing the connection lets
    // the next open succeed.
    sqlite3_close(other);
    auto store = SqlitePreferenceStore::open(dir.path());
    EXPECT_TRUE(store->isPersistent());
    EXPECT_EQ(store->getInt("kept"), 1);
}

TEST_F(SqlitePreferenceStoreTest, AFailedWriteIsReportedAndHoldsForTheRun) {
    auto store = SqlitePreferenceStore::open(dir.path());
    store->setInt("before", 1);

    // Another connection holding the write lock makes the store's commit fail.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // Takes the write lock alone, so the store remains open and readable while its own commit is
    // turned away.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        ConsoleCapture console;
        store->setInt("during", 2);
        EXPECT_TRUE(console.contains(LogChannel::Error, "cannot write 'during'")) << console.joined();
        // The value is still served for this run even though it never reached the disk.
        EXPECT_EQ(store->getInt("during"), 2);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    store->setInt("after", 3);
    store.reset();
    store = SqlitePreferenceStore::open(dir.path());
    EXPECT_EQ(store->getInt("before"), 1);
    // The failed write is not retried later: writes before and after it are on disk, this one is
    // gone.
    EXPECT_FALSE(store->hasKey("during"));
    EXPECT_EQ(store->getInt("after"), 3);
}

TEST_F(SqlitePreferenceStoreTest, SaveCheckpointsTheLogIntoTheFile) {
    auto store = SqlitePreferenceStore::open(dir.path(), {PreferenceSync::Full});
    // Measured before any write, as the baseline for the growth that save has to cause.
    const auto emptySize = fs::file_size(file());
    for (int i = 0; i < 50; ++i) store->setString("k" + std::to_string(i), std::string(500, 'v'));
    ConsoleCapture console;
    // Until now the 50 values, about 25,000 bytes, sit in the log; saving has to bring them into
    // the main file while the store stays open.
    store->save();
    EXPECT_GT(fs::file_size(file()), emptySize);
    EXPECT_EQ(console.joined(), "");
}

TEST_F(SqlitePreferenceStoreTest, AnUnreadableEntryIsSkippedAndTheRestLoads) {
    {
        auto store = SqlitePreferenceStore::open(dir.path());
        store->setInt("good", 1);
        store->setInt("bad", 2);
    }
    // Puts text where the row's kind calls for an integer. The database itself stays valid, so
    // this tests a bad entry and not a bad file.
    runSql(file(), "UPDATE prefs SET value = 'text' WHERE key = 'bad';");
    ConsoleCapture console;
    auto store = SqlitePreferenceStore::open(dir.path());
    EXPECT_TRUE(store->isPersistent());
    EXPECT_EQ(store->getInt("good"), 1);
    // The bad entry counts as absent, so readers get their default, and the file is neither
    // replaced nor set aside.
    EXPECT_FALSE(store->hasKey("bad"));
    EXPECT_TRUE(console.contains(LogChannel::Error, "unreadable entry 'bad'")) << console.joined();
}

}  // namespace
}  // namespace platform
