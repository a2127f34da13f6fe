// The tracker and nginx as separate processes on their own cores, PostgreSQL on others, the
// clients on the rest: 200 keep-alive TLS clients (under one address's share of the tracker's
// connections), each sending kReports keyed progress reports back to back, against nginx
// answering a constant (Debian's nginx-light, started and stopped here), the tracker on
// SQLite and the tracker on PostgreSQL. For each: reports/s, p50/p99, the server's CPU time
// per report (the whole process tree; PostgreSQL's own processes, on cores of their own, are
// not counted), and the ratios to nginx. The handshakes happen before the clock starts.
#include "tests/support/keyed_progress_client.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_port.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tests/support/temp_dir.hpp"
#include "tracker/transport/certificates.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProcess;

// The same secret goes into the tracker's key file and into each client's form body, so the two
// have to agree; nginx answers without looking at it.
constexpr const char* kSecret = "bench-secret";
// One thread per client, and also the count of the `ready` latch. With 50 reports each, a target
// gets up to 200 * 50 = 10,000 reports.
constexpr int kClients = 200;
constexpr int kReports = 50;
// TRACKER_BINARY runs another build of the tracker (an older one, to compare) instead.
std::filesystem::path trackerBinary() {
    // A variable that is set but empty counts as unset, so the path built into this benchmark is
    // used.
    const char* other = std::getenv("TRACKER_BINARY");
    return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                              : std::filesystem::path(SKYDIVE_TRACKER);
}
const std::filesystem::path kNginx = "/usr/sbin/nginx";

// The values travel as integers through the benchmark's argument and are cast back from
// `state.range(0)`; they also key the map in `measured()`.
enum class Target { Nginx, Sqlite, Postgres };

// The machine's cores split in three: the first third for the server (nginx or the tracker),
// the second for PostgreSQL, the rest for the clients.
struct Layout {
    std::string serverCores;
    int servers = 1;
    std::vector<int> databaseCores;
    std::vector<int> clientCores;
    static Layout ofMachine() {
        // `hardware_concurrency()` may return 0 when the count is unknown, and the floor of 3
        // keeps each share at one core or more. The remainder goes to the clients: 16 cores give a
        // third of 5, so the server has "0-4", the database 5 to 9 and the clients 10 to 15.
        const int cores = std::max(3, static_cast<int>(std::thread::hardware_concurrency()));
        const int third = cores / 3;
        Layout layout;
        layout.servers = third;
        layout.serverCores = "0-" + std::to_string(third - 1);
        for (int c = third; c < 2 * third; ++c) {
            layout.databaseCores.push_back(c);
        }
        for (int c = 2 * third; c < cores; ++c) {
            layout.clientCores.push_back(c);
        }
        return layout;
    }
};

cpu_set_t coreSet(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) {
        CPU_SET(c, &set);
    }
    return set;
}

// CPU time (user and system) of `root` and every process under it, in seconds.
double treeCpuSeconds(pid_t root) {
    // Two passes over one snapshot: /proc is not listed parents first, so the parent links are all
    // collected before any process is traced back to `root`.
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, double> cpu;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last ')'. A process that ended after the listing leaves an
        // empty text, finds no ')' and is skipped.
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        long long ppid = 0;
        rest >> state >> ppid;
        std::string skip;
        // State and parent are fields 3 and 4 of the stat line; skipping the nine fields 5 to 13
        // leaves the stream at 14 and 15, the user and system time in clock ticks.
        for (int i = 0; i < 9; ++i) {
            rest >> skip;
        }
        long long utime = 0, stime = 0;
        rest >> utime >> stime;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        parent[pid] = static_cast<pid_t>(ppid);
        cpu[pid] = static_cast<double>(utime + stime) / tick;
    }
    double total = 0;
    for (const auto& [pid, seconds] : cpu) {
        // Climbs from each process towards init and adds its time once if `root` is met on the
        // way, `root` itself included. A parent missing from the snapshot becomes 0, which ends
        // the climb.
        for (pid_t p = pid; p > 1; p = parent.count(p) != 0 ? parent[p] : 0) {
            if (p == root) {
                total += seconds;
                break;
            }
        }
    }
    return total;
}

void writeNginxConfig(const std::filesystem::path& dir, int port, const tracker::CertificatePaths& certs,
                      int workers) {
    // "daemon off" keeps the master in the foreground as the process started here, with the
    // workers below it, where `treeCpuSeconds` finds them. The pid, log and temp paths all point
    // into `dir`, so nothing is written to the system's own directories. The high
    // `keepalive_requests` keeps nginx from closing a connection in the middle of a client's
    // reports.
    std::ofstream conf(dir / "nginx.conf");
    conf << "daemon off;\nmaster_process on;\nworker_processes " << workers << ";\npid "
         << (dir / "nginx.pid").string() << ";\nerror_log " << (dir / "error.log").string()
         << ";\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n  client_body_temp_path "
         << (dir / "body").string() << ";\n  proxy_temp_path " << (dir / "proxy").string()
         << ";\n  fastcgi_temp_path " << (dir / "fastcgi").string() << ";\n  uwsgi_temp_path "
         << (dir / "uwsgi").string() << ";\n  scgi_temp_path " << (dir / "scgi").string()
         << ";\n  keepalive_requests 100000;\n  server {\n    listen 127.0.0.1:" << port
         << " ssl;\n    ssl_certificate " << certs.serverCertificate.string() << ";\n    ssl_certificate_key "
         << certs.serverKey.string()
         << ";\n    location / {\n      default_type application/json;\n      return 200 "
            "'{\"ServerReturnCode\":0,\"playerId\":1}';\n    }\n  }\n}\n";
}

using testsupport::Outcome;

void runClient(int index, int port, const std::string& caFile, std::latch& ready, std::latch& go,
               Outcome& out) {
    httplib::SSLClient http("127.0.0.1", port);
    http.set_ca_cert_path(caFile);
    http.enable_server_certificate_verification(true);
    http.set_keep_alive(true);
    // Without this, Nagle's algorithm could hold back small writes and add its delay to the
    // measured latencies.
    http.set_tcp_nodelay(true);
    http.set_connection_timeout(10s);
    http.set_read_timeout(10s);
    const std::string common = std::string("clientApiVersion=1&secretKey=") + kSecret + "&gameId=1";
    // "p" keeps these keys apart from the in-process benchmark's.
    char prefix[9];
    // A letter, seven hex digits and the terminator fill the nine bytes exactly: client 199 gets
    // "p00000c7".
    std::snprintf(prefix, sizeof prefix, "p%07x", static_cast<unsigned>(index));
    testsupport::sendKeyedReports(http, common, "proc-" + std::to_string(index), prefix, kReports, ready, go,
                                  out);
}

// What one target measured, kept for the ratios of the targets after it.
struct Measured {
    double reportsPerSecond = 0;
    double cpuMicrosPerReport = 0;
};
// Static, so the results outlive each call of the benchmark function; running a target again
// replaces its entry.
std::map<Target, Measured>& measured() {
    static std::map<Target, Measured> all;
    return all;
}

void BM_SeparateProcesses(benchmark::State& state) {
    const auto target = static_cast<Target>(state.range(0));
    ::signal(SIGPIPE, SIG_IGN);
    const Layout layout = Layout::ofMachine();
    for (auto _ : state) {
        testsupport::TempDir dir;
        std::string error;
        if (!tracker::makeDevCertificates(dir.path() / "certs", &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto certs = tracker::CertificatePaths::in(dir.path() / "certs");
        const int port = testsupport::freeLoopbackPort();
        // Declared after `dir` and before `server`: locals are destroyed in reverse order, so the
        // server goes first, then its database, then the directory both use.
        std::unique_ptr<testsupport::PostgresCluster> cluster;
        // taskset sets the core mask and then executes the command in its own place, so the server
        // keeps the pid and its children inherit the mask.
        std::vector<std::string> args = {"/usr/bin/taskset", "-c", layout.serverCores};
        if (target == Target::Nginx) {
            if (!std::filesystem::exists(kNginx)) {
                state.SkipWithError("no nginx (apt-get install nginx-light)");
                return;
            }
            writeNginxConfig(dir.path(), port, certs, layout.servers);
            args.insert(args.end(),
                        {kNginx.string(), "-p", dir.path().string(), "-e",
                         (dir.path() / "error.log").string(), "-c", (dir.path() / "nginx.conf").string()});
        } else {
            // The temporary stream closes at the end of this statement, so the key is written out
            // before the tracker starts.
            std::ofstream(dir.path() / "key") << kSecret << '\n';
            args.insert(args.end(), {trackerBinary().string(), "serve", "--quiet", "--data-dir",
                                     (dir.path() / "data").string(), "--cert-dir",
                                     (dir.path() / "certs").string(), "--port", std::to_string(port),
                                     "--game-id", "1", "--secret-key-file", (dir.path() / "key").string()});
            if (target == Target::Postgres) {
                // PostgreSQL's processes inherit the cores this thread has while it starts them.
                cpu_set_t own;
                ::sched_getaffinity(0, sizeof own, &own);
                const cpu_set_t database = coreSet(layout.databaseCores);
                ::sched_setaffinity(0, sizeof database, &database);
                cluster = testsupport::PostgresCluster::start(&error);
                ::sched_setaffinity(0, sizeof own, &own);
                // Checked only after the thread has its own cores back, so the early return does
                // not leave it pinned to the database's.
                if (!cluster || !cluster->createDatabase("bench", &error)) {
                    state.SkipWithError(("no PostgreSQL: " + error).c_str());
                    return;
                }
                args.insert(args.end(), {"--database", cluster->url("bench")});
            }
        }
        ChildProcess server(args, dir.path() / "server.out");
        // Up to 500 tries 20 ms apart, about 10 s, ending as soon as the port accepts a
        // connection.
        for (int i = 0; i < 500 && !testsupport::acceptsConnections(port); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        // The clients on the other cores (threads made from here on inherit it).
        const cpu_set_t clientSet = coreSet(layout.clientCores);
        // Kept to undo the pinning after the join; otherwise this thread would carry the clients'
        // mask into the next target's run.
        cpu_set_t before;
        ::sched_getaffinity(0, sizeof before, &before);
        ::sched_setaffinity(0, sizeof clientSet, &clientSet);
        // Sized before any thread starts: each thread writes through a reference to its own
        // element, so the vector must not grow, and no lock is needed.
        std::vector<Outcome> outcomes(kClients);
        std::latch ready(kClients);
        std::latch go(1);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back(runClient, c, port, certs.caCertificate.string(), std::ref(ready),
                                 std::ref(go), std::ref(outcomes[static_cast<std::size_t>(c)]));
        }
        ready.wait();
        // Read once every client has reported ready and before `go` opens, so the server's startup
        // and the handshakes stay out of the CPU figure. Scanning /proc comes before `start` for
        // the same reason: its time must not count as load.
        const double cpuBefore = treeCpuSeconds(server.pid());
        const auto start = Clock::now();
        go.count_down();
        for (std::thread& t : threads) {
            t.join();
        }
        // Taken before the second /proc scan, which would otherwise lengthen the measured time and
        // lower the rate.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = treeCpuSeconds(server.pid()) - cpuBefore;
        ::sched_setaffinity(0, sizeof before, &before);

        std::vector<Clock::duration> times;
        int failed = 0;
        for (const Outcome& o : outcomes) {
            times.insert(times.end(), o.times.begin(), o.times.end());
            failed += o.failed;
        }
        std::sort(times.begin(), times.end());
        // Picks from the sorted times by truncated position, capped at the last one: of 10,000
        // times, p50 reads index 5,000 and p99 index 9,900. No times at all give 0.
        const auto ms = [&](double q) {
            if (times.empty()) return 0.0;
            const auto at =
                std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())));
            return std::chrono::duration<double, std::milli>(times[at]).count();
        };
        const double rate = static_cast<double>(times.size()) / seconds;
        // For example, 0.5 s of CPU over 10,000 reports is 50 microseconds each.
        const double cpuMicros = times.empty() ? 0 : cpu * 1e6 / static_cast<double>(times.size());
        measured()[target] = {rate, cpuMicros};
        state.counters["reports_per_s"] = rate;
        state.counters["p50_ms"] = ms(0.50);
        state.counters["p99_ms"] = ms(0.99);
        state.counters["cpu_us_per_report"] = cpuMicros;
        state.counters["failed"] = failed;
        // The ratios appear only if nginx was measured earlier in this process; a filter that
        // leaves it out drops both counters. A rate ratio above 1 means more reports per second
        // than nginx, a CPU ratio above 1 means more CPU per report.
        if (const auto nginx = measured().find(Target::Nginx);
            nginx != measured().end() && target != Target::Nginx) {
            state.counters["rate_vs_nginx"] = rate / nginx->second.reportsPerSecond;
            state.counters["cpu_vs_nginx"] = cpuMicros / nginx->second.cpuMicrosPerReport;
        }
    }
}
// Nginx is registered first so that its result is there for the other two. One iteration is a
// whole run with its own setup, and the time the framework prints includes that setup; the
// counters hold the figures for the load alone.
BENCHMARK(BM_SeparateProcesses)
    ->ArgNames({"target"})
    ->Arg(static_cast<int>(Target::Nginx))
    ->Arg(static_cast<int>(Target::Sqlite))
    ->Arg(static_cast<int>(Target::Postgres))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
