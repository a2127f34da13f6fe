// The skydive-tracker command line, run as a separate process.
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/tls_server.hpp"

// Runs the built tracker binary as a real child process and judges it from outside: by exit code,
// stdout lines, stderr text, files on disk and answers over HTTPS. Child owns the process and the
// read end of its stdout pipe, while stderr goes to a file that the tests read back. The fixture
// gives each test a temporary directory; its run() drives commands that end by themselves, and its
// serve() waits for a started server's listening line and takes the port from it. Stdout is
// consumed in order, so a test must ask for lines in the order the tracker prints them. The
// fixture's post() trusts the CA file under data/certs, so it suits servers started on the "data"
// directory without a certificate of their own.
extern char** environ;

namespace tracker {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kTracker =
    std::filesystem::path(SKYDIVE_BINARY_DIR) / "tracker" / "skydive-tracker";

using testsupport::readFile;

// A child process with stdout on a pipe and stderr in a file.
class Child {
public:
    // The arguments are taken by value because the constructor puts the program path in front of
    // them and hands out pointers into their buffers. If the pipe or the spawn fails, _pid stays
    // or becomes -1, and wait() then reports -1.
    Child(std::vector<std::string> args, const std::filesystem::path& stderrFile) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        // The actions run in the child, in the order added, before the program starts; the
        // parent's own stdout and stderr are untouched.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // A file needs no reader, so a talkative child can't block on stderr while the test reads
        // stdout. O_TRUNC empties it at each start: a file name used twice holds the last run's
        // text alone.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // This comes before the pointers are collected: an insertion moves the strings, and
        // pointers taken earlier would dangle.
        args.insert(args.begin(), kTracker.string());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        // posix_spawn finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        // posix_spawn returns an error number and leaves the pid unspecified on failure, so it is
        // set back to -1 to keep the destructor and wait() from acting on it.
        if (posix_spawn(&_pid, kTracker.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            _pid = -1;
        }
        // The parent's copy of the write end is closed next. While it stayed open, the pipe would
        // never report end of file, and rest() would run into its timeout even after the child had
        // gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        _out = pipeFds[0];
    }
    // A test that leaves early through a failed ASSERT still has its server running; it is killed
    // here and then reaped, so no zombie remains. After an explicit wait() the pid is already -1
    // and no signal is sent.
    ~Child() {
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
        // One deadline covers the whole call, so a child that keeps printing other lines can't
        // extend it.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Complete lines already buffered are searched before any new read, since one read may
            // bring several. Lines before the match are dropped for good; those after it stay in
            // the buffer for the next call.
            for (std::size_t nl; (nl = _buffer.find('\n')) != std::string::npos;) {
                std::string line = _buffer.substr(0, nl);
                _buffer.erase(0, nl + 1);
                if (line.find(text) != std::string::npos) {
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The read below would block without limit on a silent child, so poll waits first, for
            // no longer than the time left. A closed pipe also wakes poll, and the read then
            // returns 0.
            pollfd p{_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            // A chunk may end in the middle of a line; the piece waits in _buffer until a later
            // read brings its newline.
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
        // Output that lineWith() had buffered but not returned comes first in the result. On a
        // timeout the text gathered so far is returned, with nothing to tell it from a normal end.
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
        // The exchange leaves the buffer empty, so a second call doesn't return the same text
        // again.
        return std::exchange(_buffer, {});
    }
    void signal(int number) const { ::kill(_pid, number); }
    pid_t pid() const { return _pid; }
    // The exit code, or -1 when it died by a signal.
    int wait() {
        int status = 0;
        const pid_t pid = _pid;
        // The pid is forgotten before waiting: once reaped, the number may belong to another
        // process, and the destructor must not signal that one. A second wait() therefore returns
        // -1.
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
    // Without the binary the tests are skipped rather than failed; a skip in SetUp also keeps the
    // test body from running.
    void SetUp() override {
        if (!std::filesystem::exists(kTracker)) {
            GTEST_SKIP() << "build the skydive-tracker target first: " << kTracker;
        }
        std::ofstream(_dir.path() / "key") << test::kSecret << '\n';
    }
    std::filesystem::path path(const char* name) const { return _dir.path() / name; }
    // Runs a command to its end and returns its exit code. Its stderr is in run.err until the next
    // run() truncates it, so a test has to read that file between two runs.
    int run(std::vector<std::string> args, std::string* out = nullptr) {
        Child child(std::move(args), path("run.err"));
        // Stdout is drained before waiting: a child with more output than the pipe holds would
        // block in its write, and waiting first would then never finish.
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
    // The certificate is checked against the CA in the data directory, so a result also shows that
    // the server presented one issued by it. The result is false when no response arrived; an
    // error status such as 503 still counts as a response.
    httplib::Result post(int port, const std::string& endpoint, const test::Fields& fields) {
        httplib::SSLClient client("127.0.0.1", port);
        client.set_ca_cert_path(path("data/certs/ca.pem").string());
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(10s);
        return client.Post(("/tracker" + endpoint).c_str(), test::encodeForm(fields),
                           "application/x-www-form-urlencoded");
    }

    // As a fixture member it outlives the Child objects in the test bodies, whose stderr files and
    // data directories lie inside it.
    testsupport::TempDir _dir;
};

// Exit code 2 stands for a usage error, also for a port above 65535, for make-ca without its
// directory and for an unknown option after a subcommand.
TEST_F(TrackerCommandTest, AWrongOptionExitsWithUsage) {
    EXPECT_EQ(run({"--no-such-option"}), 2);
    // Read before the next run() overwrites it. The message has to name the offending option and
    // also list the valid ones.
    const std::string err = readFile(path("run.err"));
    EXPECT_NE(err.find("--no-such-option"), std::string::npos) << err;
    EXPECT_NE(err.find("--data-dir"), std::string::npos) << err;
    EXPECT_EQ(run({"serve", "--port", "70000"}), 2);
    EXPECT_EQ(run({"make-ca"}), 2);
    EXPECT_EQ(run({"report", "--bogus"}), 2);
}

TEST_F(TrackerCommandTest, ServesUntilTerminatedThenReportsWhatItStored) {
    const std::string dataDir = path("data").string();
    {
        // No "serve" word is given: options alone start the server as well. Port 0 lets the system
        // choose a free port, which serve() then reads from stdout.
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
        // wait() gives -1 for a death by signal, so 0 proves that the tracker handled SIGTERM and
        // exited by itself.
        tracker.signal(SIGTERM);
        EXPECT_EQ(tracker.wait(), 0);
    }
    // Read after the process has ended, when its log can no longer grow. The request must be
    // logged, but the secret key posted with it must not be.
    const std::string err = readFile(path("serve.err"));
    EXPECT_NE(err.find("POST /tracker/initialize -> 200 code=0 game=7 player=1"), std::string::npos) << err;
    EXPECT_EQ(err.find(test::kSecret), std::string::npos);

    // The report is a separate process on the same directory, so what it shows must have been
    // stored on disk by the server that has ended.
    std::string report;
    EXPECT_EQ(run({"report", "--data-dir", dataDir}, &report), 0);
    EXPECT_NE(report.find("device device-from-cli"), std::string::npos) << report;
    EXPECT_NE(report.find("GameStart"), std::string::npos) << report;
    // The spaces belong to the expected text: they pin the column layout along with the count of
    // 1.
    EXPECT_NE(report.find("/updatePlayerProgress           1"), std::string::npos) << report;

    // A missing data directory gives 1, which keeps it apart from the usage errors with their 2.
    EXPECT_EQ(run({"report", "--data-dir", path("nothing-here").string()}), 1);
}

TEST_F(TrackerCommandTest, FaultFlagsAndTheSignalsThatSwitchThem) {
    Child tracker({"--data-dir", path("data").string(), "--port", "0", "--game-id", "7", "--secret-key-file",
                   path("key").string(), "--fault-endpoint", "/performance", "--fault-status", "503"},
                  path("serve.err"));
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    const test::Fields performance = test::endpointFields("/performance", 0);
    auto res = post(port, "/performance", performance);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);

    // A signal is handled at some later moment, so a request sent straight after it could still
    // meet the old state. The log line tells that the switch is done; the loop looks for it up to
    // 200 times, 50 ms apart, about 10 s.
    const auto waitForErr = [&](std::string_view text) {
        for (int i = 0; i < 200; ++i) {
            if (readFile(path("serve.err")).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    // SIGUSR1 turns the faults off and SIGUSR2 restores those from the command line, both without
    // a restart: the same request gets 503, then 200, then 503.
    tracker.signal(SIGUSR1);
    ASSERT_TRUE(waitForErr("faults cleared"));
    res = post(port, "/performance", performance);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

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
    // The directory now holds a CA, and a second run on it is refused with 1.
    EXPECT_EQ(run({"make-ca", path("ca").string()}), 1);
}

TEST_F(TrackerCommandTest, ALoneGameWithoutAKeyGetsOneMadeInTheDataDirectory) {
    Child tracker({"--data-dir", path("data").string(), "--port", "0"}, path("serve.err"));
    // This line comes before the listening line, and serve() would discard it on the way, so it
    // has to be read first.
    const std::string keyLine = tracker.lineWith("secret key file: ");
    ASSERT_FALSE(keyLine.empty()) << readFile(path("serve.err"));
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    // The file ends in a newline that is not part of the key. The request is accepted with the
    // remaining text and game id 1, the id the tracker uses when none is given.
    std::string key = readFile(path("data/secret-key"));
    key.pop_back();  // newline
    test::Fields fields = test::initializeFields("d");
    test::setField(fields, "secretKey", key);
    test::setField(fields, "gameId", "1");
    const auto res = post(port, "/initialize", fields);
    ASSERT_TRUE(res);
    EXPECT_EQ(nlohmann::json::parse(res->body).at("ServerReturnCode"), 0);
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
    // Stdout names the file that holds the key; the key itself must not turn up in the log.
    EXPECT_EQ(readFile(path("serve.err")).find(key), std::string::npos);
}

// Every bad option or value is a usage error before anything is written: no data
// directory, no key file, no database.
TEST_F(TrackerCommandTest, BadOptionsAreUsageErrorsBeforeAnythingIsWritten) {
    // Creating the stream is enough to make an empty file.
    std::ofstream(path("empty.key")).flush();
    std::ofstream(path("bad.json")) << R"({"games":[{"gameId":1,"bogus":1}]})";
    std::ofstream(path("quality.json")) << R"({"games":[{"gameId":1,"qualitySetting":11}]})";
    std::filesystem::create_directory(path("a-directory"));
    // Both certificates come from the same CA and each has its own key. Pairing own.pem with
    // other.key thus gives two well-formed files that don't belong together.
    const testsupport::TestCa ca("Operator CA");
    const auto mine = ca.issueServer("tracker", testsupport::kLoopbackNames);
    const auto other = ca.issueServer("other", testsupport::kLoopbackNames);
    const std::string certFile = _dir.write("own.pem", mine.certPem).string();
    const std::string otherKey = _dir.write("other.key", other.keyPem).string();
    const std::string key = path("key").string();
    // Clusters files: one its owner alone may read, one open to others.
    const std::string clusters = path("clusters").string();
    const std::string openClusters = path("open-clusters").string();
    for (const std::string& file : {clusters, openClusters}) {
        std::ofstream(file) << "a postgresql://tracker:pw@127.0.0.1:1/tracker\n";
    }
    // Written as numbers the modes are 0600 here and 0604 for the open one; the contents are the
    // same, so the mode is the one difference between them.
    std::filesystem::permissions(clusters,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::permissions(openClusters, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::others_read);
    const std::string placement = "postgresql://tracker@127.0.0.1:1/placement";
    // Several cases are half of a pair: a certificate without its key, a placement without its
    // clusters file, and the reverse of each. The two origins that differ only in the case of the
    // host count as the same origin given twice. Quality 0 and 11 lie just outside the accepted
    // range.
    const std::vector<std::vector<std::string>> cases = {
        {"--game-id", "0"},
        {"--config", path("no-such.json").string()},
        {"--config", path("a-directory").string()},
        {"--config", path("bad.json").string()},
        {"--config", path("quality.json").string()},
        {"--secret-key-file", path("empty.key").string()},
        {"--secret-key-file", path("no-such.key").string()},
        {"--ab-test-id", "3"},
        {"--ab-test-group", "1"},
        {"--fault-times", "0"},
        {"--fault-times", "-2"},
        {"--quality-setting", "0"},
        {"--quality-setting", "11"},
        {"--fault-body-bytes", "-1"},
        {"--fault-reset-after", "-1"},
        {"--fault-endpoint", "/nothing", "--fault-close"},
        {"--game-id", "7", "--secret-key-file", key, "--fault-delay", "-1"},
        {"--web-root", path("no-such-site").string()},
        {"--web-root", path("empty.key").string()},
        {"--allow-origin", "*"},
        {"--allow-origin", "https://game.example.com", "--allow-origin", "https://Game.example.com"},
        {"--allow-origin", "https://game.example.com/"},
        {"--cert-file", certFile},
        {"--key-file", otherKey},
        {"--cert-file", certFile, "--key-file", otherKey},
        {"--cert-file", path("no-such.pem").string(), "--key-file", otherKey},
        {"--placement", placement},
        {"--clusters-file", clusters},
        {"--placement", placement, "--clusters-file", openClusters},
        {"--placement", placement, "--clusters-file", clusters, "--database", placement},
        {"--placement", placement, "--clusters-file", clusters, "--admin-token-file",
         path("tokens").string()},
    };
    for (const std::vector<std::string>& bad : cases) {
        // The case's options follow a common start, and the data directory is the same for all
        // cases, so it must still be absent after each one.
        std::vector<std::string> args = {"serve", "--data-dir", path("data").string(), "--port", "0"};
        args.insert(args.end(), bad.begin(), bad.end());
        // Used in the failure messages alone, to tell which case went wrong.
        std::string joined;
        for (const std::string& a : bad) {
            joined += a + " ";
        }
        EXPECT_EQ(run(args), 2) << joined << readFile(path("run.err"));
        EXPECT_NE(readFile(path("run.err")).find("error: "), std::string::npos) << joined;
        EXPECT_FALSE(std::filesystem::exists(path("data"))) << joined;
    }
    EXPECT_EQ(run({"new-game", "--game-id", "0", "--config", path("new.json").string()}), 2);
    EXPECT_FALSE(std::filesystem::exists(path("new.json")));
}

TEST_F(TrackerCommandTest, AWebRootIsServedUnderPlay) {
    std::filesystem::create_directory(path("site"));
    std::ofstream(path("site/index.html")) << "<!doctype html><title>Skydive</title>";
    Child tracker({"--data-dir", path("data").string(), "--port", "0", "--game-id", "7", "--secret-key-file",
                   path("key").string(), "--web-root", path("site").string()},
                  path("serve.err"));
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    // The game line is printed after the listening line, so it is still there once serve() has
    // returned. lineWith() returns the whole line, which lets the comparison cover the full URL,
    // port included.
    EXPECT_EQ(tracker.lineWith("game: "), "game: https://127.0.0.1:" + std::to_string(port) + "/play/");
    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path(path("data/certs/ca.pem").string());
    client.enable_server_certificate_verification(true);
    const auto res = client.Get("/play/");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, readFile(path("site/index.html")));
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
}

TEST_F(TrackerCommandTest, AGivenCertificateIsServedInsteadOfTheDevelopmentCa) {
    const testsupport::TestCa ca("Operator CA");
    const auto mine = ca.issueServer("tracker", testsupport::kLoopbackNames);
    const auto caFile = _dir.write("operator-ca.pem", ca.certPem());
    const auto certFile = _dir.write("own.pem", mine.certPem);
    const auto keyFile = _dir.write("own.key", mine.keyPem);
    Child tracker({"--data-dir", path("data").string(), "--port", "0", "--game-id", "7", "--secret-key-file",
                   path("key").string(), "--cert-file", certFile.string(), "--key-file", keyFile.string()},
                  path("serve.err"));
    // The certificate line precedes the listening line and has to be read before serve() consumes
    // it.
    EXPECT_EQ(tracker.lineWith("certificate: "), "certificate: " + certFile.string());
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    httplib::SSLClient client("127.0.0.1", port);
    // The client trusts the operator's CA alone, so a completed request proves that the given
    // certificate was presented. The fixture's post() won't do here: it trusts data/certs/ca.pem,
    // and that directory must not even be created.
    client.set_ca_cert_path(caFile.string());
    client.enable_server_certificate_verification(true);
    const auto res = client.Post("/tracker/initialize", test::encodeForm(test::initializeFields("d")),
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(std::filesystem::exists(path("data/certs")));
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
}

// A dashboard token anyone could guess or read stops the tracker before it serves.
TEST_F(TrackerCommandTest, AShortOrOpenAdminTokenFileIsAUsageError) {
    struct Case {
        const char* token;
        std::filesystem::perms perms;
        // Text that stderr must contain, so that a case can't pass by being refused for a
        // different reason.
        const char* reason;
    };
    // Each case breaks one rule only. The first token has a single character but mode 0600; the
    // second has 36 characters, enough for the minimum of 32, but mode 0644 lets others read it.
    const Case cases[] = {
        {"a", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, "shorter than 32"},
        {"0123456789abcdef0123456789abcdef0123", std::filesystem::perms(0644), "chmod 600"},
    };
    for (const Case& c : cases) {
        const auto file = path("admin-token");
        std::ofstream(file) << c.token << '\n';
        std::filesystem::permissions(file, c.perms);
        EXPECT_EQ(run({"serve", "--data-dir", path("data").string(), "--port", "0", "--game-id", "7",
                       "--secret-key-file", path("key").string(), "--admin-token-file", file.string()}),
                  2)
            << c.token;
        const std::string err = readFile(path("run.err"));
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(path("data"))) << c.token;
        // The next case then starts from a new file instead of one that carries this case's mode.
        std::filesystem::remove(file);
    }
}

// new-game writes a game with the client's remote keys at their defaults and a key of its
// own; one tracker then serves both games, each with its own key only.
TEST_F(TrackerCommandTest, NewGameAddsAGameAndOneTrackerServesTwoGames) {
    // The games directory doesn't exist yet; the first new-game has to create it, and the key
    // files go there beside the config.
    const std::string config = path("games/tracker.json").string();
    EXPECT_EQ(run({"new-game", "--game-id", "1", "--config", config}), 0) << readFile(path("run.err"));
    EXPECT_EQ(run({"new-game", "--game-id", "2", "--config", config}), 0) << readFile(path("run.err"));
    // The refused id must leave the config as it was: the size check below still finds two games.
    EXPECT_EQ(run({"new-game", "--game-id", "2", "--config", config}), 2);  // taken
    const auto json = nlohmann::json::parse(readFile(config));
    ASSERT_EQ(json.at("games").size(), 2u);
    const auto& second = json.at("games").at(1);
    EXPECT_EQ(second.at("gameId"), 2);
    EXPECT_EQ(second.at("settings"), nlohmann::json(defaultRemoteSettings()));
    // The comparison above would still hold if a default were dropped on both sides; the fixed
    // count of 5 catches that.
    EXPECT_EQ(second.at("settings").size(), 5u);
    // at() throws on an absent key, so the setting must be written out, as null, and not left out.
    EXPECT_TRUE(second.at("qualitySetting").is_null());
    // Masking with perms::all keeps just the mode bits; they must be exactly 0600, readable and
    // writable by the owner alone.
    EXPECT_EQ(std::filesystem::status(path("games/game-2.key")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    Child tracker({"--data-dir", path("data").string(), "--port", "0", "--config", config},
                  path("serve.err"));
    const int port = serve(tracker);
    ASSERT_GT(port, 0);
    const auto keyOf = [&](int game) {
        std::string key = readFile(path(("games/game-" + std::to_string(game) + ".key").c_str()));
        key.pop_back();
        return key;
    };
    // Returns the tracker's own code for a game and key, or -100 when no response came, a number
    // that none of the expected codes equals.
    const auto codeFor = [&](int game, const std::string& key) {
        test::Fields fields = test::initializeFields("device");
        test::setField(fields, "gameId", std::to_string(game));
        test::setField(fields, "secretKey", key);
        const auto res = post(port, "/initialize", fields);
        return res ? nlohmann::json::parse(res->body).at("ServerReturnCode").get<int>() : -100;
    };
    EXPECT_EQ(codeFor(1, keyOf(1)), 0);
    EXPECT_EQ(codeFor(2, keyOf(2)), 0);
    EXPECT_EQ(codeFor(2, keyOf(1)), 4);  // one game's key opens no other
    // Game 3 is not in the config: an unknown game gives 3, whereas a known game with the wrong
    // key gives 4.
    EXPECT_EQ(codeFor(3, keyOf(1)), 3);
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
}

// The serving process holding a key never writes a core file.
TEST_F(TrackerCommandTest, TheServingProcessHasCoreDumpsOff) {
    // A child inherits its parent's limits. The soft limit is set to 1 MiB first, or to the hard
    // limit if that is lower, because with an inherited 0 the test could not tell whether the
    // tracker had done anything.
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    const rlimit some{std::min<rlim_t>(1 << 20, before.rlim_max), before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &some), 0);
    // The child gets its own copy of the limits when it starts, so the test process can restore
    // its own right afterwards without affecting it.
    Child tracker({"--data-dir", path("data").string(), "--port", "0", "--game-id", "7", "--secret-key-file",
                   path("key").string()},
                  path("serve.err"));
    ::setrlimit(RLIMIT_CORE, &before);
    // Waiting for the listening line comes before the look at the limits: by the time it serves,
    // the tracker must have lowered them.
    ASSERT_GT(serve(tracker), 0);
    const std::string limits = readFile("/proc/" + std::to_string(tracker.pid()) + "/limits");
    const std::size_t at = limits.find("Max core file size");
    ASSERT_NE(at, std::string::npos) << limits;
    // What follows the label is padding, the soft limit, the hard limit and the unit; the
    // extraction skips the padding. The hard limit has to be 0 too, since a process may raise its
    // soft limit up to the hard one.
    std::istringstream line(limits.substr(at + std::strlen("Max core file size")));
    std::string soft;
    std::string hard;
    line >> soft >> hard;
    EXPECT_EQ(soft, "0") << limits;
    EXPECT_EQ(hard, "0") << limits;
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
}

// Started as the README shows, tracker and game meet: the game's default URL uses 8443.
TEST_F(TrackerCommandTest, WithoutAPortItListensWhereTheGameLooksByDefault) {
    // Binding the port briefly shows whether another program holds it. The probe is closed before
    // the tracker starts, as it would otherwise occupy the port itself.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8443);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (!free) {
        GTEST_SKIP() << "127.0.0.1:8443 is taken by another program";
    }
    // No --port is passed here, unlike in the other serving tests, so the port that serve() reads
    // is the built-in default.
    Child tracker(
        {"--data-dir", path("data").string(), "--game-id", "7", "--secret-key-file", path("key").string()},
        path("serve.err"));
    EXPECT_EQ(serve(tracker), 8443) << readFile(path("serve.err"));
    tracker.signal(SIGTERM);
    EXPECT_EQ(tracker.wait(), 0);
}

}  // namespace
}  // namespace tracker
