// The skydive-tracker process under three attacks that need no key, one after another, while
// a real client keeps sending requests on fresh connections: one chunked body far over the
// limit, 300 connections that send a byte every 2 s, and 20,000 requests to junk paths
// holding terminal escapes. Afterwards its memory is within a bound, it still answers and
// its log is small. 127.0.0.1 only; about 25 s in all.

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/temp_dir.hpp"
#include "tests/support/raw_tls.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kTracker =
    std::filesystem::path(SKYDIVE_BINARY_DIR) / "tracker" / "skydive-tracker";
constexpr const char* kSecret = "attack-test-key";
constexpr std::size_t kGiantBodyBytes = 256u << 20;  // sent at most; the limit is 1 MiB
constexpr int kSlowSenders = 300;
constexpr auto kSlowPhase = 13s;  // longer than the tracker's 10 s request deadline
constexpr int kJunkPaths = 20000;
constexpr int kJunkSenders = 8;

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryScale = 4;  // ASan's shadow memory and quarantine
#else
constexpr long kMemoryScale = 1;
#endif
// Growth of the tracker's resident memory over the whole run (its peak, VmHWM, against its
// size before the first attack). 300 TLS connections and 256 worker threads take about
// 30 MiB; a body read whole took 500 MiB and more.
constexpr long kMaxGrowthKiB = 96 * 1024 * kMemoryScale;
constexpr std::uintmax_t kMaxLogBytes = 2u << 20;

// The tracker as a child process: stdout on a pipe, stderr (its log) in a file.
class TrackerProcess {
public:
    TrackerProcess(const std::filesystem::path& dir) {
        std::ofstream(dir / "key") << kSecret << '\n';
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        _log = dir / "serve.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> args = {
            kTracker.string(), "serve", "--data-dir",        (dir / "data").string(), "--port", "0",
            "--game-id",       "7",     "--secret-key-file", (dir / "key").string()};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            environment.emplace_back(*e);
        }
#if defined(__SANITIZE_ADDRESS__)
        // ASan keeps 256 MiB of freed blocks by default; the memory bound is for the tracker.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::erase_if(environment, [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                              ":quarantine_size_mb=16:thread_local_quarantine_size_kb=256");
#endif
        std::vector<char*> envp;
        for (std::string& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&_pid, kTracker.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        _ca = dir / "data" / "certs" / "ca.pem";
        std::string text;
        const auto until = Clock::now() + 20s;
        while (_port == 0 && Clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            char chunk[256];
            if (::poll(&p, 1, 1000) <= 0) {
                continue;
            }
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
            const std::string marker = "listening on https://127.0.0.1:";
            const auto at = text.find(marker);
            if (at != std::string::npos && text.find('/', at + marker.size()) != std::string::npos) {
                _port = std::atoi(text.c_str() + at + marker.size());
            }
        }
        _out = out[0];
    }
    ~TrackerProcess() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            int status = 0;
            ::waitpid(_pid, &status, 0);
        }
        if (_out >= 0) {
            ::close(_out);
        }
    }
    int port() const { return _port; }
    const std::filesystem::path& ca() const { return _ca; }
    const std::filesystem::path& log() const { return _log; }
    // A line of /proc/PID/status in KiB: "VmRSS" now, "VmHWM" the peak so far.
    long memoryKiB(const char* field) const {
        std::ifstream in("/proc/" + std::to_string(_pid) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(std::string(field) + ":", 0) == 0) {
                return std::atol(line.c_str() + std::strlen(field) + 1);
            }
        }
        return -1;
    }

private:
    pid_t _pid = -1;
    int _out = -1;
    int _port = 0;
    std::filesystem::path _ca;
    std::filesystem::path _log;
};

using testsupport::RawTls;

// A real client: a fresh verified connection per request, as many as it can complete.
class RealClient {
public:
    RealClient(int port, std::filesystem::path ca) : _port(port), _ca(std::move(ca)) {
        _thread = std::thread([this] { run(); });
    }
    ~RealClient() {
        _stop = true;
        _thread.join();
    }
    struct Counts {
        int answered = 0;
        int failed = 0;
    };
    // What it completed since the last call.
    Counts take() {
        Counts c{_answered.exchange(0), _failed.exchange(0)};
        return c;
    }

private:
    void run() {
        const std::string form = "clientApiVersion=1&secretKey=" + std::string(kSecret) +
                                 "&gameId=7&deviceModel=Rig&deviceOs=Linux&qualitySetting=5&initialFps=30"
                                 "&finalFps=60";
        while (!_stop) {
            httplib::SSLClient client("127.0.0.1", _port);
            client.set_ca_cert_path(_ca.string());
            client.enable_server_certificate_verification(true);
            client.set_connection_timeout(3s);
            client.set_read_timeout(3s);
            client.set_write_timeout(3s);
            const auto res = client.Post("/tracker/performance", form, "application/x-www-form-urlencoded");
            if (res && res->status == 200 && res->body == R"({"ServerReturnCode":0})") {
                ++_answered;
            } else {
                ++_failed;
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    int _port;
    std::filesystem::path _ca;
    std::atomic<bool> _stop{false};
    std::atomic<int> _answered{0};
    std::atomic<int> _failed{0};
    std::thread _thread;
};

// Sends one chunked body of up to kGiantBodyBytes; the answer's status, 0 for none.
int sendGiantChunkedBody(int port, std::size_t* sent) {
    RawTls tls(port, 2000ms);
    tls.send(
        "POST /tracker/updateSession HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    *sent = 0;
    while (*sent < kGiantBodyBytes && tls.ok() && !tls.readable()) {
        tls.send(*sent == 0 ? "10002\r\nx=" + chunk.substr(7) : chunk);
        *sent += 0x10000;
    }
    if (tls.ok() && !tls.readable()) {
        tls.send("0\r\n\r\n");
    }
    return tls.readAnswer();
}

struct SlowResult {
    int connected = 0;
    int cut = 0;  // connections the tracker ended while they still dripped
};

// kSlowSenders connections, each sending one byte of a request every 2 s until the phase
// ends; a connection the tracker ends is opened again.
SlowResult slowSenders(int port) {
    const std::string request =
        "POST /tracker/initialize HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(200, 'p') +
        "\r\n\r\n";
    std::atomic<int> connected{0};
    std::atomic<int> cut{0};
    const auto end = Clock::now() + kSlowPhase;
    std::vector<std::thread> senders;
    for (int i = 0; i < kSlowSenders; ++i) {
        senders.emplace_back([&] {
            while (Clock::now() < end) {
                RawTls tls(port, 3000ms);
                if (tls.ok()) {
                    ++connected;
                }
                for (std::size_t at = 0; tls.ok() && Clock::now() < end; ++at) {
                    if (tls.readable() || !tls.send(request.substr(at % request.size(), 1))) {
                        ++cut;
                        break;
                    }
                    for (int w = 0; w < 20 && Clock::now() < end; ++w) {
                        std::this_thread::sleep_for(100ms);
                    }
                }
                for (int w = 0; w < 20 && Clock::now() < end; ++w) {
                    std::this_thread::sleep_for(100ms);
                }
            }
        });
    }
    for (std::thread& t : senders) {
        t.join();
    }
    return {connected.load(), cut.load()};
}

// kJunkPaths requests to distinct paths with an escape sequence and 3 KiB of padding.
int junkPaths(int port) {
    std::atomic<int> answered404{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kJunkSenders; ++s) {
        senders.emplace_back([&, s] {
            auto tls = std::make_unique<RawTls>(port, 3000ms);
            for (int i = s; i < kJunkPaths; i += kJunkSenders) {
                const std::string path = "/tracker/junk-" + std::to_string(i) + "%1b%5b2J%1b%5d0;owned%07" +
                                         std::string(3000, 'A');
                if (!tls->send("POST " + path +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b")) {
                    tls = std::make_unique<RawTls>(port, 3000ms);
                    continue;
                }
                bool closes = false;
                if (tls->readAnswer(&closes) == 404) {
                    ++answered404;
                }
                if (closes || !tls->ok()) {
                    tls = std::make_unique<RawTls>(port, 3000ms);
                }
            }
        });
    }
    for (std::thread& t : senders) {
        t.join();
    }
    return answered404.load();
}

TEST(TrackerAttack, ABodyOverTheLimitSlowSendersAndJunkPathsLeaveItSmallAndAnswering) {
    ::signal(SIGPIPE, SIG_IGN);  // writes to a connection the tracker cut fail instead
    ASSERT_TRUE(std::filesystem::exists(kTracker)) << "build the skydive-tracker target: " << kTracker;
    testsupport::TempDir dir;
    TrackerProcess tracker(dir.path());
    ASSERT_GT(tracker.port(), 0) << "the tracker did not start";
    RealClient client(tracker.port(), tracker.ca());
    std::this_thread::sleep_for(1s);
    const RealClient::Counts warmUp = client.take();
    ASSERT_GT(warmUp.answered, 0);
    const long startKiB = tracker.memoryKiB("VmRSS");
    std::printf("before the attacks: VmRSS %ld KiB, %d real requests answered\n", startKiB, warmUp.answered);

    std::size_t sent = 0;
    const int giantStatus = sendGiantChunkedBody(tracker.port(), &sent);
    std::this_thread::sleep_for(500ms);
    const RealClient::Counts duringGiant = client.take();
    std::printf(
        "chunked body: answer %d after %zu MiB sent; VmHWM %ld KiB; real requests %d answered, %d "
        "failed\n",
        giantStatus, sent >> 20, tracker.memoryKiB("VmHWM"), duringGiant.answered, duringGiant.failed);
    EXPECT_EQ(giantStatus, 413);

    const int junk404 = junkPaths(tracker.port());
    const RealClient::Counts duringJunk = client.take();
    const std::uintmax_t logAfterJunk = std::filesystem::file_size(tracker.log());
    std::printf(
        "junk paths: %d answered 404; log %ju bytes; VmRSS %ld KiB; real requests %d answered, %d "
        "failed\n",
        junk404, logAfterJunk, tracker.memoryKiB("VmRSS"), duringJunk.answered, duringJunk.failed);
    EXPECT_EQ(junk404, kJunkPaths);

    const SlowResult slow = slowSenders(tracker.port());
    const RealClient::Counts duringSlow = client.take();
    std::printf(
        "slow senders: %d connections, %d cut by the tracker; VmHWM %ld KiB; real requests %d "
        "answered, %d failed\n",
        slow.connected, slow.cut, tracker.memoryKiB("VmHWM"), duringSlow.answered, duringSlow.failed);
    // Every sender still dripping at the deadline was cut, and real requests kept coming
    // through: about one every 50 ms when nothing is in the way.
    EXPECT_GE(slow.cut, kSlowSenders);
    EXPECT_GT(duringSlow.answered, 50);
    EXPECT_LE(duringSlow.failed, duringSlow.answered / 10);
    EXPECT_GT(duringGiant.answered + duringJunk.answered, 0);

    std::this_thread::sleep_for(500ms);
    const RealClient::Counts after = client.take();
    EXPECT_GT(after.answered, 0);
    EXPECT_EQ(after.failed, 0);
    const long peakKiB = tracker.memoryKiB("VmHWM");
    std::printf("afterwards: VmRSS %ld KiB, peak VmHWM %ld KiB, log %ju bytes\n", tracker.memoryKiB("VmRSS"),
                peakKiB, std::filesystem::file_size(tracker.log()));
    EXPECT_LE(peakKiB - startKiB, kMaxGrowthKiB);
    EXPECT_LE(std::filesystem::file_size(tracker.log()), kMaxLogBytes);

    std::ifstream in(tracker.log(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find('\x1b'), std::string::npos) << "a raw escape reached the log";
    EXPECT_EQ(text.str().find('\a'), std::string::npos);
}

}  // namespace
