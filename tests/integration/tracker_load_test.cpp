// Many clients at once against the reference tracker over verified TLS on 127.0.0.1: every
// request stored exactly once, one stable player id per device, no refused or timed-out
// connection. The answer times are printed for the record; speed is asserted nowhere.

#include "tracker/service/local_tracker.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 200 clients x 14 requests = 2800 requests: about two seconds on two cores, well inside a
// minute under the sanitizers too.
constexpr int kClients = 200;
// Must not be below kSessionReports, because runClient sends at most one session report after each
// progress report. With 8 and 4, a session follows every second progress report.
constexpr int kProgressReports = 8;
constexpr int kSessionReports = 4;
constexpr std::int32_t kGameId = 7;
// The characters +, &, = and % have a meaning of their own in a form body, so the secret arrives
// unchanged only if encodeForm escapes them.
constexpr std::string_view kSecret = "load-s3cret+key&odd=chars%";
// Applied to connecting, reading and writing separately, so one call as a whole may take longer
// than this.
constexpr auto kCallTimeout = 10s;
// A playing client pauses between its reports and keeps its connection open meanwhile, so
// each client holds a connection of the tracker for its whole run.
constexpr auto kThinkTime = 20ms;
// No client starts a request after this; what is left unsent then fails the test.
constexpr auto kDeadline = 40s;
constexpr const char* kFormType = "application/x-www-form-urlencoded";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved ones percent-encoded, fields in the client's order.
std::string encodeForm(const Fields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string body;
    for (const auto& [name, value] : fields) {
        // The body is non-empty after the first field even when its name and value are both empty,
        // since the '=' is written regardless.
        if (!body.empty()) {
            body.push_back('&');
        }
        // Name and value go through the same encoding; the loop uses pointers so that the address
        // tells below which of the two was just written.
        for (const std::string* part : {&name, &value}) {
            // The byte has to be unsigned: std::isalnum is undefined for negative values, and a
            // negative c would index kHex out of range.
            for (unsigned char c : *part) {
                if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
                    body.push_back(static_cast<char>(c));
                } else {
                    // High nibble first: '+' is 0x2B and becomes %2B.
                    body += {'%', kHex[c >> 4], kHex[c & 0x0F]};
                }
            }
            if (part == &name) {
                body.push_back('=');
            }
        }
    }
    return body;
}

Fields commonFields() {
    return {
        {"clientApiVersion", "1"}, {"secretKey", std::string(kSecret)}, {"gameId", std::to_string(kGameId)}};
}

Fields initializeForm(const std::string& deviceId) {
    Fields f = commonFields();
    f.insert(f.end(), {{"platform", "0"},
                       {"environment", "3"},
                       {"deviceId", deviceId},
                       {"userAge", "0"},
                       {"lang", "English"},
                       {"deviceModel", "Load Rig"},
                       {"deviceOs", "Linux"},
                       {"clientVersion", "1.12"},
                       {"refSource", "NotIntegrated"},
                       {"adjustId", "NotIntegrated"}});
    return f;
}

// What one client sends, chosen so that every record is told apart from all others.
struct Plan {
    std::string deviceId;
    std::vector<std::vector<tracker::ProgressRecord>> progress;  // one batch per report
    // One duration per session report, indexed by the report's number.
    std::vector<std::int32_t> sessionDurations;
};

// Depends on nothing but the client number, so the same plan can drive the client thread and later
// serve as the expected content of the store.
Plan planFor(int client) {
    Plan plan;
    char device[32];
    std::snprintf(device, sizeof device, "load-device-%03d", client);
    plan.deviceId = device;
    for (int r = 0; r < kProgressReports; ++r) {
        // The size follows from client and report: client 1 has (1 + 1) % 3 = 2 in report 1, so k
        // runs from 0 to 2 and makes three records, while report 2 gives 0 and a single record.
        std::vector<tracker::ProgressRecord> batch;
        // One to three records per report, as a client that merged replays would send.
        for (int k = 0; k <= (client + r) % 3; ++k) {
            char step[16];
            // k stays below 3, so no two reports of a client share a step name: report 2 with k =
            // 1 gives L008, and the last possible name is L024.
            std::snprintf(step, sizeof step, "L%03d", r * 3 + k + 1);
            // The duration names both client and report, as r stays below 10: client 12, report 3
            // gives 123. A record stored under the wrong player therefore shows up in the
            // comparison.
            batch.push_back({step, 1 + k, client * 10 + r, (r + k) % 2});
        }
        plan.progress.push_back(std::move(batch));
    }
    for (int s = 0; s < kSessionReports; ++s) {
        // Unique over all clients: client 2 uses 9 to 12 and client 3 goes on at 13. A report
        // booked to another player cannot go unnoticed.
        plan.sessionDurations.push_back(1 + client * kSessionReports + s);
    }
    return plan;
}

std::string progressJson(const std::vector<tracker::ProgressRecord>& batch) {
    // Created as an array explicitly, so an empty batch would give [] and not null. The ordered
    // variant keeps the keys in the order written below, where plain nlohmann::json would sort
    // them.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const tracker::ProgressRecord& r : batch) {
        array.push_back({{"stepName", r.stepName},
                         {"stepCount", r.stepCount},
                         {"stepDuration", r.stepDuration},
                         {"status", r.status}});
    }
    return array.dump();
}

// Outcome of one attempted request. Failed attempts are recorded too, with ok left false and the
// reason in failure.
struct Call {
    std::string endpoint;
    Clock::duration took{};
    bool ok = false;
    std::string failure;  // transport error, status or return code
};

// Filled by a single client thread and read by the test after that thread is joined, which is why
// it needs no lock.
struct ClientResult {
    std::vector<std::int64_t> playerIds;  // one per handshake
    std::vector<Call> calls;
};

// One client with one reusable connection. It is driven by one thread at a time, and its
// connection lasts as long as the object unless the server closes it first.
class LoadClient {
public:
    LoadClient(int port, const std::string& caFile) : _http("127.0.0.1", port) {
        // The tracker's certificate has to verify against this CA file; otherwise each post ends
        // as a transport failure.
        _http.set_ca_cert_path(caFile);
        _http.enable_server_certificate_verification(true);
        // Without keep-alive each request would open a new TLS connection, and the client would
        // hold none during its pauses.
        _http.set_keep_alive(true);
        // Turns off Nagle's algorithm, which could hold back small writes until an acknowledgement
        // arrives and so inflate the measured answer times.
        _http.set_tcp_nodelay(true);
        _http.set_connection_timeout(kCallTimeout);
        _http.set_read_timeout(kCallTimeout);
        _http.set_write_timeout(kCallTimeout);
    }

    // The parsed answer when the tracker accepted the request.
    std::optional<nlohmann::json> post(const std::string& endpoint, const Fields& fields,
                                       ClientResult& result) {
        // There is no pause before the first call recorded in result, so the clients begin as one
        // burst. Callers that share a result among several clients also pause between those
        // clients.
        if (!result.calls.empty()) {
            std::this_thread::sleep_for(kThinkTime);
        }
        Call call;
        call.endpoint = endpoint;
        const std::string body = encodeForm(fields);
        // The clock starts after the pause and the encoding. The first call of a client still
        // includes connecting and the TLS handshake, because httplib connects on the first
        // request.
        const auto start = Clock::now();
        const httplib::Result res = _http.Post(("/tracker" + endpoint).c_str(), body, kFormType);
        call.took = Clock::now() - start;
        std::optional<nlohmann::json> answer;
        // An empty result means that no HTTP response arrived at all, for instance after a refused
        // connection or a timeout.
        if (!res) {
            call.failure = "transport: " + httplib::to_string(res.error());
        } else if (res->status != 200) {
            call.failure = "HTTP " + std::to_string(res->status);
        } else {
            // With exceptions switched off, a malformed body gives a discarded value, which is not
            // an object and so ends in the failure branch below.
            auto json = nlohmann::json::parse(res->body, nullptr, false);
            // value() throws on anything but an object, hence the check before it. A missing
            // return code reads as -99 and counts as a failure.
            if (json.is_object() && json.value("ServerReturnCode", -99) == 0) {
                call.ok = true;
                answer = std::move(json);
            } else {
                call.failure = "answer " + res->body;
            }
        }
        // Recorded whether it succeeded or not, so the number of calls is the number of requests
        // attempted.
        result.calls.push_back(std::move(call));
        return answer;
    }

private:
    httplib::SSLClient _http;
};

// Body of one client thread: handshake, the planned reports, then a second handshake. Failures are
// left in result for the main thread to report, and a failed report does not stop the ones after
// it.
void runClient(const Plan& plan, int port, const std::string& caFile, Clock::time_point deadline,
               std::latch& go, std::latch& done, ClientResult& result) {
    LoadClient client(port, caFile);
    // Nothing has been sent yet, as the constructor only sets options; the connects therefore all
    // fall into the moment after the latch opens.
    go.arrive_and_wait();
    // Like a connection cache, the client keeps its connection until everybody is done; the
    // tracker closes it once it idles past the keep-alive time.
    struct Linger {
        std::latch& done;
        // A destructor makes the early return below count down as well; a client that skipped this
        // would leave all the others waiting forever. linger is declared after client and so
        // destroyed before it, which keeps the connection open during the wait.
        ~Linger() { done.arrive_and_wait(); }
    } linger{done};
    // Past the deadline it sends nothing and adds no id, which the test later notices as a missing
    // request and a missing player id.
    const auto handshake = [&] {
        if (Clock::now() > deadline) {
            return;
        }
        const auto answer = client.post("/initialize", initializeForm(plan.deviceId), result);
        // Without an answer this is a default iterator that must not be compared or read; the
        // condition below tests answer first for that reason.
        const auto id = answer ? answer->find("playerId") : nlohmann::json::const_iterator{};
        if (answer && id != answer->end() && id->is_number_integer()) {
            result.playerIds.push_back(id->get<std::int64_t>());
        }
    };
    handshake();
    if (result.playerIds.empty()) {
        return;  // nothing else can be sent without a player id
    }
    const std::string player = std::to_string(result.playerIds.front());
    // Interleaved the way a playing client sends them: progress, now and then a session.
    for (int r = 0; r < kProgressReports && Clock::now() <= deadline; ++r) {
        Fields progress = commonFields();
        progress.insert(progress.end(), {{"playerId", player}, {"progress", progressJson(plan.progress[r])}});
        client.post("/updatePlayerProgress", progress, result);
        // Number of session reports due before this progress report, in integer division. It is
        // also the index of the next one.
        const int s = r * kSessionReports / kProgressReports;
        // A session is due when the quotient rises after this report. For r = 1 it goes from 4 / 8
        // = 0 to 8 / 8 = 1, so session 0 is sent; r = 3, 5 and 7 send sessions 1, 2 and 3.
        if ((r + 1) * kSessionReports / kProgressReports > s && Clock::now() <= deadline) {
            Fields session = commonFields();
            session.insert(session.end(), {{"playerId", player},
                                           {"duration", std::to_string(plan.sessionDurations[s])},
                                           {"rewardedWatched", "1"},
                                           {"interstitialWatched", std::to_string(s)},
                                           {"bannerWatched", "3"}});
            client.post("/updateSession", session, result);
        }
    }
    handshake();  // the same device again: the same id
}

double toMs(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest rank without interpolation; the list must already be in ascending order.
double percentile(const std::vector<Clock::duration>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    // Adding 0.5 before the cast rounds to the nearest index: for 2800 values and p = 0.99, 0.99 *
    // 2799 + 0.5 is about 2771.5, so index 2771 is taken.
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return toMs(sorted[std::min(rank, sorted.size() - 1)]);
}

using Row = std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t>;

// The tuple brings the ordering that std::multiset needs, and covers all four values sent for a
// step.
Row rowOf(const tracker::ProgressRecord& r) { return {r.stepName, r.stepCount, r.stepDuration, r.status}; }

// Runs all clients to the end first, then compares three views: what the clients were told, what
// the server counted, and what the store holds against the plans.
TEST(TrackerLoad, EveryRequestOfManyConcurrentClientsIsStoredExactlyOnce) {
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
    // Declared before the tracker, as problems is, so both outlive it: the log callback refers to
    // them for as long as the tracker runs.
    std::mutex logMutex;
    std::vector<std::string> problems;  // the tracker's lines that are not plain successes
    tracker::ServerOptions options;
    options.log = [&](std::string_view line) {
        if (line.find("-> 200 code=0") == std::string_view::npos) {
            std::lock_guard lock(logMutex);
            problems.emplace_back(line);
        }
    };
    std::string error;
    auto tracker = tracker::LocalTracker::start(dir.path(), std::move(config), options, &error);
    ASSERT_NE(tracker, nullptr) << error;

    std::vector<Plan> plans;
    for (int c = 0; c < kClients; ++c) {
        plans.push_back(planFor(c));
    }
    // Sized before any thread starts and never resized, so each thread can keep a reference to its
    // own element and needs no lock.
    std::vector<ClientResult> results(kClients);
    const int port = tracker->server().port();
    const std::string caFile = tracker->caFile().string();
    // One more than the clients, for the main thread, which takes part in the start.
    std::latch go(kClients + 1);
    // The main thread is not counted here, as it waits through join instead.
    std::latch done(kClients);
    const auto deadline = Clock::now() + kDeadline;
    std::vector<std::thread> threads;
    threads.reserve(kClients);
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back(runClient, std::cref(plans[c]), port, std::cref(caFile), deadline, std::ref(go),
                             std::ref(done), std::ref(results[c]));
    }
    const auto start = Clock::now();
    go.arrive_and_wait();  // all clients start together
    for (std::thread& t : threads) {
        t.join();
    }
    const auto wall = Clock::now() - start;

    // What the clients saw.
    constexpr int kPerClient = 2 + kProgressReports + kSessionReports;
    std::vector<Clock::duration> times;
    std::map<std::string, std::vector<Clock::duration>> timesByEndpoint;
    std::map<std::string, int> failures;
    std::size_t sent = 0;
    for (const ClientResult& r : results) {
        // Counts attempts, failed ones included; failures are judged separately.
        sent += r.calls.size();
        for (const Call& call : r.calls) {
            times.push_back(call.took);
            timesByEndpoint[call.endpoint].push_back(call.took);
            if (!call.ok) {
                ++failures[call.endpoint + " " + call.failure];
            }
        }
    }
    // Equal failures are merged, so an error that hits all clients gives one line with a count and
    // not hundreds.
    for (const auto& [what, count] : failures) {
        ADD_FAILURE() << count << "x " << what;
    }
    // 200 * 14 = 2800. A client whose first handshake failed stops at once and lowers the number
    // too.
    EXPECT_EQ(sent, std::size_t{kClients} * kPerClient) << "requests not sent before the deadline";
    for (const std::string& line : problems) {
        ADD_FAILURE() << "tracker: " << line;
    }

    // percentile and the maximum taken from back() both rely on this order.
    std::sort(times.begin(), times.end());
    const double seconds = std::chrono::duration<double>(wall).count();
    std::printf(
        "tracker load: %d clients, %zu requests in %.2f s = %.0f requests/s; answer time "
        "p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        kClients, sent, seconds, static_cast<double>(sent) / seconds, percentile(times, 0.50),
        percentile(times, 0.99), times.empty() ? 0.0 : toMs(times.back()));
    for (auto& [endpoint, list] : timesByEndpoint) {
        std::sort(list.begin(), list.end());
        std::printf("  %-22s %5zu  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms\n", endpoint.c_str(), list.size(),
                    percentile(list, 0.50), percentile(list, 0.99), toMs(list.back()));
    }
    // RecordProperty puts the numbers into the test's report. The time is given in microseconds so
    // that the cast to int keeps fractions of a millisecond.
    RecordProperty("requestsPerSecond", static_cast<int>(static_cast<double>(sent) / seconds));
    RecordProperty("p99Micros", static_cast<int>(percentile(times, 0.99) * 1000));

    // One stable id per client, all distinct.
    std::map<std::string, std::int64_t> idOfDevice;
    std::set<std::int64_t> ids;
    for (int c = 0; c < kClients; ++c) {
        const auto& got = results[c].playerIds;
        // Fatal on purpose, because the lines below read both elements.
        ASSERT_EQ(got.size(), 2u) << plans[c].deviceId;
        EXPECT_EQ(got[0], got[1]) << plans[c].deviceId << " got another id the second time";
        // insert reports false in second when another device already holds this id.
        EXPECT_TRUE(ids.insert(got[0]).second) << plans[c].deviceId << " shares id " << got[0];
        idOfDevice[plans[c].deviceId] = got[0];
    }

    // What the tracker stored: each request once, nothing more, nothing less.
    tracker::Store& store = tracker->store();
    EXPECT_EQ(store.requestCount("/initialize"), 2 * kClients);
    EXPECT_EQ(store.requestCount("/updatePlayerProgress"), kProgressReports * kClients);
    EXPECT_EQ(store.requestCount("/updateSession"), kSessionReports * kClients);
    EXPECT_EQ(store.requests().size(), std::size_t{kClients} * kPerClient);
    for (const char* endpoint : {"/initialize", "/updatePlayerProgress", "/updateSession"}) {
        // The server's own hit counter is compared with the stored rows, so a request that arrived
        // but was not stored, or was stored twice, makes the two differ.
        EXPECT_EQ(tracker->server().hits(endpoint), static_cast<std::uint64_t>(store.requestCount(endpoint)))
            << endpoint << ": the tracker saw other requests than it stored";
    }

    const auto players = store.players();
    ASSERT_EQ(players.size(), std::size_t{kClients});
    for (const tracker::PlayerRow& p : players) {
        // find leaves the map as it is for an unknown device, where operator[] would add an id of
        // 0.
        const auto it = idOfDevice.find(p.fields.deviceId);
        ASSERT_NE(it, idOfDevice.end()) << p.fields.deviceId;
        EXPECT_EQ(it->second, p.id) << p.fields.deviceId;
        EXPECT_EQ(p.initializeCount, 2) << p.fields.deviceId;
    }

    std::map<std::int64_t, std::map<std::string, int>> requestsOfPlayer;
    for (const tracker::RequestRow& r : store.requests()) {
        // Handshakes need a player id on their row as well; without one they could not be assigned
        // to a player here.
        ASSERT_TRUE(r.playerId.has_value()) << r.endpoint;
        ++requestsOfPlayer[*r.playerId][r.endpoint];
    }
    std::map<std::int64_t, std::multiset<Row>> progressOfPlayer;
    for (const tracker::ProgressRow& row : store.progressSteps()) {
        progressOfPlayer[row.playerId].insert(rowOf(row.step));
    }
    std::map<std::int64_t, std::multiset<std::int32_t>> sessionsOfPlayer;
    for (const tracker::SessionRow& row : store.sessions()) {
        sessionsOfPlayer[row.playerId].insert(row.session.duration);
    }
    for (const Plan& plan : plans) {
        const std::int64_t id = idOfDevice[plan.deviceId];
        // Comparing whole maps also catches a request stored for this player under some other
        // endpoint.
        const std::map<std::string, int> expectedRequests = {{"/initialize", 2},
                                                             {"/updatePlayerProgress", kProgressReports},
                                                             {"/updateSession", kSessionReports}};
        EXPECT_EQ(requestsOfPlayer[id], expectedRequests) << plan.deviceId;
        // A multiset ignores the order of arrival but keeps duplicates, so a step stored twice
        // fails the comparison; a plain set would hide it.
        std::multiset<Row> sentSteps;
        for (const auto& batch : plan.progress) {
            for (const tracker::ProgressRecord& r : batch) {
                sentSteps.insert(rowOf(r));
            }
        }
        EXPECT_EQ(progressOfPlayer[id], sentSteps) << plan.deviceId;
        const std::multiset<std::int32_t> sentSessions(plan.sessionDurations.begin(),
                                                       plan.sessionDurations.end());
        EXPECT_EQ(sessionsOfPlayer[id], sentSessions) << plan.deviceId;
    }
}

// The accept-queue size the kernel gave the TCP socket listening on `port`, from sock_diag.
std::optional<std::uint32_t> listenBacklog(int port) {
    // No value is returned when the socket cannot be opened, the query fails or no listener
    // matches, and the caller then skips its test.
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    // Netlink expects the header directly followed by the request in one message. The zeroed
    // struct leaves the remaining fields, such as the socket id, unset.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump returns all matching sockets, possibly spread over several datagrams, and ends with
    // NLMSG_DONE.
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    // The field is a bit mask indexed by TCP state, not a state number.
    ask.request.idiag_states = 1u << TCP_LISTEN;
    std::optional<std::uint32_t> backlog;
    if (::send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
        // The buffer is read through nlmsghdr pointers below and needs their alignment.
        alignas(nlmsghdr) char buffer[16384];
        bool done = false;
        while (!done) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            auto size = static_cast<unsigned>(got);
            // One datagram can carry several messages; NLMSG_NEXT moves to the next and reduces
            // size by the one just read.
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, size); h = NLMSG_NEXT(h, size)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                // The kernel reports the port in network byte order.
                if (ntohs(m->id.idiag_sport) == port) {
                    backlog = m->idiag_wqueue;  // a listener's maximum backlog
                }
            }
        }
    }
    ::close(fd);
    return backlog;
}

// Gives 0 when the file cannot be read, which the caller rejects before using it as a cap.
std::uint32_t somaxconn() {
    std::ifstream in("/proc/sys/net/core/somaxconn");
    std::uint32_t value = 0;
    in >> value;
    return value;
}

// Each test gets its own fixture object, and with it a fresh directory and tracker, so player ids
// from one test do not carry over into another.
class TrackerLoadServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(_dir.path().empty());
        tracker::TrackerConfig config;
        config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
        tracker::ServerOptions options;
        options.log = [](std::string_view) {};
        options.keepAliveSeconds = 60;  // longer than any client below waits
        std::string error;
        _tracker = tracker::LocalTracker::start(_dir.path(), std::move(config), options, &error);
        ASSERT_NE(_tracker, nullptr) << error;
    }

    std::unique_ptr<LoadClient> client() const {
        return std::make_unique<LoadClient>(_tracker->server().port(), _tracker->caFile().string());
    }

    // Declared before _tracker and so destroyed after it; the directory is still there while the
    // tracker shuts down.
    testsupport::TempDir _dir;
    std::unique_ptr<tracker::LocalTracker> _tracker;
};

TEST_F(TrackerLoadServer, ABurstOfConnectsFitsTheListenQueue) {
    // cpp-httplib's own backlog of 5 made the kernel drop most of a burst of connects.
    const auto backlog = listenBacklog(_tracker->server().port());
    if (!backlog) {
        GTEST_SKIP() << "no sock_diag here to read the backlog with";
    }
    const std::uint32_t cap = somaxconn();
    ASSERT_GT(cap, 0u);
    // Linux cuts the backlog passed to listen down to net.core.somaxconn. With a cap of 128, this
    // line and the next both expect 128.
    EXPECT_EQ(*backlog, std::min<std::uint32_t>(SOMAXCONN, cap));
    // With a larger cap, the queue must hold one pending connect from each of the 200 load
    // clients.
    EXPECT_GE(*backlog, std::min<std::uint32_t>(kClients, cap));
}

TEST_F(TrackerLoadServer, IdleKeptAliveConnectionsDoNotHoldOffANewClient) {
    // More idle kept-alive connections than cpp-httplib's own pool had workers (8 on two
    // cores): with that pool, the next client waited until one of them timed out.
    constexpr int kIdle = 24;
    std::vector<std::unique_ptr<LoadClient>> idle;
    ClientResult result;
    for (int i = 0; i < kIdle; ++i) {
        // Kept in the vector because destroying a client would close its connection, and the test
        // needs them all open at once.
        idle.push_back(client());
        // All clients share one result, so back() is the call just made. It also puts a pause of
        // 20 ms before each post after the first, about half a second in total.
        ASSERT_TRUE(idle.back()->post("/initialize", initializeForm("idle-" + std::to_string(i)), result))
            << i << ": " << result.calls.back().failure;
    }
    // Still well inside the tracker's keep-alive time: all of them hold their connections.
    const auto late = client();
    const auto answer = late->post("/initialize", initializeForm("late"), result);
    ASSERT_TRUE(answer) << result.calls.back().failure;
    // Ids are expected to count up from 1 in a fresh tracker: the idle devices take 1 to 24 and
    // the late one gets 25.
    EXPECT_EQ(answer->at("playerId"), kIdle + 1);
}

}  // namespace
