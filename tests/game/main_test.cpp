// Runs the built skydive executable as scripts do, and checks exit status and output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"

namespace {

// Starts the game through the shell and matches text in what it prints. The fixture's run() waits
// for the game to end and hands back a RunResult with its status and both streams. The core limit
// test needs a live process, so it goes round run(): it starts the game in the background, polls
// /proc and then kills it. Runs within one test share the fixture's temporary directory, so data
// saved by one run is there for the next unless the test removes it.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

using testsupport::readFile;

class SkydiveBinary : public ::testing::Test {
protected:
    // The shell parses args as they stand, so a path in them needs its own single quotes. A second
    // call overwrites the two output files, which is why they are read back before returning.
    RunResult run(const std::string& args) const {
        const auto out = dir.path() / "stdout.txt";
        const auto err = dir.path() / "stderr.txt";
        // A data dir of its own, and no key from the caller's environment.
        const std::string command = "env -u SKYDIVE_SECRET_KEY '" SKYDIVE_BINARY_DIR
                                    "/game/skydive' --data-dir '" +
                                    dir.path().string() + "/data' " + args + " </dev/null >'" + out.string() +
                                    "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        RunResult result;
        // WEXITSTATUS has a meaning only after a normal exit. Otherwise the status is -1, which
        // matches neither the 0 nor the 2 the tests expect.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    testsupport::TempDir dir;
};

}  // namespace

TEST_F(SkydiveBinary, BadOptionsExitWithStatusTwoAndAUsageMessage) {
    const auto badEvents = dir.write("bad.events", "0.5 jump\n").string();
    const std::string cases[] = {
        "--no-such-option",
        "--headless --seconds 0",
        "--headless --tracker-url http://127.0.0.1:8443/tracker",
        "--headless --game-id 0",
        "--headless --events '" + badEvents + "'",
    };
    for (const std::string& args : cases) {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("skydive: "), std::string::npos) << args << "\n" << r.err;
        EXPECT_NE(r.err.find("Usage: skydive [OPTIONS]"), std::string::npos) << args << "\n" << r.err;
        // The "Ran " summary ends a run, so its absence shows the options were refused before any
        // frame.
        EXPECT_EQ(r.err.find("Ran "), std::string::npos) << "nothing ran: " << args;
    }
    EXPECT_NE(run("--headless --events '" + badEvents + "'").err.find(badEvents + ":1: unknown event 'jump'"),
              std::string::npos);
}

TEST_F(SkydiveBinary, HelpGoesToStdoutWithStatusZero) {
    const RunResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: skydive [OPTIONS]"), std::string::npos);
    EXPECT_NE(r.out.find("--screenshot-at"), std::string::npos);
}

TEST_F(SkydiveBinary, HeadlessRunStopsAfterTheGivenSimulatedSeconds) {
    const RunResult r = run("--headless --seconds 0.5");
    EXPECT_EQ(r.status, 0) << r.err;
    // Simulated time has 60 frames a second: 0.5 * 60 = 30.
    EXPECT_NE(r.err.find("Ran 30 frames, 0 levels completed (after 0.5 seconds)."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("no secret key given"), std::string::npos) << "the missing key is a warning";
}

TEST_F(SkydiveBinary, QuitFromTheEventsFileStopsTheRunEarly) {
    // The pause at 0.25 does not stop the clock of the events file: quit still comes at 0.5, after
    // 30 frames.
    const auto events = dir.write("quit.events", "# stop soon\n0.25 pause\n0.5 quit\n").string();
    const RunResult r = run("--headless --seconds 1000 --events '" + events + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Ran 30 frames, 0 levels completed (quit by the events file)."), std::string::npos)
        << r.err;
}

TEST_F(SkydiveBinary, TheKeyNeverReachesTheOutput) {
    const std::string secret = "tr4cker-s3cret-Q7";
    const auto key = dir.write("key.txt", secret + "\n").string();
    // The first command runs with the debug log on. The second has a refused option, 0 seconds, so
    // the usage error path is searched for the key too.
    for (const std::string& args : {"--headless --seconds 0.1 --debug-log --secret-key-file '" + key + "'",
                                    "--headless --seconds 0 --secret-key-file '" + key + "'"}) {
        const RunResult r = run(args);
        EXPECT_EQ(r.out.find(secret), std::string::npos) << args;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << args;
    }
}

TEST_F(SkydiveBinary, AGameHoldingAKeyWritesNoCoreFile) {
    const auto key = dir.write("key.txt", "core-dump-test-key\n").string();
    const auto pidFile = dir.path() / "pid";
    // A soft core limit above 0 going in, so the game must lower it itself.
    const std::string command =
        "ulimit -S -c 1024 && { env -u SKYDIVE_SECRET_KEY '" SKYDIVE_BINARY_DIR
        "/game/skydive' --data-dir '" +
        dir.path().string() +
        "/data' --headless --seconds 100000 --tracker-url https://127.0.0.1:9/tracker "
        "--secret-key-file '" +
        key + "' </dev/null >/dev/null 2>&1 & echo $! >'" + pidFile.string() + "'; }";
    // The game is in the background, so status 0 tells only that the limit was set and the pid
    // written. env replaces itself with the game, so $! is the game's own pid.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const pid_t pid = std::atoi(readFile(pidFile).c_str());
    // atoi gives 0 for text without a number, and kill(0) would signal the test's own process
    // group, so stop here.
    ASSERT_GT(pid, 0);
    std::string core;
    // The game lowers its limit some time after it starts, so look up to 100 times, 50 ms apart,
    // about 5 seconds in all.
    for (int i = 0; i < 100 && core != "0"; ++i) {
        std::istringstream limits(readFile("/proc/" + std::to_string(pid) + "/limits"));
        for (std::string line; std::getline(limits, line);) {
            if (line.rfind("Max core file size", 0) == 0) {
                // The label is 18 characters long; the first word after it is the soft limit.
                std::istringstream(line.substr(18)) >> core;
            }
        }
        if (core != "0") {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(core, "0");
}

TEST_F(SkydiveBinary, ATwentySecondPauseInTheEventsFileEndsTheRunTwentySecondsLater) {
    auto framesWith = [this](const std::string& events) {
        std::filesystem::remove_all(dir.path() / "data");  // each run starts at the first level
        std::string args = "--headless --autopilot --levels 1 --offline";
        if (!events.empty()) args += " --events '" + dir.write("run.events", events).string() + "'";
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.err.find("Ran ");
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_NE(r.err.find("1 levels completed (after 1 levels)."), std::string::npos) << r.err;
        // The number starts 4 characters after "Ran ", and stol stops at the space behind it. The
        // EXPECT above does not stop the test, so a missing summary gives -1.
        return at == std::string::npos ? -1L : std::stol(r.err.substr(at + 4));
    };
    const long straight = framesWith("");
    // Comparing with an undisturbed run cancels out the level's own length. Paused frames count as
    // well, so 26 - 6 = 20 seconds add 20 * 60 = 1200 frames.
    EXPECT_EQ(framesWith("6 pause\n26 resume\n") - straight, 20 * 60);
    EXPECT_EQ(framesWith("6 focus-lost\n26 focus\n") - straight, 20 * 60);
}
