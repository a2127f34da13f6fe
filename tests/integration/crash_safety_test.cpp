// The built skydive executable is killed with SIGKILL again and again on one
// data directory (at boot, anywhere in a level, while a progress report is
// held on the wire, and right after the tracker stored a report but before
// the game heard back) and restarted each time; a last run plays to its end.
// After every kill the preference store opens cleanly and every stored value
// still reads; at the end the tracker holds every level the runs completed.
// Every report carries an Idempotency-Key kept with its stored copy, so a kill between
// delivery and deletion resends the same key and the tracker stores it once: neither
// losses nor duplicates are allowed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/stored_player_progress.hpp"
#include "platform/core/console.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "platform/serial/record_json.hpp"
#include "runtime/utils/json.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/local_tracker.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/headless_game.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using NuvixGM::NvxGmPlayerProgress;

constexpr std::int32_t kGameId = 9;
constexpr const char* kSecret = "crash-safety-key";
constexpr std::uint32_t kSeed = 20240611;
constexpr int kKills = 20;
constexpr int kFinalLevels = 3;
constexpr auto kRunLimit = 60s;  // a run that is not killed ends by itself well before this

using testsupport::readFile;

// The game as a child process with stdout and stderr in one file.
class Child {
public:
    static std::optional<Child> spawn(const std::vector<std::string>& args, const fs::path& output) {
        const pid_t pid = testsupport::spawnProcess(args, testsupport::withoutKeyVariable(output));
        if (pid < 0) return std::nullopt;
        return Child(pid);
    }

    pid_t pid() const { return _pid; }
    // True once the child has ended; it is not reaped, so its pid stays ours.
    bool ended() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == _pid;
    }
    bool waitEnded(std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ended()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Reaps the child; its wait status.
    int reap() {
        int status = 0;
        ::waitpid(_pid, &status, 0);
        return status;
    }

private:
    explicit Child(pid_t pid) : _pid(pid) {}
    pid_t _pid = 0;
};

// How a run is cut short.
enum class KillMoment { Boot, Anywhere, ReportOnTheWire, ReportJustStored };

const char* nameOf(KillMoment moment) {
    switch (moment) {
    case KillMoment::Boot:
        return "boot";
    case KillMoment::Anywhere:
        return "anywhere";
    case KillMoment::ReportOnTheWire:
        return "report on the wire";
    case KillMoment::ReportJustStored:
        return "report just stored";
    }
    return "?";
}

// Kills the armed child from the tracker's thread the moment the tracker has
// stored a progress report and not yet answered it.
class KillOnStoredReport {
public:
    void arm(pid_t pid) {
        std::lock_guard lock(_mutex);
        _pid = pid;
        _fired = false;
    }
    // False when the child was not killed this way.
    bool disarm() {
        std::lock_guard lock(_mutex);
        _pid = 0;
        return _fired;
    }
    void onTrackerLine(std::string_view line) {
        if (line.find("/updatePlayerProgress -> 200") == std::string_view::npos) return;
        std::lock_guard lock(_mutex);
        if (_pid == 0) return;
        ::kill(_pid, SIGKILL);
        _pid = 0;
        _fired = true;
    }

private:
    std::mutex _mutex;
    pid_t _pid = 0;
    bool _fired = false;
};

struct StoreCheck {
    bool ok = true;
    std::string problems;
    int progressLevel = 1;
    std::set<std::string> keysPresent;  // of the progress and settings keys
};

// Opens the install's preference store as the next start would and reads every value the
// game and the client keep there with their own readers.
StoreCheck checkPreferenceStore(const fs::path& dataDir) {
    StoreCheck check;
    const auto problem = [&check](const std::string& text) {
        check.ok = false;
        check.problems += text + "\n";
    };
    platform::ConsoleCapture console;
    {
        std::unique_ptr<platform::SqlitePreferenceStore> prefs =
            platform::SqlitePreferenceStore::open(dataDir);
        if (!prefs->isPersistent()) problem("the store fell back to memory");
        // The finished steps are a plain dictionary that lists the request on the wire too;
        // that request, with its key, has a value of its own.
        std::optional<NvxGmPlayerProgress::ProgressDictionary> finished;
        if (prefs->hasKey(NvxGmPlayerProgress::PlayerProgressKey)) {
            check.keysPresent.insert(NvxGmPlayerProgress::PlayerProgressKey);
            std::string error;
            const std::string text = prefs->getString(NvxGmPlayerProgress::PlayerProgressKey);
            finished = platform::fromJson<NvxGmPlayerProgress::ProgressDictionary>(text, &error);
            if (!finished) {
                problem(std::string(NvxGmPlayerProgress::PlayerProgressKey) + " does not read: " + error);
            } else if (text.rfind(R"({"m_keys":[)", 0) != 0 ||
                       text.find("\"sending\"") != std::string::npos) {
                problem(std::string(NvxGmPlayerProgress::PlayerProgressKey) + " is not the dictionary alone");
            }
        }
        if (prefs->hasKey(NvxGmPlayerProgress::PlayerProgressRequestKey)) {
            std::string error;
            const auto request = platform::fromJson<NuvixGM::Models::StoredProgressRequest>(
                prefs->getString(NvxGmPlayerProgress::PlayerProgressRequestKey), &error);
            if (!request) {
                problem(std::string(NvxGmPlayerProgress::PlayerProgressRequestKey) +
                        " does not read: " + error);
            } else if (request->idempotencyKey.size() != 32) {
                problem("the request on the wire has no Idempotency-Key");
            } else if (!request->remaining) {
                // On the wire: every step of it is still listed among the finished ones.
                for (const auto& step : request->progress) {
                    const auto* listed = finished ? finished->Find(step.Key()) : nullptr;
                    if (!listed || listed->stepCount < step.stepCount)
                        problem("the request's step " + step.Key() + " is not listed in " +
                                NvxGmPlayerProgress::PlayerProgressKey);
                }
            }
        }
        if (prefs->hasKey(NvxGmPlayerProgress::NonFinalizedPlayerProgressKey)) {
            check.keysPresent.insert(NvxGmPlayerProgress::NonFinalizedPlayerProgressKey);
            std::string error;
            if (!platform::fromJson<NvxGmPlayerProgress::ProgressDictionary>(
                    prefs->getString(NvxGmPlayerProgress::NonFinalizedPlayerProgressKey), &error))
                problem(std::string(NvxGmPlayerProgress::NonFinalizedPlayerProgressKey) +
                        " does not read: " + error);
        }
        if (prefs->hasKey("settings")) {
            check.keysPresent.insert("settings");
            try {
                if (!NuvixUtils::Json::Deserialize(prefs->getString("settings")).isMap())
                    problem("settings is not a JSON object");
            } catch (const NuvixUtils::JsonParseError& error) {
                problem(std::string("settings does not read: ") + error.what());
            }
        }
        if (prefs->hasKey("currentLevel")) {
            const int level = prefs->getInt("currentLevel", -1);
            if (level < 1 || level > 3) problem("currentLevel is " + std::to_string(level));
        }
        check.progressLevel = prefs->getInt(NvxGmPlayerProgress::ProgressLevel, 1);
        if (check.progressLevel < 1) problem("gmProgressLevel is " + std::to_string(check.progressLevel));
        const int gameStart = prefs->getInt(NvxGmPlayerProgress::GameStartKey, 0);
        if (gameStart != 0 && gameStart != 1) problem("gmProgressGameStart is " + std::to_string(gameStart));
    }
    for (const platform::ConsoleLine& line : console.lines()) {
        if (line.channel != platform::LogChannel::Info) problem("opening logged: " + line.text);
    }
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".corrupt") != std::string::npos) problem("a file was moved aside: " + name);
    }
    // Every app event line the social SDK finished writing reads as a JSON object.
    std::istringstream events(readFile(dataDir / "social-events.jsonl"));
    for (std::string line; std::getline(events, line);) {
        try {
            if (!NuvixUtils::Json::Deserialize(line).isMap()) problem("torn app event line: " + line);
        } catch (const NuvixUtils::JsonParseError&) {
            problem("torn app event line: " + line);
        }
    }
    return check;
}

class CrashSafety : public ::testing::Test {
protected:
    CrashSafety() {
        std::string pattern = (fs::temp_directory_path() / "skydive-crash-XXXXXX").string();
        if (::mkdtemp(pattern.data())) dir = pattern;
    }
    ~CrashSafety() override {
        tracker.reset();
        std::error_code ec;
        if (!dir.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir, ec);
    }

    std::vector<std::string> gameArgs(int levels) const {
        testsupport::HeadlessGame game;
        game.dataDir = dir / "game";
        game.trackerUrl = tracker->baseUrl();
        game.caFile = tracker->caFile();
        game.gameId = kGameId;
        game.keyFile = dir / "secret-key";
        game.levels = levels;
        game.seconds = 3600;
        game.debugLog = true;
        game.moreOptions = {"--settings", (dir / "settings.json").string(), "--events",
                            (dir / "events.txt").string()};
        return game.commandLine();
    }

    fs::path dir;
    KillOnStoredReport killOnStored;
    std::unique_ptr<tracker::LocalTracker> tracker;
};

TEST_F(CrashSafety, SigkillAtRandomMomentsLosesNoFinishedLevelAndCorruptsNoStoredValue) {
    ASSERT_FALSE(dir.empty());
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
    tracker::ServerOptions options;
    options.log = [this](std::string_view line) { killOnStored.onTrackerLine(line); };
    std::string error;
    tracker = tracker::LocalTracker::start(dir / "tracker", std::move(config), std::move(options), &error);
    ASSERT_TRUE(tracker) << error;

    std::ofstream(dir / "secret-key") << kSecret << "\n";
    ::chmod((dir / "secret-key").c_str(), 0600);
    // Persistent progress, and pauses that store the running steps, so that every progress key is written.
    std::ofstream(dir / "settings.json") << R"({"gameSettings": {"PersistentProgressEnabled": true}})";
    std::ofstream(dir / "events.txt") << "3 pause\n3.5 resume\n25 focus-lost\n25.5 focus\n"
                                         "50 pause\n50.5 resume\n90 focus-lost\n90.5 focus\n";

    std::mt19937 rng(kSeed);
    const KillMoment moments[] = {KillMoment::Boot, KillMoment::Anywhere, KillMoment::ReportOnTheWire,
                                  KillMoment::ReportJustStored};
    std::map<KillMoment, int> killsByMoment;
    int kills = 0;
    int runs = 0;
    int previousLevel = 1;
    std::map<std::string, int> keySeen;  // runs after which the key was stored
    std::string runLog;                  // one line per run, for failure messages

    // The kill runs ask for more levels than they can play before they are cut short.
    while (kills < kKills) {
        const KillMoment moment = moments[std::uniform_int_distribution<int>(0, 3)(rng)];
        const fs::path output = dir / ("run-" + std::to_string(runs) + ".txt");
        if (moment == KillMoment::ReportOnTheWire) {
            tracker::Fault hold;
            hold.delay = 400ms;
            hold.times = 1;
            ASSERT_TRUE(tracker->faults().set("/updatePlayerProgress", hold));
        }
        const std::uint64_t reportsBefore = tracker->server().hits("/updatePlayerProgress");
        std::optional<Child> child = Child::spawn(gameArgs(100), output);
        ASSERT_TRUE(child) << "cannot start " SKYDIVE_BINARY_DIR "/game/skydive";
        ++runs;

        bool killed = false;
        switch (moment) {
        case KillMoment::Boot:
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30'000)(rng)));
            killed = ::kill(child->pid(), SIGKILL) == 0;
            break;
        case KillMoment::Anywhere:
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(30'000, 700'000)(rng)));
            killed = ::kill(child->pid(), SIGKILL) == 0;
            break;
        case KillMoment::ReportOnTheWire: {
            // The tracker holds the report; the kill lands somewhere in the hold.
            const bool reached =
                tracker->server().waitForHits("/updatePlayerProgress", reportsBefore + 1, 20s);
            if (reached) {
                std::this_thread::sleep_for(
                    std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300'000)(rng)));
            }
            killed = ::kill(child->pid(), SIGKILL) == 0;
            tracker->faults().clear("/updatePlayerProgress");
            break;
        }
        case KillMoment::ReportJustStored:
            killOnStored.arm(child->pid());
            child->waitEnded(20s);
            killed = killOnStored.disarm();
            if (!killed) killed = ::kill(child->pid(), SIGKILL) == 0;  // no report in time
            break;
        }
        const bool ended = child->waitEnded(kRunLimit);
        if (!ended) ::kill(child->pid(), SIGKILL);
        const int status = child->reap();
        ASSERT_TRUE(ended) << "run " << runs << " hung";
        const bool byKill = killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (byKill) {
            ++kills;
            ++killsByMoment[moment];
        }

        const StoreCheck check = checkPreferenceStore(dir / "game");
        runLog += "run " + std::to_string(runs) + ": " + nameOf(moment) + (byKill ? ", killed" : ", ended") +
                  ", gmProgressLevel " + std::to_string(check.progressLevel) + "\n";
        ASSERT_TRUE(check.ok) << "after run " << runs << " (" << nameOf(moment) << "):\n"
                              << check.problems << readFile(output);
        EXPECT_GE(check.progressLevel, previousLevel) << "the level counter went back\n" << runLog;
        previousLevel = check.progressLevel;
        for (const std::string& key : check.keysPresent) ++keySeen[key];
        const std::string text = readFile(output);
        EXPECT_EQ(text.find("can NOT be read"), std::string::npos) << text;
        EXPECT_EQ(text.find("cannot be read"), std::string::npos) << text;
    }

    // The last run plays its levels and waits for its reports.
    const fs::path lastOutput = dir / "run-last.txt";
    std::optional<Child> last = Child::spawn(gameArgs(kFinalLevels), lastOutput);
    ASSERT_TRUE(last);
    ++runs;
    const bool ended = last->waitEnded(kRunLimit);
    if (!ended) ::kill(last->pid(), SIGKILL);
    const int status = last->reap();
    const std::string lastText = readFile(lastOutput);
    ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << lastText;
    EXPECT_NE(lastText.find(std::to_string(kFinalLevels) + " levels completed (after " +
                            std::to_string(kFinalLevels) + " levels)"),
              std::string::npos)
        << lastText;
    EXPECT_EQ(lastText.find("can NOT be read"), std::string::npos) << lastText;
    const StoreCheck check = checkPreferenceStore(dir / "game");
    ASSERT_TRUE(check.ok) << check.problems;
    EXPECT_GE(check.progressLevel, previousLevel + kFinalLevels);

    // Every level the install completed (the client's own counter) has reached the tracker.
    const int completed = check.progressLevel - 1;
    std::map<std::string, std::int64_t> delivered;  // won level steps by name, summed counts
    std::int64_t gameStarts = 0;
    std::int64_t replays = 0;
    for (const tracker::ProgressRow& row : tracker->store().progressSteps()) {
        if (row.step.stepName == NvxGmPlayerProgress::GameStartStepName) {
            gameStarts += row.step.stepCount;
        } else if (row.step.status == 1) {
            delivered[row.step.stepName] += row.step.stepCount;
        } else {
            replays += row.step.stepCount;
        }
    }
    int losses = 0;
    std::int64_t duplicates = 0;
    std::set<std::string> expected;
    for (int level = 1; level <= completed; ++level) {
        const std::string name = NvxGmPlayerProgress::LevelStepName(level);
        expected.insert(name);
        const auto found = delivered.find(name);
        if (found == delivered.end()) {
            ++losses;
            ADD_FAILURE() << name << " was completed but never reached the tracker\n" << runLog;
        } else {
            duplicates += found->second - 1;
        }
    }
    for (const auto& [name, count] : delivered) {
        EXPECT_EQ(expected.count(name), 1u)
            << name << " reached the tracker but the install never completed it";
    }
    EXPECT_GE(gameStarts, 1) << "GameStart never reached the tracker";
    duplicates += gameStarts > 1 ? gameStarts - 1 : 0;
    EXPECT_EQ(losses, 0);
    EXPECT_EQ(duplicates, 0) << "a resent report was stored twice\n" << runLog;
    EXPECT_FALSE(killsByMoment.empty());
    // The kills caught undelivered and running steps in the store, not just an empty one.
    EXPECT_GT(keySeen[NvxGmPlayerProgress::PlayerProgressKey], 0);
    EXPECT_GT(keySeen[NvxGmPlayerProgress::NonFinalizedPlayerProgressKey], 0);

    std::printf(
        "[ crash    ] seed %u: %d runs, %d kills survived (boot %d, anywhere %d, report on the wire %d, "
        "report just stored %d)\n",
        kSeed, runs, kills, killsByMoment[KillMoment::Boot], killsByMoment[KillMoment::Anywhere],
        killsByMoment[KillMoment::ReportOnTheWire], killsByMoment[KillMoment::ReportJustStored]);
    std::printf(
        "[ crash    ] level steps: %d completed, %zu delivered, %lld duplicates (GameStart %lld), "
        "%d losses; %lld replays\n",
        completed, delivered.size(), static_cast<long long>(duplicates), static_cast<long long>(gameStarts),
        losses, static_cast<long long>(replays));
    std::printf(
        "[ crash    ] stored after a kill: gmPlayerProgress %d times, gmNonFinalizedPlayerProgress %d, "
        "settings %d\n",
        keySeen[NvxGmPlayerProgress::PlayerProgressKey],
        keySeen[NvxGmPlayerProgress::NonFinalizedPlayerProgressKey], keySeen["settings"]);
}

}  // namespace
