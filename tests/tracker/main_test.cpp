// The skydive-tracker command line, run as a separate process.
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

// Starts the built skydive-tracker binary and checks it from outside: exit codes, printed lines,
// log, files and HTTPS answers. Child owns one process and the read end of its stdout pipe, while
// stderr goes to a file the tests read back. The fixture's run() takes a command to its end;
// serve() waits for the address a running tracker prints, and post() then sends requests to that
// port. Files live in a temporary directory belonging to each test.
extern char** environ;

namespace tracker {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kTracker =
    std::filesystem::path(SKYDIVE_BINARY_DIR) / "tracker" / "skydive-tracker";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process with stdout on a pipe and stderr in a file.
class Child {
public:
    // When the pipe or the spawn fails, _pid stays or becomes -1, so wait() returns -1 and the
    // destructor kills nothing.
    Child(std::vector<std::string> args, const std::filesystem::path& stderrFile) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes the child's stdout; the child's copy of the read end is closed, as
        // only the parent reads.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        args.insert(args.begin(), kTracker.string());
        // argv points into the strings of args, so it is built after the program name is inserted,
        // which may move them, and ends with the null that posix_spawn requires.
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, kTracker.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // The parent's write end is closed by now; while it stayed open, reading would never reach
        // end of file, even after the child exits.
        _out = pipeFds[0];
    }
    ~Child() {
        // A test that stops at a failed assertion leaves its tracker running: kill it and reap it.
        // After wait() _pid is -1 and this is skipped.
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            wait();
        }
        if (_out >= 0) {
            ::close(_out);
        }
    }

    // Reads stdout until a line contains `text`; returns that line, or "" on timeout or EOF.
    std::string lineWith(std::string_view text, std::chrono::milliseconds timeout = 20s) {
        // One deadline covers the whole call, so a child that keeps printing other lines cannot
        // extend it.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Lines that do not match are dropped for good, so callers must ask for lines in the
            // order the child prints them. Text after the match stays in _buffer for the next
            // call.
            for (std::size_t nl; (nl = _buffer.find('\n')) != std::string::npos;) {
                std::string line = _buffer.substr(0, nl);
                _buffer.erase(0, nl + 1);
                if (line.find(text) != std::string::npos) {
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            char chunk[512];
            const ssize_t n = ::read(_out, chunk, sizeof chunk);
            if (n <= 0) {
                return {};
            }
            _buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Everything left on stdout until the child closes it.
    std::string rest(std::chrono::milliseconds timeout = 20s) {
        // Starts from what lineWith() left in _buffer; on timeout it returns what has arrived so
        // far.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char chunk[512];
            const ssize_t n = ::read(_out, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            _buffer.append(chunk, static_cast<std::size_t>(n));
        }
        return std::exchange(_buffer, {});
    }
    void signal(int number) const { ::kill(_pid, number); }
    // The exit code, or -1 when it died by a signal.
    int wait() {
        int status = 0;
        const pid_t pid = _pid;
        // Cleared before waiting, so a process is reaped once and the destructor cannot signal a
        // pid the system may have reused.
        _pid = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t _pid = -1;
    int _out = -1;
    std::string _buffer;
};

class TrackerCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTracker)) {
            GTEST_SKIP() << "build the skydive-tracker target first: " << kTracker;
        }
        // The key file ends in a newline, while the requests send the secret without it.
        std::ofstream(_dir.path() / "key") << test::kSecret << '\n';
    }
    std::filesystem::path path(const char* name) const { return _dir.path() / name; }
    int run(std::vector<std::string> args, std::string* out = nullptr) {
        Child child(std::move(args), path("run.err"));
        // Stdout is drained before waiting: a child with more output than the pipe holds would
        // block on writing and never exit.
        const std::string text = child.rest();
        if (out != nullptr) {
            *out = text;
        }
        return child.wait();
    }
    // Runs the serve command and reads the port it printed.
    int serve(Child& child) {
        const std::string line = child.lineWith("listening on https://127.0.0.1:");
        EXPECT_FALSE(line.empty()) << readFile(path("serve.err"));
        const std::size_t colon = line.rfind(':');
        const std::size_t slash = line.find('/', colon);
        EXPECT_EQ(line.substr(slash), "/tracker");
        return colon == std::string::npos ? 0 : std::stoi(line.substr(colon + 1));
    }
    httplib::Result post(int port, const std::string& endpoint, const test::Fields& fields) {
        httplib::SSLClient client("127.0.0.1", port);
        // The client trusts only the CA under data/certs, so a test that posts must start its
        // tracker with path("data") as the data directory.
        client.set_ca_cert_path(path("data/certs/ca.pem").string());
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(10s);
        return client.Post(("/tracker" + endpoint).c_str(), test::encodeForm(fields),
                           "application/x-www-form-urlencoded");
    }

    test::TempDir _dir;
};

TEST_F(TrackerCommandTest, AWrongOptionExitsWithUsage) {
    EXPECT_EQ(run({"--no-such-option"}), 2);
    // Read before the next run(), which truncates run.err.
    const std::string err = readFile(path("run.err"));
    EXPECT_NE(err.find("--no-such-option"), std::string::npos) << err;
    EXPECT_NE(err.find("--data-dir"), std::string::npos) << err;
    // Usage errors exit with 2: a port above 65535, make-ca without its directory, an unknown
    // report option. Commands that are well formed but fail exit with 1, as later tests show.
    EXPECT_EQ(run({"serve", "--port", "70000"}), 2);
    EXPECT_EQ(run({"make-ca"}), 2);
    EXPECT_EQ(run({"report", "--bogus"}), 2);
}

TEST_F(TrackerCommandTest, ServesUntilTerminatedThenReportsWhatItStored) {
    const std::string dataDir = path("data").string();
    {
        // Port 0 lets the system pick a free port, which serve() reads from the output.
        Child tracker({"--data-dir", dataDir, "--port", "0", "--game-id", "7", "--secret-key-file",
                       path("key").string(), "--quality-setting", "3"},
                      path("serve.err"));
        const int port = serve(tracker);
        ASSERT_GT(port, 0);
        const auto res = post(port, "/initialize", test::initializeFields("device-from-cli"));
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        const auto json = nlohmann::json::parse(res->body);
        EXPECT_EQ(json.at("playerId"), 1);
        EXPECT_EQ(json.at("qualitySetting"), 3);
        const auto progress =
            post(port, "/updatePlayerProgress", test::endpointFields("/updatePlayerProgress", 1));
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->body, R"({"ServerReturnCode":0})");
        tracker.signal(SIGTERM);
        // SIGTERM must lead to a normal exit: death by the signal itself would give -1 here.
        EXPECT_EQ(tracker.wait(), 0);
    }
    const std::string err = readFile(path("serve.err"));
    EXPECT_NE(err.find("POST /tracker/initialize -> 200 code=0 game=7 player=1"), std::string::npos) << err;
    // The log names the game and the player but must not contain the secret key.
    EXPECT_EQ(err.find(test::kSecret), std::string::npos);

    std::string report;
    // The report is a new process, so what it prints was stored on disk by the tracker that has
    // exited.
    EXPECT_EQ(run({"report", "--data-dir", dataDir}, &report), 0);
    EXPECT_NE(report.find("device device-from-cli"), std::string::npos) << report;
    EXPECT_NE(report.find("GameStart"), std::string::npos) << report;
    EXPECT_NE(report.find("/updatePlayerProgress           1"), std::string::npos) << report;

    EXPECT_EQ(run({"report", "--data-dir", path("nothing-here").string()}), 1);
}

TEST_F(TrackerCommandTest, FaultFlagsAndTheSignalsThatSwitchThem) {
    Child tracker({"--data-dir", path("data").string(), "--game-id", "7", "--secret-key-file",
                   path("key").string(), "--fault-endpoint", "/performance", "--fault-status", "503"},
                  path("serve.err"));
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    const test::Fields performance = test::endpointFields("/performance", 0);
    auto res = post(port, "/performance", performance);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);

    // Signals are handled asynchronously, so a request sent at once could still meet the old
    // state. This waits for the log line that confirms the switch, up to 200 * 50 ms = 10 s.
    const auto waitForErr = [&](std::string_view text) {
        for (int i = 0; i < 200; ++i) {
            if (readFile(path("serve.err")).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    tracker.signal(SIGUSR1);
    ASSERT_TRUE(waitForErr("faults cleared"));
    res = post(port, "/performance", performance);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // SIGUSR2 brings back the fault from the command line, so the same request gets 503 again.
    tracker.signal(SIGUSR2);
    ASSERT_TRUE(waitForErr("faults set again"));
    res = post(port, "/performance", performance);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);

    tracker.signal(SIGINT);
    EXPECT_EQ(tracker.wait(), 0);
}

TEST_F(TrackerCommandTest, MakeCaWritesTheThreeFilesOnce) {
    std::string out;
    EXPECT_EQ(run({"make-ca", path("ca").string()}, &out), 0);
    EXPECT_NE(out.find("ca.pem"), std::string::npos);
    for (const char* file : {"ca.pem", "server.pem", "server.key"}) {
        EXPECT_TRUE(std::filesystem::exists(path("ca") / file)) << file;
    }
    // A second run into the same directory fails with 1.
    EXPECT_EQ(run({"make-ca", path("ca").string()}), 1);
}

TEST_F(TrackerCommandTest, ALoneGameWithoutAKeyGetsOneMadeInTheDataDirectory) {
    Child tracker({"--data-dir", path("data").string()}, path("serve.err"));
    // The key line comes before the listening line; calling serve() first would discard it.
    const std::string keyLine = tracker.lineWith("secret key file: ");
    ASSERT_FALSE(keyLine.empty()) << readFile(path("serve.err"));
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    std::string key = readFile(path("data/secret-key"));
    key.pop_back();  // newline
    // With no game id or key on the command line, the tracker accepts game 1 with the key from the
    // file it made.
    test::Fields fields = test::initializeFields("d");
    test::setField(fields, "secretKey", key);
    test::setField(fields, "gameId", "1");
    const auto res = post(port, "/initialize", fields);
    ASSERT_TRUE(res);
    EXPECT_EQ(nlohmann::json::parse(res->body).at("ServerReturnCode"), 0);
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
    // The output names only the key's file; the key itself must not reach the log.
    EXPECT_EQ(readFile(path("serve.err")).find(key), std::string::npos);
}

}  // namespace
}  // namespace tracker
