// The game's secret key never leaves the request that carries it: the whole
// flow runs (the skydive-tracker binary, the headless game with the debug
// log for three levels, a run with a key the tracker refuses, runs cut short
// by SIGABRT and SIGSEGV) and every output is searched for the key, plain and
// encoded: the game's and the tracker's console, the tracker's report and
// database (every column of every table, and the raw files), and every file
// in the game's data directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/temp_dir.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/headless_game.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kGameId = 3;

using testsupport::readFile;

// A key no file would hold by chance, with characters a form must encode.
std::string distinctiveKey(std::string& core) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    core = hex;
    return "Sk+" + core + "/=&%;q";
}

std::string percentEncoded(const std::string& text, bool upper) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char code[4];
            std::snprintf(code, sizeof code, upper ? "%%%02X" : "%%%02x", c);
            out += code;
        }
    }
    return out;
}

std::string base64(const std::string& text) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
    }
    // The padded tail is left out: the full groups are enough to recognise it.
    return out;
}

// Every form of the key worth looking for; the random core alone catches the rest.
std::vector<std::string> keyForms(const std::string& key, const std::string& core) {
    std::string jsonEscaped;
    for (char c : key) {
        if (c == '/')
            jsonEscaped += "\\/";
        else
            jsonEscaped += c;
    }
    return {key, percentEncoded(key, true), percentEncoded(key, false), jsonEscaped, core, base64(key)};
}

// Where a text holds a form of the key; empty when it holds none.
std::string leakIn(const std::string& text, const std::vector<std::string>& forms) {
    for (const std::string& form : forms) {
        if (text.find(form) != std::string::npos) return form;
    }
    return {};
}

// A child without the key variable in its environment, stdout and stderr in one file.
std::optional<pid_t> spawn(const std::vector<std::string>& args, const fs::path& output) {
    const pid_t pid = testsupport::spawnProcess(args, testsupport::withoutKeyVariable(output));
    if (pid < 0) return std::nullopt;
    return pid;
}

// The wait status, or nothing when the child outlived `limit` (it is killed then).
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(2ms);
    }
    return status;
}

// The value of "PREFIX..." on the first line of the file that has it.
std::string lineValue(const fs::path& file, const std::string& prefix) {
    std::istringstream lines(readFile(file));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return {};
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every value of every table of an SQLite file, as text, one per line.
std::string sqliteText(const fs::path& file, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = "cannot open " + file.string();
        sqlite3_close(db);
        return {};
    }
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
    while (list && sqlite3_step(list) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    }
    sqlite3_finalize(list);
    std::string text;
    for (const std::string& table : tables) {
        // Table names come from the file's own schema, quoted as identifiers.
        std::string quoted = "\"";
        for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted).c_str(), -1, &rows, nullptr) != SQLITE_OK) {
            *error += "cannot read table " + table + "\n";
            continue;
        }
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(rows); ++column) {
                const void* bytes = sqlite3_column_blob(rows, column);
                const int size = sqlite3_column_bytes(rows, column);
                if (bytes) text.append(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
                text += "\n";
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    if (tables.empty()) *error += "no tables in " + file.string() + "\n";
    return text;
}

class SecretKeyLeak : public ::testing::Test {
protected:
    SecretKeyLeak() {
        // A crashed child leaves no core behind in the working directory.
        ::getrlimit(RLIMIT_CORE, &_coreLimit);
        rlimit none = _coreLimit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~SecretKeyLeak() override {
        if (trackerPid) {
            ::kill(*trackerPid, SIGTERM);
            waitFor(*trackerPid, 10s);
        }
        ::setrlimit(RLIMIT_CORE, &_coreLimit);
    }

    std::vector<std::string> gameArgs(const fs::path& keyFile, const fs::path& dataDir) const {
        testsupport::HeadlessGame game;
        game.dataDir = dataDir;
        game.trackerUrl = url;
        game.caFile = caFile;
        game.gameId = kGameId;
        game.keyFile = keyFile;
        game.seconds = 3600;
        game.debugLog = true;
        return game.commandLine();
    }

    // Waits until the tracker's log holds `count` lines with `text`.
    bool waitForTrackerLines(const std::string& text, std::size_t count,
                             std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (countOf(readFile(trackerLog), text) < count) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    testsupport::TempDir tmp;
    fs::path dir = tmp.path();
    fs::path trackerLog;
    std::optional<pid_t> trackerPid;
    std::string url;
    std::string caFile;

private:
    rlimit _coreLimit{};
};

TEST_F(SecretKeyLeak, TheKeyAppearsInNoOutputNoStoredDataAndNoFileOfTheWholeFlow) {
    ASSERT_FALSE(dir.empty());
    std::string core;
    const std::string key = distinctiveKey(core);
    std::string wrongCore;
    const std::string wrongKey = distinctiveKey(wrongCore);
    const fs::path keyFile = dir / "keys" / "secret-key";
    const fs::path wrongKeyFile = dir / "keys" / "wrong-key";
    fs::create_directories(dir / "keys");
    std::ofstream(keyFile) << key << "\n";
    std::ofstream(wrongKeyFile) << wrongKey << "\n";
    ::chmod(keyFile.c_str(), 0600);
    ::chmod(wrongKeyFile.c_str(), 0600);
    std::vector<std::string> forms = keyForms(key, core);
    for (const std::string& form : keyForms(wrongKey, wrongCore)) forms.push_back(form);

    // The tracker binary, as scripts/run.sh starts it.
    const fs::path trackerDir = dir / "tracker";
    trackerLog = dir / "tracker.txt";
    trackerPid = spawn({SKYDIVE_BINARY_DIR "/tracker/skydive-tracker", "serve", "--data-dir",
                        trackerDir.string(), "--host", "127.0.0.1", "--port", "0", "--game-id",
                        std::to_string(kGameId), "--secret-key-file", keyFile.string()},
                       trackerLog);
    ASSERT_TRUE(trackerPid);
    for (int i = 0; i < 500 && url.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        url = lineValue(trackerLog, "listening on ");
    }
    ASSERT_FALSE(url.empty()) << readFile(trackerLog);
    caFile = lineValue(trackerLog, "CA certificate: ");
    if (fs::path(caFile).is_relative()) caFile = (fs::current_path() / caFile).string();

    std::vector<fs::path> outputs;

    // The whole flow: three levels with the debug log on.
    const fs::path gameDir = dir / "game";
    outputs.push_back(dir / "game.txt");
    std::vector<std::string> args = gameArgs(keyFile, gameDir);
    args.insert(args.end(), {"--levels", "3"});
    std::optional<pid_t> game = spawn(args, outputs.back());
    ASSERT_TRUE(game);
    std::optional<int> status = waitFor(*game, 60s);
    const std::string gameText = readFile(outputs.back());
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << gameText;
    ASSERT_NE(gameText.find("3 levels completed (after 3 levels)"), std::string::npos) << gameText;
    ASSERT_NE(gameText.find("[DEBUG]"), std::string::npos) << "the debug log was on";

    // A key the tracker refuses: the refusal is logged on both sides, neither key with it.
    const std::size_t initializesBefore = countOf(readFile(trackerLog), "/initialize ->");
    outputs.push_back(dir / "wrong-key.txt");
    args = gameArgs(wrongKeyFile, dir / "game-wrong-key");
    args.insert(args.end(), {"--levels", "1"});
    game = spawn(args, outputs.back());
    ASSERT_TRUE(game);
    EXPECT_TRUE(waitForTrackerLines("/initialize ->", initializesBefore + 1, 20s)) << readFile(trackerLog);
    std::this_thread::sleep_for(300ms);  // the refusal reaches the game's log
    ::kill(*game, SIGTERM);
    status = waitFor(*game, 30s);
    EXPECT_TRUE(status) << readFile(outputs.back());

    // Crashes in the middle of a run, on the working install.
    for (int signal : {SIGABRT, SIGSEGV}) {
        outputs.push_back(dir / ("crash-" + std::to_string(signal) + ".txt"));
        args = gameArgs(keyFile, gameDir);
        args.insert(args.end(), {"--levels", "100"});
        const std::size_t reportsBefore = countOf(readFile(trackerLog), "/updatePlayerProgress ->");
        game = spawn(args, outputs.back());
        ASSERT_TRUE(game);
        EXPECT_TRUE(waitForTrackerLines("/updatePlayerProgress ->", reportsBefore + 1, 20s));
        ::kill(*game, signal);
        status = waitFor(*game, 30s);
        ASSERT_TRUE(status);
        // Killed by it, or (a sanitizer build) its report printed and then a failure status,
        // or an abort when the sanitizer is told to abort on errors.
        const bool died = WIFSIGNALED(*status) ? WTERMSIG(*status) == signal || WTERMSIG(*status) == SIGABRT
                                               : WEXITSTATUS(*status) != 0;
        EXPECT_TRUE(died) << readFile(outputs.back());
    }

    // The tracker's report, then the tracker stopped so that its files are complete.
    outputs.push_back(dir / "report.txt");
    std::optional<pid_t> report =
        spawn({SKYDIVE_BINARY_DIR "/tracker/skydive-tracker", "report", "--data-dir", trackerDir.string()},
              outputs.back());
    ASSERT_TRUE(report);
    status = waitFor(*report, 30s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(outputs.back());
    EXPECT_NE(readFile(outputs.back()).find("L003"), std::string::npos) << readFile(outputs.back());
    ::kill(*trackerPid, SIGTERM);
    status = waitFor(*trackerPid, 20s);
    trackerPid.reset();
    EXPECT_TRUE(status);
    outputs.push_back(trackerLog);

    int searched = 0;
    for (const fs::path& output : outputs) {
        const std::string text = readFile(output);
        EXPECT_EQ(leakIn(text, forms), "") << output << " holds the key:\n" << text;
        ++searched;
    }
    // Every file the game and the tracker left, byte for byte (the key files live elsewhere).
    for (const fs::path& root : {gameDir, dir / "game-wrong-key", trackerDir}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(leakIn(readFile(entry.path()), forms), "") << entry.path() << " holds the key";
            ++searched;
        }
    }
    // And every stored value, read back through SQLite (the write-ahead log included).
    std::string error;
    const std::string trackerData = sqliteText(trackerDir / "tracker.db", &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NE(trackerData.find("L003"), std::string::npos) << "the tracker stored the levels";
    EXPECT_NE(trackerData.find("deviceId"), std::string::npos) << "the stored forms were read";
    EXPECT_EQ(leakIn(trackerData, forms), "") << "the tracker's database holds the key";
    error.clear();
    const std::string prefsData = sqliteText(gameDir / "prefs.sqlite", &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NE(prefsData.find("currentLevel"), std::string::npos) << "the preferences were read";
    EXPECT_EQ(leakIn(prefsData, forms), "") << "the preference store holds the key";
    EXPECT_TRUE(fs::exists(gameDir / "social-events.jsonl"));
    std::printf(
        "[ secret   ] key of %zu characters in %zu forms: searched %d outputs and files, "
        "%zu + %zu bytes of SQLite values\n",
        key.size(), forms.size() / 2, searched, trackerData.size(), prefsData.size());
}

}  // namespace
