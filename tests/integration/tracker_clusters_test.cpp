// Games on two PostgreSQL clusters, placed by a table, served by three skydive-tracker
// processes behind HAProxy (TCP mode, TLS passed through). Clients of every game report
// with an Idempotency-Key each and resend the same request, same key, on any failure; mid-
// load one tracker is killed with SIGKILL, or one game moves to the other cluster. Then
// every report of every game is stored exactly once, on its own cluster, and nothing of it
// on the other. Counts only: speed is for bench/tracker_load_clients.

#include "tests/support/child_process.hpp"
#include "tests/integration/resending_client.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/loopback_port.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tests/support/temp_dir.hpp"
#include "tracker/transport/certificates.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::PostgresCluster;
using Child = testsupport::ChildProcess;
using resending::ClientResult;
using resending::connectTo;
using resending::encode;
using resending::kForm;
using resending::waitUntilAccepting;

constexpr int kTrackers = 3;
constexpr int kClientsPerGame = 12;
constexpr int kReports = 24;     // per client, progress and session reports in turn
constexpr auto kDeadline = 90s;  // no request starts after this

// Two games on each cluster, and one the trackers serve but nobody placed.
struct Game {
    std::int32_t id;
    int cluster;  // 0: a, 1: b
};
constexpr Game kGames[] = {{31, 0}, {32, 1}, {33, 0}, {34, 1}};
constexpr std::int32_t kUnplaced = 35;
constexpr const char* kClusterNames[] = {"a", "b"};
constexpr const char* kClusterPassword = "cluster-pw-never-logged";

std::string secretOf(std::int32_t game) { return "clusters-s3cret-" + std::to_string(game); }

resending::Form common(std::int32_t game) { return resending::common(game, secretOf(game)); }

resending::Form handshake(std::int32_t game, const std::string& device) {
    return resending::handshake(common(game), device);
}

const std::string kTracker = SKYDIVE_BINARY_DIR "/tracker/skydive-tracker";

// Runs a skydive-tracker command to its end; its output as text.
std::string runCommand(const std::vector<std::string>& args, const std::filesystem::path& log) {
    Child command(args, log);
    for (int i = 0; i < 3000 && command.running(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return testsupport::readFile(log);
}

// Two clusters with their games placed, three trackers on them and HAProxy in front.
class TrackerClusters : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);  // writes to a killed tracker must fail, not end the test
        std::string error;
        for (auto& cluster : clusters) {
            cluster = PostgresCluster::start(&error);
            if (!cluster) {
                if (PostgresCluster::required()) {
                    FAIL() << "PostgreSQL is required in CI: " << error;
                }
                GTEST_SKIP() << error;
            }
            ASSERT_TRUE(cluster->createDatabase("tracker", &error)) << error;
        }
        if (!std::filesystem::exists("/usr/sbin/haproxy")) {
            if (PostgresCluster::required()) {
                FAIL() << "HAProxy is required in CI";
            }
            GTEST_SKIP() << "no /usr/sbin/haproxy";
        }
        ASSERT_TRUE(clusters[0]->createDatabase("placement", &error)) << error;
        placement = clusters[0]->url("placement");
        ASSERT_TRUE(tracker::makeDevCertificates(dir / "certs", &error)) << error;
        caFile = tracker::CertificatePaths::in(dir / "certs").caCertificate.string();
        // With a password in each URI (the test clusters trust every local login): it must
        // never reach a log.
        const auto withPassword = [](std::string url) {
            return url.replace(url.find("@"), 1, std::string(":") + kClusterPassword + "@");
        };
        std::ofstream(clustersFile) << "# name and URI of each cluster\n"
                                    << "a " << withPassword(clusters[0]->url("tracker")) << "\nb "
                                    << withPassword(clusters[1]->url("tracker")) << '\n';
        ASSERT_EQ(::chmod(clustersFile.c_str(), 0600), 0);
        nlohmann::json config = {{"games", nlohmann::json::array()}};
        std::vector<std::int32_t> served;
        for (const Game& g : kGames) {
            served.push_back(g.id);
        }
        served.push_back(kUnplaced);
        for (std::int32_t game : served) {
            const std::string keyFile = "game-" + std::to_string(game) + ".key";
            std::ofstream(dir / keyFile) << secretOf(game) << '\n';
            config["games"].push_back({{"gameId", game}, {"secretKeyFile", keyFile}});
        }
        std::ofstream(dir / "tracker.json") << config.dump(2);
        for (const Game& g : kGames) {
            const std::string said =
                runCommand({kTracker, "place", "--placement", placement, "--clusters-file", clustersFile,
                            "--cluster", kClusterNames[g.cluster], "--game-id", std::to_string(g.id)},
                           dir / ("place-" + std::to_string(g.id) + ".log"));
            ASSERT_NE(said.find("placed on cluster"), std::string::npos) << said;
        }
        for (int i = 0; i < kTrackers; ++i) {
            ports.push_back(testsupport::freeLoopbackPort());
            const auto data = dir / ("tracker-" + std::to_string(i));
            trackers.push_back(std::make_unique<Child>(
                std::vector<std::string>{kTracker, "serve", "--placement", placement, "--clusters-file",
                                         clustersFile, "--config", (dir / "tracker.json").string(),
                                         "--data-dir", data.string(), "--cert-dir", (dir / "certs").string(),
                                         "--port", std::to_string(ports.back())},
                logOf(i)));
        }
        for (int i = 0; i < kTrackers; ++i) {
            ASSERT_TRUE(waitUntilAccepting(ports[i], *trackers[i]))
                << "tracker " << i << " did not start: " << testsupport::readFile(logOf(i));
        }
        // Cluster b hands out ids of its own range, so that a game can move in keeping its.
        for (const char* table : {"players", "requests", "progress", "sessions"}) {
            clusters[1]->query(
                "tracker",
                std::string("ALTER TABLE ") + table + " ALTER COLUMN id RESTART WITH 1000000000000", &error);
            ASSERT_EQ(error, "") << table;
        }

        const int front = testsupport::freeLoopbackPort();
        resending::writeHaproxyConfig(dir / "haproxy.cfg", front, ports);
        haproxy = std::make_unique<Child>(
            std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f", (dir / "haproxy.cfg").string()},
            dir / "haproxy.log");
        ASSERT_TRUE(waitUntilAccepting(front, *haproxy)) << "haproxy did not start";
        frontPort = front;
    }

    std::filesystem::path logOf(int tracker) const {
        return dir / ("tracker-" + std::to_string(tracker) + ".log");
    }

    // Every game's clients at once; `midLoad` runs once a third of the reports are in.
    void runLoad(const std::function<void()>& midLoad) {
        std::atomic<int> accepted{0};
        constexpr int kClients = kClientsPerGame * static_cast<int>(std::size(kGames));
        std::vector<ClientResult> results(kClients);
        std::vector<std::thread> clients;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::vector<resending::Player> players(kClients);
        for (int i = 0; i < kClients; ++i) {
            const Game& g = kGames[i % std::size(kGames)];
            players[i] = {common(g.id), "cluster-device-" + std::to_string(g.id) + "-" + std::to_string(i),
                          kReports, i,
                          static_cast<std::uint64_t>(g.id) * 104729 + static_cast<std::uint64_t>(i)};
            clients.emplace_back(resending::runClient, std::cref(players[i]), frontPort, caFile,
                                 std::ref(accepted), deadline, std::ref(results[i]));
        }
        while (accepted < kClients * kReports / 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        midLoad();
        for (auto& t : clients) {
            t.join();
        }
        int resends = 0;
        for (int i = 0; i < kClients; ++i) {
            EXPECT_TRUE(results[i].done) << "client " << i << ": " << results[i].failure;
            resends += results[i].resends;
        }
        std::printf("%d reports of %zu games on 2 clusters over %d trackers, %d resends\n", accepted.load(),
                    std::size(kGames), kTrackers, resends);
    }

    // Every report of every game once on the cluster named for it, nothing on the other.
    void expectStoredOnceAt(const std::map<std::int32_t, int>& homes) {
        const auto count = [&](int cluster, const std::string& sql) {
            std::string why;
            const std::string value = clusters[cluster]->query("tracker", sql, &why);
            EXPECT_TRUE(why.empty()) << why;
            return value.empty() ? -1 : std::stoll(value);
        };
        constexpr long long kHalf = kClientsPerGame * kReports / 2;  // of each kind, per game
        for (const auto& [id, home] : homes) {
            const std::string game = std::to_string(id);
            for (int cluster : {0, 1}) {
                SCOPED_TRACE("game " + game + " on cluster " + kClusterNames[cluster]);
                const long long here = cluster == home ? 1 : 0;
                const std::string ofGame =
                    " JOIN requests ON requests.id = request_id WHERE game_id = " + game;
                EXPECT_EQ(count(cluster, "SELECT count(*) FROM players WHERE game_id = " + game),
                          here * kClientsPerGame);
                EXPECT_EQ(count(cluster,
                                "SELECT count(*) FROM requests WHERE endpoint = '/updatePlayerProgress' "
                                "AND game_id = " +
                                    game),
                          here * kHalf);
                EXPECT_EQ(count(cluster,
                                "SELECT count(*) FROM requests WHERE endpoint = '/updateSession' "
                                "AND game_id = " +
                                    game),
                          here * kHalf);
                EXPECT_EQ(count(cluster, "SELECT count(*) FROM progress" + ofGame), here * kHalf);
                EXPECT_EQ(
                    count(cluster,
                          "SELECT count(DISTINCT (progress.player_id, step_name)) FROM progress" + ofGame),
                    here * kHalf);
                EXPECT_EQ(count(cluster, "SELECT count(*) FROM sessions" + ofGame), here * kHalf);
                EXPECT_EQ(count(cluster, "SELECT count(*) FROM idempotency_keys WHERE game_id = " + game),
                          here * 2 * kHalf);
            }
        }
        for (int cluster : {0, 1}) {
            EXPECT_EQ(
                count(cluster, "SELECT count(*) FROM requests WHERE game_id = " + std::to_string(kUnplaced)),
                0);
        }
    }

    std::map<std::int32_t, int> placedHomes() const {
        std::map<std::int32_t, int> homes;
        for (const Game& g : kGames) {
            homes[g.id] = g.cluster;
        }
        return homes;
    }

    std::unique_ptr<PostgresCluster> clusters[2];
    testsupport::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    const std::string clustersFile = (dir / "clusters").string();
    std::string placement;
    std::string caFile;
    std::vector<std::unique_ptr<Child>> trackers;
    std::vector<int> ports;
    std::unique_ptr<Child> haproxy;
    int frontPort = 0;
};

TEST_F(TrackerClusters, GamesOnTwoClustersAreStoredOnceEachOnTheirOwnThroughAKill) {
    // A configured game nobody placed is unknown, whichever tracker answers.
    for (int i = 0; i < kTrackers; ++i) {
        const auto res = connectTo(frontPort, caFile)
                             ->Post("/tracker/initialize", encode(handshake(kUnplaced, "nowhere")), kForm);
        ASSERT_TRUE(res);
        const auto answer = nlohmann::json::parse(res->body, nullptr, false);
        EXPECT_EQ(answer.value("ServerReturnCode", -99), 3) << res->body;
        auto report = common(kUnplaced);
        report.insert(report.end(), {{"playerId", "1"},
                                     {"duration", "5"},
                                     {"rewardedWatched", "0"},
                                     {"interstitialWatched", "0"},
                                     {"bannerWatched", "0"}});
        const auto refused =
            connectTo(frontPort, caFile)
                ->Post("/tracker/updateSession", {{"Idempotency-Key", "unplaced-" + std::to_string(i)}},
                       encode(report), kForm);
        ASSERT_TRUE(refused);
        EXPECT_EQ(nlohmann::json::parse(refused->body, nullptr, false).value("ServerReturnCode", -99), 3)
            << refused->body;
    }
    // Mid-load, one tracker dies without a chance to finish anything.
    runLoad([&] { trackers[0]->stop(SIGKILL); });
    expectStoredOnceAt(placedHomes());
    // Each tracker read the placement and took a share of the clients before the kill.
    for (int i = 0; i < kTrackers; ++i) {
        const std::string log = testsupport::readFile(logOf(i));
        EXPECT_NE(log.find("placement: game 32 on cluster b (epoch 1, active)"), std::string::npos) << log;
        EXPECT_NE(log.find("game 35 has no placement"), std::string::npos) << log;
        EXPECT_NE(log.find("POST /tracker/update"), std::string::npos)
            << "tracker " << i << " served no report";
        EXPECT_EQ(log.find(kClusterPassword), std::string::npos) << "a cluster's password is logged";
    }
}

TEST_F(TrackerClusters, AGameMovedMidLoadIsStoredOnceOnItsNewCluster) {
    std::string said;
    runLoad([&] {
        said = runCommand({kTracker, "move", "--placement", placement, "--clusters-file", clustersFile,
                           "--to", "b", "--game-id", "31"},
                          dir / "move.log");
    });
    EXPECT_NE(said.find("game 31 moved to cluster b (epoch 2, active)"), std::string::npos) << said;
    std::map<std::int32_t, int> homes = placedHomes();
    homes[31] = 1;
    expectStoredOnceAt(homes);
    // It moved mid-load: some of its reports were copied from a (ids a's), some stored on b.
    for (const char* side : {"<", ">="}) {
        std::string why;
        const std::string n = clusters[1]->query(
            "tracker",
            std::string("SELECT count(*) FROM requests WHERE game_id = 31 AND id ") + side + " 1000000000000",
            &why);
        EXPECT_GT(n.empty() ? 0 : std::stoll(n), 0) << "ids " << side << " b's range " << why;
    }
    for (int i = 0; i < kTrackers; ++i) {
        const std::string log = testsupport::readFile(logOf(i));
        EXPECT_NE(log.find("placement: game 31 on cluster b (epoch 2, active)"), std::string::npos) << log;
    }
}

}  // namespace
