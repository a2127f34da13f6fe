// skydive-tracker: the reference tracker service (serve), its report and its dev CA.
#include "tracker/cli/new_game.hpp"
#include "tracker/cli/report.hpp"
#include "tracker/config/cluster_file.hpp"
#include "tracker/config/config.hpp"
#include "tracker/dashboard/admin_token_watch.hpp"
#include "tracker/dashboard/dashboard.hpp"
#include "tracker/protocol/cors.hpp"
#include "tracker/protocol/request_handler.hpp"
#include "tracker/service/log_time.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/game_move.hpp"
#include "tracker/store/group_commit.hpp"
#include "tracker/store/key_purger.hpp"
#include "tracker/store/placed_store.hpp"
#include "tracker/store/placement.hpp"
#include "tracker/store/private_files.hpp"
#include "tracker/store/store.hpp"
#include "tracker/transport/certificate_pair.hpp"
#include "tracker/transport/certificates.hpp"

#include <CLI/CLI.hpp>

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// addServeOptions binds each option to one of these fields, so the initial values here are the
// defaults of the command. The optional fields tell "not given" from a given value, which
// buildConfig and anyFault rely on.
struct ServeArgs {
    std::string dataDir = "data";
    std::string database;      // a PostgreSQL URI; empty: SQLite in dataDir
    std::string placement;     // with clustersFile: games on several PostgreSQL clusters
    std::string clustersFile;  // NAME URI a line
    std::string host = "127.0.0.1";
    int port = 8443;      // the game's default tracker URL
    std::string certDir;  // default DATA_DIR/certs
    std::string certFile;
    std::string keyFile;
    std::string configFile;
    // Left unset, it means the one configured game. buildConfig gives that game id 1 when the
    // config lists none, and refuses per-game options when it lists several.
    std::optional<std::int32_t> gameId;
    std::string secretKeyFile;
    std::optional<std::int32_t> qualitySetting;
    std::optional<std::int32_t> abTestId;
    std::optional<std::int32_t> abTestGroup;
    bool quiet = false;
    tracker::ReportRates rates;
    std::string adminTokenFile;
    std::string webRoot;
    std::vector<std::string> allowedOrigins;

    // This and faultTimes only qualify a fault. Given without one of the options between them they
    // set nothing, because anyFault does not look at them.
    std::string faultEndpoint = std::string(tracker::FaultSwitch::kAllEndpoints);
    std::optional<double> faultDelay;  // seconds
    std::optional<int> faultStatus;
    std::optional<std::string> faultBody;
    bool faultClose = false;
    std::optional<std::size_t> faultBodyBytes;
    std::optional<std::size_t> faultDrip;
    std::optional<std::size_t> faultResetAfter;
    int faultTimes = -1;

    // An optional counts once it was given, whatever its value: --fault-body-bytes 0 is a fault,
    // as is --fault-delay 0.
    bool anyFault() const {
        return faultDelay || faultStatus || faultBody || faultClose || faultBodyBytes || faultDrip ||
               faultResetAfter;
    }
    // Builds a new Fault from the options on each call, so setting the faults again after SIGUSR1
    // starts with the full faultTimes count.
    tracker::Fault fault() const {
        tracker::Fault f;
        // Seconds become whole milliseconds, the rest cut off: 1.5 gives 1500, 0.0004 gives 0. The
        // option's upper limit of 3600 gives 3600000.
        f.delay = std::chrono::milliseconds(static_cast<long long>(faultDelay.value_or(0) * 1000));
        f.status = faultStatus;
        f.body = faultBody;
        f.closeWithoutAnswer = faultClose;
        f.bodyBytes = faultBodyBytes;
        // 0 stands for no drip. The option accepts positive numbers only, so a given value cannot
        // be mistaken for it.
        f.dripBytesPerSecond = faultDrip.value_or(0);
        f.resetAfterBytes = faultResetAfter;
        f.times = faultTimes;
        return f;
    }
};

// CLI11 takes an empty string from a validator as accepted and anything else as the error message.
// The check sees the option's text before it becomes a number; negative ids pass.
const CLI::Validator kNonZero(
    [](const std::string& text) { return text == "0" ? std::string("must not be 0") : std::string(); },
    "NONZERO");
// No problem found becomes the empty string with which a validator accepts.
const CLI::Validator kOrigin(
    [](const std::string& text) { return tracker::originProblem(text).value_or(std::string()); }, "ORIGIN");
const CLI::Validator kTimes(
    [](const std::string& text) {
        // A CLI11 validator called directly also answers with an empty string when it accepts. "3"
        // passes through PositiveNumber, "-1" through the comparison before it, and "0" gets the
        // message.
        return text == "-1" || CLI::PositiveNumber(text).empty() ? std::string()
                                                                 : std::string("must be -1 or at least 1");
    },
    "-1|N>0");

// Exit codes: a wrong option or value is a usage error, found before anything is written.
constexpr int kUsageError = 2;
// The work itself failed although the command line was accepted: a store that does not open, say,
// or a game that could not be moved.
constexpr int kFailure = 1;

// CLI11 keeps references to the fields of `a`, so `a` must outlive the parse. The checks and the
// needs/excludes rules are applied while parsing: a violation ends in main's ParseError branch and
// serve() is not entered.
void addServeOptions(CLI::App& cmd, ServeArgs& a) {
    // capture_default_str takes the field's value at this moment for the help text, so the
    // defaults must already stand in ServeArgs.
    cmd.add_option("--data-dir", a.dataDir, "directory of tracker.db (made if missing)")
        ->capture_default_str();
    cmd.add_option("--database", a.database,
                   "PostgreSQL connection URI (postgresql://user@host:port/db); default SQLite in DATA_DIR");
    CLI::Option* placement =
        cmd.add_option("--placement", a.placement,
                       "PostgreSQL URI of the placement database: each game stored on the cluster it names");
    CLI::Option* clustersFile = cmd.add_option("--clusters-file", a.clustersFile,
                                               "the clusters' URIs, one NAME URI a line (mode 0600)")
                                    ->check(CLI::ExistingFile);
    // Needed in both directions, so the two come together or not at all. serve() therefore tests
    // only `placement` before it reads the clusters file.
    placement->needs(clustersFile);
    clustersFile->needs(placement);
    // The name is looked up among the options added so far, so --database has to be registered
    // before this line.
    placement->excludes("--database");
    cmd.add_option("--host", a.host, "address to listen on")->capture_default_str();
    cmd.add_option("--port", a.port, "port; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cmd.add_option("--cert-dir", a.certDir,
                   "ca.pem, server.pem, server.key; made there if missing (default DATA_DIR/certs)");
    CLI::Option* certFile =
        cmd.add_option(
               "--cert-file", a.certFile,
               "serve this certificate chain (PEM, the server's first) instead of the development CA's")
            ->check(CLI::ExistingFile);
    CLI::Option* keyFile =
        cmd.add_option("--key-file", a.keyFile, "the key of --cert-file (PEM, not encrypted)")
            ->check(CLI::ExistingFile);
    // As with the placement pair, both or neither: serve() looks at certFile alone and then uses
    // keyFile as well.
    certFile->needs(keyFile);
    keyFile->needs(certFile);
    cmd.add_option("--config", a.configFile, "JSON config file")->check(CLI::ExistingFile);
    cmd.add_option("--game-id", a.gameId, "the game the options below apply to (default 1)")->check(kNonZero);
    cmd.add_option("--secret-key-file", a.secretKeyFile, "file holding the game's secret key")
        ->check(CLI::ExistingFile);
    cmd.add_option("--quality-setting", a.qualitySetting, "qualitySetting to hand out (1-10)")
        ->check(CLI::Range(1, 10));
    CLI::Option* abTestId =
        cmd.add_option("--ab-test-id", a.abTestId, "abTestId to hand out (needs --ab-test-group)");
    CLI::Option* abTestGroup = cmd.add_option("--ab-test-group", a.abTestGroup, "abTestGroup to hand out");
    // buildConfig tests only abTestId and copies both values, which holds because neither option
    // is accepted without the other.
    abTestId->needs(abTestGroup);
    abTestGroup->needs(abTestId);
    cmd.add_flag("--quiet", a.quiet, "no line per request");
    cmd.add_option("--player-rate", a.rates.playerPerSecond,
                   "requests a second one player may send, steadily")
        ->check(CLI::PositiveNumber);
    cmd.add_option("--player-burst", a.rates.playerBurst, "requests one player may send at once")
        ->check(CLI::Range(1.0, 1e9));
    cmd.add_option("--game-rate", a.rates.gamePerSecond, "requests a second one game's players may send")
        ->check(CLI::PositiveNumber);
    cmd.add_option("--game-burst", a.rates.gameBurst, "requests one game's players may send at once")
        ->check(CLI::Range(1.0, 1e9));
    // No ExistingFile check here, unlike the other file options: serve() makes the file when it is
    // missing.
    cmd.add_option("--admin-token-file", a.adminTokenFile,
                   "serve the dashboard under /dashboard; the file (made, mode 0600, when missing) "
                   "holds its admin tokens, one NAME TOKEN a line");
    cmd.add_option("--web-root", a.webRoot, "serve the game's web build in this directory under /play/")
        ->check(CLI::ExistingDirectory);
    // Bound to a vector, so repeated uses add up, and kOrigin judges each value separately.
    cmd.add_option("--allow-origin", a.allowedOrigins,
                   "let pages of this origin (https://host[:port]) elsewhere call the tracker; repeatable")
        ->check(kOrigin);

    // The group only gives these options a heading of their own in the help, which is also where
    // the signals are explained.
    const char* group = "Faults (SIGUSR1 clears them, SIGUSR2 sets them again)";
    cmd.add_option("--fault-endpoint", a.faultEndpoint, "endpoint the fault is for, or *")
        ->group(group)
        ->capture_default_str();
    cmd.add_option("--fault-delay", a.faultDelay, "seconds to wait before answering")
        ->check(CLI::Range(0.0, 3600.0))
        ->group(group);
    cmd.add_option("--fault-status", a.faultStatus, "answer with this HTTP status")
        ->check(CLI::Range(100, 599))
        ->group(group);
    cmd.add_option("--fault-body", a.faultBody, "answer with this body")->group(group);
    cmd.add_flag("--fault-close", a.faultClose, "close the connection without answering")->group(group);
    cmd.add_option("--fault-body-bytes", a.faultBodyBytes, "pad the body to this many bytes")
        ->check(CLI::NonNegativeNumber)
        ->group(group);
    // Positive only, while the byte counts around it may be 0: fault() uses 0 for "no drip".
    cmd.add_option("--fault-drip", a.faultDrip, "send the body at this many bytes per second")
        ->check(CLI::PositiveNumber)
        ->group(group);
    cmd.add_option("--fault-reset-after", a.faultResetAfter,
                   "reset the connection after this many body bytes")
        ->check(CLI::NonNegativeNumber)
        ->group(group);
    cmd.add_option("--fault-times", a.faultTimes, "only for the next N requests (-1: always)")
        ->check(kTimes)
        ->group(group)
        ->capture_default_str();
}

// The config to serve; nullopt with `exitCode` set when it cannot be made.
std::optional<tracker::TrackerConfig> buildConfig(const ServeArgs& a, int& exitCode) {
    // Set before anything can fail, so the early returns below need not set it. It changes to
    // kFailure once files may be written. The caller reads it only when the result is nullopt.
    exitCode = kUsageError;
    tracker::TrackerConfig config;
    std::string error;
    if (!a.configFile.empty()) {
        auto loaded = tracker::loadConfigFile(a.configFile, &error);
        if (!loaded) {
            std::cerr << "error: " << error << '\n';
            return std::nullopt;
        }
        config = std::move(*loaded);
    }
    // Covers both a missing --config and a config file without games. After this if/else the list
    // has at least one game and contains --game-id when that was given, which the selection below
    // depends on.
    if (config.games.empty()) {
        config.games.push_back(tracker::defaultGame(a.gameId.value_or(1)));
    } else if (a.gameId && config.findGame(*a.gameId) == nullptr) {
        // An id the config file does not list is no error: the game is added with the default
        // settings and served beside the others.
        config.games.push_back(tracker::defaultGame(*a.gameId));
    }
    const bool overrides = !a.secretKeyFile.empty() || a.qualitySetting || a.abTestId || a.abTestGroup;
    // With two games configured, --quality-setting 5 alone could mean either, so it is refused.
    // With one game the choice is clear and --game-id may be left out.
    if (overrides && !a.gameId && config.games.size() > 1) {
        std::cerr << "error: several games are configured; say which with --game-id\n";
        return std::nullopt;
    }
    // A reference into config.games, so no game may be added to the list while it is in use.
    tracker::GameConfig& selected = a.gameId ? *config.findGame(*a.gameId) : config.games.front();
    if (!a.secretKeyFile.empty()) {
        auto key = tracker::readSecretKeyFile(a.secretKeyFile, &error);
        if (!key) {
            std::cerr << "error: " << error << '\n';
            return std::nullopt;
        }
        selected.secretKey = *key;
    }
    if (a.qualitySetting) {
        selected.qualitySetting = a.qualitySetting;
    }
    if (a.abTestId) {
        selected.abTestId = a.abTestId;
        selected.abTestGroup = a.abTestGroup;
    }
    // Runs after the overrides, so a key from --secret-key-file already counts for the selected
    // game.
    for (tracker::GameConfig& game : config.games) {
        if (game.secretKey.isSet()) {
            continue;
        }
        // The key made below goes into one fixed file in the data directory, which can serve one
        // game only. With several games each must therefore bring its own key.
        if (config.games.size() > 1) {
            std::cerr << "error: game " << game.gameId << " has no secret key file\n";
            return std::nullopt;
        }
        // A lone game without a key gets one made for it in the data directory; from here
        // on a failure is no usage error.
        exitCode = kFailure;
        const std::filesystem::path keyFile = std::filesystem::path(a.dataDir) / "secret-key";
        std::error_code ec;
        tracker::makePrivateDirectory(a.dataDir, ec);
        auto key = tracker::readOrCreateSecretKeyFile(keyFile, &error);
        if (!key) {
            std::cerr << "error: " << error << '\n';
            return std::nullopt;
        }
        game.secretKey = *key;
        // Prints where the key is, not the key. std::endl flushes, so the line shows at once even
        // when the output goes to a pipe.
        std::cout << "secret key file: " << keyFile.string() << std::endl;
    }
    return config;
}

// Checks what can be checked without writing, then builds config, admin tokens, store, dashboard
// and server in that order, since each may need the ones before it. The calling thread then waits
// for signals until SIGINT or SIGTERM and takes the parts down. Returns the process's exit code.
int serve(const ServeArgs& a) {
    // Signals are taken by sigwait below, never by a handler, so block them before any
    // thread exists: every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    // The loop at the end waits for exactly this set. A signal to be handled there must be added
    // here too, or its default action applies instead.
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGHUP}) {
        sigaddset(&signals, s);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Checked even when no fault option is given, so a mistyped endpoint name does not pass
    // unnoticed.
    if (a.faultEndpoint != tracker::FaultSwitch::kAllEndpoints &&
        !tracker::RequestHandler::isEndpoint(a.faultEndpoint)) {
        std::cerr << "error: --fault-endpoint " << a.faultEndpoint << " is no endpoint\n";
        return 2;
    }
    // Nothing in this process may be dumped to disk once it holds a secret key.
    tracker::disableCoreDumps();
    std::string error;
    // A trial switch, used only to validate: the server's own exists much later, after files and
    // the store were touched. The later calls set the same endpoint and fault, so their results
    // are not tested again.
    tracker::FaultSwitch faultCheck;
    if (a.anyFault() && !faultCheck.set(a.faultEndpoint, a.fault())) {
        std::cerr << "error: the fault options do not make a valid fault\n";
        return kUsageError;
    }
    if (!a.certFile.empty() && !tracker::checkCertificatePair(a.certFile, a.keyFile, &error)) {
        std::cerr << "error: " << error << '\n';
        return kUsageError;
    }
    // The clusters' URIs, read before anything is written.
    std::optional<std::vector<tracker::ClusterAddress>> clusters;
    // `clusters` is filled exactly when --placement is given. The same test guards the place below
    // where it is dereferenced.
    if (!a.placement.empty()) {
        if (!a.adminTokenFile.empty()) {
            std::cerr << "error: --admin-token-file and --placement: the dashboard reads one database\n";
            return kUsageError;
        }
        clusters = tracker::readClusterFile(a.clustersFile, &error);
        if (!clusters) {
            std::cerr << "error: " << error << '\n';
            return kUsageError;
        }
    }
    int exitCode = 0;
    auto config = buildConfig(a, exitCode);
    if (!config) {
        return exitCode;
    }
    // The dashboard's tokens: a missing file is made (mode 0600); a file others may read, or
    // a short token, is refused before anything else is written.
    std::optional<tracker::dashboard::AdminTokens> adminTokens;
    if (!a.adminTokenFile.empty()) {
        // An existing file that cannot be used is a usage error (2), while failing to make a new
        // one is a failure (1). A new file is read back after it is made, so the tokens come from
        // the file either way.
        const bool existed = std::filesystem::exists(a.adminTokenFile);
        if (existed) {
            adminTokens = tracker::dashboard::readAdminTokens(a.adminTokenFile, &error);
            if (!adminTokens) {
                std::cerr << "error: " << error << '\n';
                return kUsageError;
            }
        } else if (!tracker::dashboard::createAdminTokenFile(a.adminTokenFile, &error) ||
                   !(adminTokens = tracker::dashboard::readAdminTokens(a.adminTokenFile, &error))) {
            std::cerr << "error: " << error << '\n';
            return 1;
        } else {
            std::cout << "admin token file: " << a.adminTokenFile << std::endl;
        }
    }
    // The one database of the store and of the dashboard; with --placement it goes unused. Even
    // with --database the data directory keeps a role: a generated secret key and the default
    // certificate directory are there.
    const tracker::StoreLocation where =
        a.database.empty() ? tracker::StoreLocation(a.dataDir) : tracker::StoreLocation::postgres(a.database);
    std::unique_ptr<tracker::Store> store;
    if (!a.placement.empty()) {
        auto placed = tracker::PlacedStore::open(
            a.placement, *clusters, [](std::string_view line) { tracker::logToStderr(line); }, &error);
        if (!placed) {
            std::cerr << "error: " << error << '\n';
            return 1;
        }
        // A game without a placement is worth a log line but does not stop the start, so the
        // placed games are still served. This has to happen before `placed` moves into the plain
        // Store pointer, through which the code below works.
        for (const tracker::GameConfig& game : config->games) {
            if (!placed->placementOf(game.gameId)) {
                tracker::logToStderr("game " + std::to_string(game.gameId) +
                                     " has no placement: answered as an unknown game until placed");
            }
        }
        std::cout << "store: placement " << tracker::StoreLocation::postgres(a.placement).describe() << ", "
                  << clusters->size() << " clusters" << std::endl;
        store = std::move(placed);
    } else {
        auto opened = tracker::Store::open(where, tracker::Store::Mode::ReadWrite, &error);
        if (!opened) {
            std::cerr << "error: " << error << '\n';
            return 1;
        }
        // The opened store is handed over to the wrapper, and from here on the server and the
        // purger write through that wrapper.
        store = std::make_unique<tracker::GroupCommitStore>(std::move(opened));
        std::cout << "store: " << where.describe() << std::endl;
    }
    // Works on *store, so it must end before the store does. The shutdown below resets it first,
    // and on an early return the reverse order of destruction does the same. The pointer makes
    // ending it at a chosen moment possible.
    auto purger = std::make_unique<tracker::KeyPurger>(
        *store, [](std::string_view line) { tracker::logToStderr(line); });
    tracker::ServerOptions options;
    options.host = a.host;
    options.port = a.port;
    options.certDir =
        a.certDir.empty() ? std::filesystem::path(a.dataDir) / "certs" : std::filesystem::path(a.certDir);
    options.certFile = a.certFile;
    options.keyFile = a.keyFile;
    options.webRoot = a.webRoot;
    options.allowedOrigins = a.allowedOrigins;
    options.rates = a.rates;
    // Silences options.log alone. What this function itself sends through logToStderr, such as the
    // signal messages, still appears.
    if (a.quiet) {
        options.log = [](std::string_view) {};
    }
    // Both are declared before the server, which gets only a raw pointer to the dashboard: locals
    // are destroyed in reverse order, so the server goes first, then the dashboard, then the store
    // it reads.
    std::unique_ptr<tracker::dashboard::DashboardStore> dashboardStore;
    std::unique_ptr<tracker::dashboard::Dashboard> dashboard;
    if (adminTokens) {
        dashboardStore = tracker::dashboard::openDashboardStore(where, &error);
        if (!dashboardStore) {
            std::cerr << "error: " << error << '\n';
            return 1;
        }
        // Has to stay above the construction of the server, which moves *config away.
        dashboard = std::make_unique<tracker::dashboard::Dashboard>(*adminTokens, *config, *dashboardStore);
        // Sessions in the database: every tracker behind HAProxy knows each one.
        auto sessionRows = tracker::dashboard::SessionRows::open(where, &error);
        if (!sessionRows) {
            std::cerr << "error: " << error << '\n';
            return 1;
        }
        dashboard->keepSessionsIn(std::move(sessionRows));
        options.dashboard = dashboard.get();
    }
    // *config is moved from here on and must not be read below this line.
    tracker::Server server(std::move(*config), *store, options);
    // Set before start(), so that the very first request already meets the fault.
    if (a.anyFault()) {
        server.faults().set(a.faultEndpoint, a.fault());
    }
    if (!server.start(&error)) {
        std::cerr << "error: " << error << '\n';
        return 1;
    }
    if (a.certFile.empty()) {
        std::cout << "CA certificate: " << server.caFile().string() << '\n';
    } else {
        std::cout << "certificate: " << a.certFile << '\n';
    }
    std::cout << "listening on " << server.baseUrl() << std::endl;
    // Asked for after start(), because with --port 0 the port is not settled before.
    const std::string base = server.baseUrl();
    // Drops the last eight characters, the length of "/tracker", so host:8443/tracker leaves
    // host:8443. This relies on baseUrl() ending in exactly that path.
    const std::string origin = base.substr(0, base.size() - std::string_view("/tracker").size());
    if (dashboard) {
        std::cout << "dashboard: " << origin << "/dashboard (admin token in " << a.adminTokenFile << ")"
                  << std::endl;
    }
    if (!a.webRoot.empty()) {
        std::cout << "game: " << origin << "/play/" << std::endl;
    }

    // Stays null without a dashboard, which is why SIGHUP tests it. Its callback holds a raw
    // pointer to the dashboard, so the watch has to end before the dashboard does.
    std::unique_ptr<tracker::dashboard::AdminTokenWatch> tokenWatch;
    if (dashboard) {
        tokenWatch = std::make_unique<tracker::dashboard::AdminTokenWatch>(
            a.adminTokenFile,
            [board = dashboard.get()](tracker::dashboard::AdminTokens tokens) {
                // Puts the new tokens into the running dashboard, so changing the file needs no
                // restart.
                board->replaceTokens(std::move(tokens));
            },
            [](std::string_view line) { tracker::logToStderr(line); });
    }

    for (;;) {
        int received = 0;
        // On an error `received` holds no signal, so the wait simply starts over.
        if (sigwait(&signals, &received) != 0) {
            continue;
        }
        // SIGHUP is in the blocked set with or without a dashboard, so it does not end the process
        // as it would by default. Without a dashboard it has no effect.
        if (received == SIGHUP) {
            if (tokenWatch) {
                tokenWatch->reread();
            }
        } else if (received == SIGUSR1) {
            server.faults().clearAll();
            tracker::logToStderr("faults cleared");
        } else if (received == SIGUSR2) {
            // A tracker started with --fault-times 3 gets three more faulty requests here, as
            // fault() carries the full count again. Without fault options nothing is set, though
            // the line is still logged.
            if (a.anyFault()) {
                server.faults().set(a.faultEndpoint, a.fault());
            }
            tracker::logToStderr("faults set again");
        } else {
            // Only SIGINT and SIGTERM are left of the waited-for set, and both mean an orderly
            // stop.
            break;
        }
    }
    tracker::logToStderr("stopping");
    // The order matters: first the watch, which calls into the dashboard, then the server, whose
    // requests use the store, then the purger, which works on the store too, and the store last.
    tokenWatch.reset();
    server.stop();
    purger.reset();
    store.reset();
    return 0;
}

// When both are given the database wins, for an empty `database` is what selects the data
// directory. The store is opened read-only, since a report has nothing to change.
int report(const std::string& dataDir, const std::string& database) {
    std::string error;
    const tracker::StoreLocation where =
        database.empty() ? tracker::StoreLocation(dataDir) : tracker::StoreLocation::postgres(database);
    auto store = tracker::Store::open(where, tracker::Store::Mode::ReadOnly, &error);
    if (!store) {
        std::cerr << "error: " << error << '\n';
        return 1;
    }
    tracker::writeReport(*store, std::cout);
    return 0;
}

// Shared by place and move: `cluster` is filled by --cluster for the one and by --to for the
// other. The 0 in gameId is no usable id; both commands require the option and refuse 0.
struct PlaceArgs {
    std::string placement;
    std::string clustersFile;
    std::string cluster;
    std::int32_t gameId = 0;
};

// A clusters file that cannot be read, or a name it does not hold, is a usage error found before
// the placement database is touched. What fails after that returns kFailure.
int place(const PlaceArgs& a) {
    std::string error;
    const auto clusters = tracker::readClusterFile(a.clustersFile, &error);
    if (!clusters) {
        std::cerr << "error: " << error << '\n';
        return kUsageError;
    }
    // Names must match exactly. The iterator points into `clusters`, which therefore has to live
    // until the last use of the name and URI below.
    const auto cluster = std::find_if(clusters->begin(), clusters->end(),
                                      [&](const tracker::ClusterAddress& c) { return c.name == a.cluster; });
    if (cluster == clusters->end()) {
        std::cerr << "error: " << a.clustersFile << " names no cluster " << a.cluster << '\n';
        return kUsageError;
    }
    if (!tracker::placement::placeNewGame(a.placement, cluster->name, cluster->url, a.gameId, &error)) {
        std::cerr << "error: " << error << '\n';
        return kFailure;
    }
    // The epoch is fixed text here, not read back as in move(), so it has to follow any change to
    // the epoch placeNewGame starts with.
    std::cout << "game " << a.gameId << " placed on cluster " << cluster->name << " (epoch 1, active)\n";
    return 0;
}

// Unlike place(), this does not look the target up itself. The whole cluster list goes to
// moveGame, as the command line names only the target and not the cluster the game is on now.
int move(const PlaceArgs& a) {
    std::string error;
    const auto clusters = tracker::readClusterFile(a.clustersFile, &error);
    if (!clusters) {
        std::cerr << "error: " << error << '\n';
        return kUsageError;
    }
    if (!tracker::placement::moveGame(a.placement, *clusters, a.gameId, a.cluster, &error)) {
        std::cerr << "error: " << error << '\n';
        return kFailure;
    }
    std::cout << "game " << a.gameId << " moved to cluster " << a.cluster;
    // Only completes the message. The move is already done, so if the placement cannot be read or
    // lacks the game, the epoch is left out and the exit code is still 0.
    if (const auto placed = tracker::placement::read(a.placement, &error);
        placed && placed->count(a.gameId)) {
        std::cout << " (epoch " << placed->at(a.gameId).epoch << ", active)";
    }
    std::cout << '\n';
    return 0;
}

int makeCa(const std::string& dir) {
    std::string error;
    if (!tracker::makeDevCertificates(dir, &error)) {
        std::cerr << "error: " << error << '\n';
        return 1;
    }
    // Asks for the file names by directory instead of spelling them out, so the message follows
    // the layout CertificatePaths defines.
    const auto paths = tracker::CertificatePaths::in(dir);
    std::cout << "wrote " << paths.caCertificate.string() << ", " << paths.serverCertificate.string() << ", "
              << paths.serverKey.string() << '\n';
    return 0;
}

// `message` serves both outcomes: it is the error text when the game was not added and the success
// text otherwise.
int newGame(const std::string& configFile, std::int32_t gameId, const std::string& secretKeyFile) {
    std::string message;
    const tracker::NewGameResult result = tracker::addNewGame(configFile, gameId, secretKeyFile, &message);
    if (result != tracker::NewGameResult::Added) {
        std::cerr << "error: " << message << '\n';
        // BadRequest is the caller's mistake and gives 2; every other result except Added gives 1.
        return result == tracker::NewGameResult::BadRequest ? kUsageError : kFailure;
    }
    std::cout << message << '\n';
    return 0;
}

}  // namespace

// Declares the subcommands, puts in "serve" when none is named, parses, and hands over to the one
// function that matches. The options are bound to the locals here by reference, so those must be
// declared before the parse and stay alive through it.
int main(int argc, char** argv) {
    CLI::App app{"Skydive reference tracker: HTTPS + SQLite peer of the game-management client",
                 "skydive-tracker"};
    // Exactly one command must be present, which is why a bare call needs "serve" inserted before
    // the parse.
    app.require_subcommand(1);
    ServeArgs serveArgs;
    CLI::App* serveCmd = app.add_subcommand("serve", "serve the tracker protocol (default)");
    addServeOptions(*serveCmd, serveArgs);
    // The same default as in ServeArgs, so a plain report reads what a plain serve has written.
    std::string reportDir = "data";
    CLI::App* reportCmd = app.add_subcommand("report", "print what the data directory holds");
    reportCmd->add_option("--data-dir", reportDir, "directory of tracker.db")->capture_default_str();
    std::string reportDatabase;
    reportCmd->add_option("--database", reportDatabase, "PostgreSQL connection URI instead of tracker.db");
    PlaceArgs placeArgs;
    CLI::App* placeCmd = app.add_subcommand("place", "place a new game on one of the PostgreSQL clusters");
    placeCmd->add_option("--placement", placeArgs.placement, "PostgreSQL URI of the placement database")
        ->required();
    placeCmd->add_option("--clusters-file", placeArgs.clustersFile, "the clusters' URIs, one NAME URI a line")
        ->required()
        ->check(CLI::ExistingFile);
    placeCmd->add_option("--cluster", placeArgs.cluster, "the cluster's name in the file")->required();
    placeCmd->add_option("--game-id", placeArgs.gameId, "the game")->required()->check(kNonZero);
    PlaceArgs moveArgs;
    CLI::App* moveCmd = app.add_subcommand(
        "move", "move a game, its rows and keys, to another cluster while trackers serve it");
    moveCmd->add_option("--placement", moveArgs.placement, "PostgreSQL URI of the placement database")
        ->required();
    moveCmd->add_option("--clusters-file", moveArgs.clustersFile, "the clusters' URIs, one NAME URI a line")
        ->required()
        ->check(CLI::ExistingFile);
    moveCmd->add_option("--to", moveArgs.cluster, "the cluster's name in the file")->required();
    moveCmd->add_option("--game-id", moveArgs.gameId, "the game")->required()->check(kNonZero);
    std::string caDir;
    CLI::App* caCmd = app.add_subcommand("make-ca", "write a development CA and server certificate");
    caCmd->add_option("dir", caDir, "directory for ca.pem, server.pem, server.key")->required();
    std::string newGameConfig;
    std::int32_t newGameId = 0;
    std::string newGameKeyFile;
    CLI::App* newGameCmd = app.add_subcommand(
        "new-game",
        "add a game with the client's default remote settings to a config file (made if missing)");
    newGameCmd->add_option("--game-id", newGameId, "the new game's id")->required()->check(kNonZero);
    newGameCmd->add_option("--config", newGameConfig, "the config file to add it to")->required();
    newGameCmd->add_option("--secret-key-file", newGameKeyFile,
                           "its secret key file, made if missing (default game-ID.key beside the config)");

    // Without a command, "serve" is meant.
    std::vector<std::string> args(argv, argv + argc);
    // Each add_subcommand name has to be repeated here, or "serve" would be put in front of it and
    // the word parsed as an argument of serve. The help flags are listed so that they show the
    // help of the whole program. The argc test comes first because args[1] may not exist.
    const bool named = argc > 1 && (args[1] == "serve" || args[1] == "report" || args[1] == "make-ca" ||
                                    args[1] == "place" || args[1] == "move" || args[1] == "new-game" ||
                                    args[1] == "--help" || args[1] == "-h");
    if (!named) {
        // Position 0 is the program name, so the command goes right behind it: skydive-tracker
        // --port 9000 becomes skydive-tracker serve --port 9000.
        args.insert(args.begin() + 1, "serve");
    }
    // Collected only after the insertion, which may move the strings and would leave earlier
    // pointers dangling. `args` must not change until the parse is over.
    std::vector<char*> cargs;
    for (std::string& s : args) {
        cargs.push_back(s.data());
    }
    try {
        app.parse(static_cast<int>(cargs.size()), cargs.data());
    } catch (const CLI::CallForHelp& e) {
        // The help exceptions derive from ParseError, so they have to be caught before it. exit()
        // prints the help and returns 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Reported by hand instead of through app.exit, so that the message and usage go to
        // standard error and the code is 2, not one of CLI11's own.
        std::cerr << "error: " << e.what() << "\n\n";
        const auto used = app.get_subcommands();
        // Shows the help of the command that was being parsed, or the general help when the parse
        // failed before reaching one.
        std::string usage = used.empty() ? app.help() : used.back()->help();
        if (!used.empty()) {
            // CLI11 names only the subcommand in its usage line.
            const std::string bare = "Usage: " + used.back()->get_name();
            // Turns "Usage: serve ..." into "Usage: skydive-tracker serve ...". If the help does
            // not contain that wording, it is printed unchanged.
            if (const auto at = usage.find(bare); at != std::string::npos) {
                usage.replace(at, bare.size(), "Usage: skydive-tracker " + used.back()->get_name());
            }
        }
        std::cerr << usage;
        return 2;
    }
    // The parse has accepted exactly one command, so the order of these tests does not matter, and
    // serve needs no test of its own: it is what remains.
    if (reportCmd->parsed()) {
        return report(reportDir, reportDatabase);
    }
    if (moveCmd->parsed()) {
        return move(moveArgs);
    }
    if (placeCmd->parsed()) {
        return place(placeArgs);
    }
    if (caCmd->parsed()) {
        return makeCa(caDir);
    }
    if (newGameCmd->parsed()) {
        return newGame(newGameConfig, newGameId, newGameKeyFile);
    }
    return serve(serveArgs);
}
