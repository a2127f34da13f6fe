/*
 * Runs a private database server as a child process: it prepares a data directory, launches the
 * server on it, polls until it answers, and talks to it through libpq. The object exists before
 * the directory does, so an early return from start cleans up through the destructor. _pid ties
 * launch and shutdown together: positive for a server child still to be reaped, -1 when there is
 * none.
 */
#include "tests/support/postgres_cluster.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_port.hpp"

#include <libpq-fe.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The constant false lets a caller record the reason and fail in one return statement; with a null
// error the reason is dropped.
bool fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

// Starts `args` as the unprivileged user when we are root, output appended to `log`.
pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
    SpawnOptions options;
    options.output = log;
    // Retries and restarts write to the same server.log, so earlier output must survive.
    options.appendOutput = true;
    options.parentDeathSignal = SIGQUIT;  // a crashed test leaves no server behind
    options.unprivileged = true;
    return spawnProcess(args, options);
}

// A signal may interrupt the wait, hence the loop. A child killed by a signal gives -1, which no
// exit code (0 to 255) can equal.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool PostgresCluster::required() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

std::unique_ptr<PostgresCluster> PostgresCluster::start(std::string* error) {
    const std::string bin = kBinDir;
    if (!std::filesystem::exists(bin + "/initdb") || !std::filesystem::exists(bin + "/postgres")) {
        fail(error, "PostgreSQL 15 is not installed (" + bin + ")");
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
    std::string pattern = (std::filesystem::temp_directory_path() / "pg-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on pattern holds the real directory name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail(error, "mkdtemp failed");
        return nullptr;
    }
    cluster->_dir = pattern;
    // mkdtemp makes the directory accessible to its owner only; without the handover initdb,
    // running unprivileged, could not write into it.
    if (::geteuid() == 0 && ::chown(pattern.c_str(), kNobody, kNogroup) != 0) {
        fail(error, "cannot hand " + pattern + " to nobody");
        return nullptr;
    }
    const std::string log = cluster->_dir + "/initdb.log";
    const pid_t initdb = spawn({bin + "/initdb", "-D", cluster->_dir + "/data", "-U", kUser, "-A", "trust",
                                "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                               log);
    if (initdb < 0 || waitFor(initdb) != 0) {
        fail(error, "initdb failed; see " + log);
        return nullptr;
    }
    // Another test may take the free port before postgres binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        cluster->_port = testsupport::freeLoopbackPort();
        // A failed attempt leaves its reason in error even when a later one succeeds, so callers
        // must judge by the returned pointer.
        if (cluster->launch(error)) {
            return cluster;
        }
    }
    return nullptr;
}

// Expects _dir to hold an initialized data directory and _port to be chosen; restart relies on
// both being unchanged.
bool PostgresCluster::launch(std::string* error) {
    const std::string log = _dir + "/server.log";
    _pid = spawn(
        {std::string(kBinDir) + "/postgres", "-D", _dir + "/data", "-p", std::to_string(_port), "-k", _dir,
         "-c", "listen_addresses=127.0.0.1", "-c", "max_connections=200", "-c", "shared_buffers=64MB"},
        log);
    if (_pid < 0) {
        return fail(error, "cannot start postgres");
    }
    const std::string conninfo = url() + "?connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // PQping needs no login and reports OK only once the server accepts connections, not while
        // it is still starting up.
        if (PQping(conninfo.c_str()) == PQPING_OK) {
            return true;
        }
        int status = 0;
        // Notices a server that died early, for example because its port was taken, without
        // waiting out the 30 s. This call has reaped the child, so _pid must be reset: the system
        // may give that number to another process.
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return fail(error, "postgres exited at start; see " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail(error, "postgres did not come up within 30 s; see " + log);
}

void PostgresCluster::shutdown() {
    // Guards the kill below as well: given -1 it would signal every process we are allowed to
    // signal, not just one server.
    if (_pid <= 0) {
        return;
    }
    ::kill(_pid, SIGINT);  // fast shutdown: clients are cut, data is flushed
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // waitpid gives 0 while the server still runs; once it returns the pid, the child is reaped
    // and the loop ends.
    while (::waitpid(_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            waitFor(_pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    _pid = -1;
}

// The server has to be gone before its files are deleted. The error_code overload keeps a failed
// removal from throwing out of the destructor.
PostgresCluster::~PostgresCluster() {
    shutdown();
    if (!_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
}

bool PostgresCluster::restart(std::string* error) {
    shutdown();
    return launch(error);
}

std::string PostgresCluster::url(const std::string& database) const {
    // No password is needed because initdb set up trust authentication.
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(_port) + "/" + database;
}

std::string PostgresCluster::query(const std::string& database, const std::string& sql,
                                   std::string* error) const {
    PGconn* conn = PQconnectdb(url(database).c_str());
    std::string value;
    if (PQstatus(conn) != CONNECTION_OK) {
        fail(error, PQerrorMessage(conn));
    } else {
        PGresult* r = PQexec(conn, sql.c_str());
        const auto status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            fail(error, PQerrorMessage(conn));
        } else if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
            // Copied into value before PQclear frees the result. An SQL NULL also reads as an
            // empty string here.
            value = PQgetvalue(r, 0, 0);
        }
        PQclear(r);
    }
    // Needed after a failed connection too, since libpq still allocates the PGconn.
    PQfinish(conn);
    return value;
}

bool PostgresCluster::createDatabase(const std::string& name, std::string* error) const {
    // The name goes into the SQL text unquoted, as an identifier cannot be a bound parameter.
    // Capitals are refused because PostgreSQL would fold them: Test would become test, and a later
    // connection to Test would not find it.
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return fail(error, "not a plain database name: " + name);
        }
    }
    std::string why;
    // CREATE DATABASE returns no rows, so the query result is empty either way and only why tells
    // success from failure.
    query("postgres", "CREATE DATABASE " + name, &why);
    return why.empty() || fail(error, why);
}

}  // namespace testsupport
