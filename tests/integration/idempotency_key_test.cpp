// Every report leaves with an Idempotency-Key header: a fresh one per request,
// the same one on every resend of that request, after a restart too. A
// recording tracker of the test's own (HTTPS on 127.0.0.1) keeps the header
// of every request it gets and answers as each test scripts it.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/idempotency_key.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/nvx_gm_game_settings.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/nvx_gm_reporting.hpp"
#include "platform/app/device.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/decimal.hpp"
#include "runtime/utils/internet_connection_controller.hpp"
#include "tests/support/service_test.hpp"
#include "tests/support/tls_server.hpp"
#include "tests/support/temp_dir.hpp"

using NuvixGM::IdempotencyKey;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmPlayerProgress;

namespace {

// A scripted HTTPS server records the POST requests under /tracker, and most tests compare the
// keys and bodies that arrived. The fixture boots a client against it, reports are raised through
// the hub and its events, and stepUntil drives the engine until they are through. A resend is
// simply a further arrival on the same path, so the tests tell it from a new request by its place
// in the list. A restart is played by destroying the engine and booting another on the same
// preference directory while the recorder keeps running. The last tests look at remembered keys
// directly and at damaged or older stored requests.
struct Arrival {
    std::string path;  // after "/tracker"
    std::string key;   // the Idempotency-Key header, empty when absent
    // Kept apart from the key because an absent header and an empty one both read as an empty
    // string.
    bool hasKey = false;
    std::string body;
};

// Answers come from a queue per path, and a path with nothing queued gets a success. The handler
// runs while the test goes on, so the handler, script, clearScript and arrivals all take the mutex
// before touching the lists.
class RecordingTracker {
public:
    // The server certificate is issued by this object's own CA, and caFile names the file a client
    // needs in order to accept it. The route is registered before the server starts, so no request
    // can come in without a handler.
    RecordingTracker() {
        const auto cert = _ca.issueServer("127.0.0.1", testsupport::kLoopbackNames);
        _server = std::make_unique<testsupport::TlsTestServer>(_dir.write("server.pem", cert.certPem),
                                                               _dir.write("server.key", cert.keyPem));
        _server->http().Post(R"(/tracker(/.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(_mutex);
            // The capture group drops the prefix: /tracker/payment is recorded as /payment, the
            // form that script and arrivals expect.
            const std::string path = req.matches[1];
            _arrivals.push_back({path, req.get_header_value(IdempotencyKey::HeaderName),
                                 req.has_header(IdempotencyKey::HeaderName), req.body});
            // For a path never scripted, operator[] creates an empty queue, and the request falls
            // through to the default answer.
            auto& queue = _scripted[path];
            if (!queue.empty()) {
                res.status = queue.front().first;
                res.set_content(queue.front().second, "application/json");
                queue.pop_front();
                return;
            }
            // The handshake's default answer also carries a player id and the settings that turn
            // progress tracking on. gameSettings is JSON held in a string inside the JSON, hence
            // the escaped quotes.
            res.set_content(
                path == "/initialize"
                    ? R"({"ServerReturnCode":0,"playerId":9,"gameSettings":"{\"trackProgress\":true}"})"
                    : R"({"ServerReturnCode":0})",
                "application/json");
        });
        started = _server->start();
        caFile = _dir.write("ca.pem", _ca.certPem()).string();
    }

    std::string baseUrl() const { return _server->url("/tracker"); }
    // The next `times` requests of the path get this answer.
    void script(const std::string& path, int status, const std::string& body, int times = 1) {
        std::lock_guard lock(_mutex);
        // Appended behind whatever is still queued, so several calls for one path are played in
        // the order they were made.
        for (int i = 0; i < times; ++i) _scripted[path].emplace_back(status, body);
    }
    // Drops the answers not yet used; the next request of the path gets the default success.
    void clearScript(const std::string& path) {
        std::lock_guard lock(_mutex);
        _scripted.erase(path);
    }
    // Lists requests in order of arrival, for one path or, given an empty one, for all. The caller
    // gets copies, so it can read them without the lock while the server goes on recording.
    std::vector<Arrival> arrivals(const std::string& path = {}) {
        std::lock_guard lock(_mutex);
        std::vector<Arrival> found;
        for (const Arrival& a : _arrivals) {
            if (path.empty() || a.path == path) found.push_back(a);
        }
        return found;
    }

    // A fatal gtest assertion cannot be used in a constructor, so boot checks this before it does
    // anything else.
    bool started = false;
    std::string caFile;

private:
    testsupport::TempDir _dir;
    testsupport::TestCa _ca{"Idempotency Test CA"};
    std::mutex _mutex;
    std::vector<Arrival> _arrivals;
    std::map<std::string, std::deque<std::pair<int, std::string>>> _scripted;
    std::unique_ptr<testsupport::TlsTestServer> _server;  // last: stops before the state it uses
};

// This one parses as a tracker's answer with a code, while kUnreadable is not JSON and leaves open
// whether the request was stored. Progress reports treat the two differently.
constexpr const char* kTryAgain = R"({"ServerReturnCode":-1})";
constexpr const char* kUnreadable = "Bad Gateway";  // a front end in the way, say

class IdempotencyKeyTest : public testsupport::ServiceTest {
protected:
    // The tracker belongs to this class and would be destroyed before the inherited engine.
    // Resetting the engine first means that it never outlives the server it talks to.
    ~IdempotencyKeyTest() override { engine.reset(); }

    // An engine (on the given store), a hub, and the handshake done.
    void boot(std::unique_ptr<platform::PreferenceStore> prefs = {}) {
        ASSERT_TRUE(tracker.started);
        extraCaFile = tracker.caFile;
        startEngine(std::move(prefs));
        platform::Device::setUniqueId("device-keys");
        // Set before Initialize, which begins the handshake with this tracker.
        NvxGm::SetNvxGmTrackerUrl(tracker.baseUrl());
        // Undecided, so that the reporting service sends the advertising id once authorized.
        NuvixGM::NvxGmIDFAController::IDFAAuthorizationStatus() =
            NuvixGM::IDFAAuthorizationStatus::NotDetermined;
        createHub();
        NvxGm::Initialize(std::make_shared<NuvixGM::NvxGmConfig>(7, "key-for-keys"));
        ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }));
    }
    // Hides the inherited method of the same name to give every wait here one limit: 40 seconds'
    // worth of frames.
    bool stepUntil(const std::function<bool()>& done) {
        return ServiceTest::stepUntil(done, 40 * kFramesPerSecond);
    }
    // Starts and stops a level with no frame in between. On a fresh store the first call also
    // brings the GameStart step; later calls add only the next level, L001 and then L002.
    static void finishLevel() {
        NvxGm::PlayerProgress()->StartProgress();
        NvxGm::PlayerProgress()->StopProgress(1);
    }

    RecordingTracker tracker;  // outlives the engine (see the destructor)
};

// Nothing is scripted, so each request succeeds at once and no resend repeats a key. Seven kinds
// of report go out, progress in two requests and the others in one each, so eight requests must
// show eight different keys.
TEST_F(IdempotencyKeyTest, EveryReportCarriesAKeyOfItsOwnAndTheHandshakeNone) {
    boot();
    auto& reporting = *NvxGm::Reporting();
    finishLevel();  // GameStart, then L001 in a request of its own
    engine->stepFrames(2 * kFramesPerSecond);
    NuvixGM::NvxGmControllerBase::PauseStateChanged().raise(true);  // the session report
    NuvixGM::NvxGmControllerBase::PauseStateChanged().raise(false);
    reporting.Payment(false, std::string("receipt-1"), true, NuvixUtils::Decimal::Parse("0.99"), "USD");
    reporting.UpdatePushToken(std::string("push-1"));
    reporting.UpdateAbTestAttributes(3, 1, {});
    // The id has to be in place first, because raising Authorized below is what gets it sent.
    NvxGm::Config()->AdvertisingId = "ad-id-keys";
    NuvixGM::NvxGmIDFAController::AuthorizationStatusChanged().raise(
        NuvixGM::IDFAAuthorizationStatus::Authorized);
    NvxGm::LiveTune()->ReportPerformance(6, 31, 52);
    const std::vector<std::string> reports = {"/updatePlayerProgress",
                                              "/updateSession",
                                              "/payment",
                                              "/updatePlayerPushAttributes",
                                              "/updatePlayerAbTestAttributes",
                                              "/updatePlayerAdvertiserId",
                                              "/performance"};
    // Delivery is asked about only after each path has been hit, so a report that has not yet left
    // cannot be overlooked.
    ASSERT_TRUE(stepUntil([&] {
        for (const auto& path : reports) {
            if (tracker.arrivals(path).empty()) return false;
        }
        return NvxGm::AllDelivered();
    }));

    const auto handshakes = tracker.arrivals("/initialize");
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_FALSE(handshakes[0].hasKey);
    std::set<std::string> keys;
    std::size_t requests = 0;
    for (const auto& path : reports) {
        const auto arrived = tracker.arrivals(path);
        EXPECT_EQ(arrived.size(), path == reports[0] ? 2u : 1u) << path;
        for (const Arrival& a : arrived) {
            EXPECT_TRUE(IdempotencyKey::IsValid(a.key)) << path << ": '" << a.key << "'";
            keys.insert(a.key);
            ++requests;
            // The form is as the protocol has it: the key travels in the header alone.
            EXPECT_EQ(a.body.find("dempotency"), std::string::npos) << path;
        }
    }
    // The set swallows duplicates: if two of the eight requests shared a key, it would hold 7 and
    // this would fail.
    EXPECT_EQ(keys.size(), requests) << "a key was used by two requests";
}

TEST_F(IdempotencyKeyTest, AResendIsTheSameRequestWithTheSameKeyAndTheNextRequestHasItsOwn) {
    boot();
    // One failure each and then the default success, so each of these paths should see exactly two
    // arrivals.
    for (const char* path : {"/updateSession", "/updatePlayerPushAttributes", "/updatePlayerAdvertiserId"}) {
        tracker.script(path, 500, kTryAgain);
    }
    // A -1 makes the progress steps a new request; only an answer that may hide a stored
    // request gets it resent unchanged.
    tracker.script("/updatePlayerProgress", 502, kUnreadable);
    finishLevel();
    engine->stepFrames(2 * kFramesPerSecond);
    NuvixGM::NvxGmControllerBase::PauseStateChanged().raise(true);
    NuvixGM::NvxGmControllerBase::PauseStateChanged().raise(false);
    NvxGm::Reporting()->UpdatePushToken(std::string("push-2"));
    NvxGm::Config()->AdvertisingId = "ad-id-resent";
    NuvixGM::NvxGmIDFAController::AuthorizationStatusChanged().raise(
        NuvixGM::IDFAAuthorizationStatus::Authorized);
    // Finished while the first progress request waits to be resent: it goes into the next one.
    ASSERT_TRUE(stepUntil([&] { return tracker.arrivals("/updatePlayerProgress").size() == 1; }));
    engine->stepFrames(kFramesPerSecond);
    finishLevel();
    // Confirms that the second level ended while the first request was still open; otherwise the
    // grouping checked below would not have been put to the test.
    ASSERT_FALSE(NvxGm::AllDelivered());

    ASSERT_TRUE(stepUntil([&] { return NvxGm::AllDelivered(); }));
    for (const char* path : {"/updateSession", "/updatePlayerPushAttributes", "/updatePlayerAdvertiserId"}) {
        const auto arrived = tracker.arrivals(path);
        ASSERT_EQ(arrived.size(), 2u) << path;
        EXPECT_TRUE(IdempotencyKey::IsValid(arrived[0].key)) << path;
        EXPECT_EQ(arrived[1].key, arrived[0].key) << path;
        EXPECT_EQ(arrived[1].body, arrived[0].body) << path;
    }
    const auto progress = tracker.arrivals("/updatePlayerProgress");
    // The request answered with 502, its resend, and one more that takes the steps finished in the
    // meantime.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[1].key, progress[0].key);
    EXPECT_EQ(progress[1].body, progress[0].body);
    EXPECT_NE(progress[2].key, progress[0].key);
    EXPECT_TRUE(IdempotencyKey::IsValid(progress[2].key));
    EXPECT_NE(progress[0].body.find("GameStart"), std::string::npos);
    EXPECT_EQ(progress[2].body.find("GameStart"), std::string::npos);
    EXPECT_NE(progress[2].body.find("L002"), std::string::npos);
}

TEST_F(IdempotencyKeyTest, TheKeyIsStoredWithTheRequestAndSurvivesARestart) {
    testsupport::TempDir data;
    // Queues far more failures than the first run uses, so the request cannot get through before
    // the engine is destroyed.
    tracker.script("/updatePlayerProgress", 502, kUnreadable, 1000);
    boot(platform::SqlitePreferenceStore::open(data.path()));
    finishLevel();
    ASSERT_TRUE(stepUntil([&] { return tracker.arrivals("/updatePlayerProgress").size() == 1; }));
    // Held by value: arrivals returns a temporary, and a reference to its element would dangle
    // after this line.
    const Arrival before = tracker.arrivals("/updatePlayerProgress")[0];
    engine.reset();  // the process ends with the request unanswered

    // Must come before the second boot, or the restored request would go on getting the 502
    // answers still queued.
    tracker.clearScript("/updatePlayerProgress");
    boot(platform::SqlitePreferenceStore::open(data.path()));
    ASSERT_TRUE(stepUntil([&] { return NvxGm::AllDelivered(); }));
    // The request cut off (GameStart) again, unchanged, then L001 with a key of its own.
    const auto arrived = tracker.arrivals("/updatePlayerProgress");
    ASSERT_EQ(arrived.size(), 3u);
    EXPECT_TRUE(IdempotencyKey::IsValid(before.key));
    EXPECT_EQ(arrived[1].key, before.key);
    EXPECT_EQ(arrived[1].body, before.body);
    EXPECT_NE(arrived[2].key, before.key);
    EXPECT_NE(arrived[2].body.find("L001"), std::string::npos);
}

// Both values are handed over again after the restart, and it is their being unchanged that brings
// the old keys back; a different token would get a new key.
TEST_F(IdempotencyKeyTest, PushTokenAndAdvertisingIdSentAgainAfterARestartKeepTheirKeys) {
    testsupport::TempDir data;
    const auto sendBoth = [](const std::string& token) {
        NvxGm::Reporting()->UpdatePushToken(token);
        NvxGm::Config()->AdvertisingId = "ad-id-restart";
        NuvixGM::NvxGmIDFAController::AuthorizationStatusChanged().raise(
            NuvixGM::IDFAAuthorizationStatus::Authorized);
    };
    tracker.script("/updatePlayerPushAttributes", 500, kTryAgain, 1000);
    tracker.script("/updatePlayerAdvertiserId", 500, kTryAgain, 1000);
    boot(platform::SqlitePreferenceStore::open(data.path()));
    sendBoth("push-restart");
    ASSERT_TRUE(stepUntil([&] {
        return tracker.arrivals("/updatePlayerPushAttributes").size() == 1 &&
               tracker.arrivals("/updatePlayerAdvertiserId").size() == 1;
    }));
    engine.reset();  // unanswered at the end of the run

    tracker.clearScript("/updatePlayerPushAttributes");
    tracker.clearScript("/updatePlayerAdvertiserId");
    boot(platform::SqlitePreferenceStore::open(data.path()));
    sendBoth("push-restart");
    // The server records an arrival before the client has seen the answer. Waiting on the client's
    // own flags makes sure the answer has been handled before the stored entries are checked.
    ASSERT_TRUE(stepUntil(
        [&] { return NvxGm::Config()->IsPushTokenSent() && NvxGm::Config()->IsAdvertisingIdUpdated(); }));
    for (const char* path : {"/updatePlayerPushAttributes", "/updatePlayerAdvertiserId"}) {
        const auto arrived = tracker.arrivals(path);
        ASSERT_EQ(arrived.size(), 2u) << path;
        EXPECT_TRUE(IdempotencyKey::IsValid(arrived[0].key)) << path;
        EXPECT_EQ(arrived[1].key, arrived[0].key) << path;
    }
    // Answered for good: nothing is kept for them any more.
    EXPECT_FALSE(platform::Prefs::hasKey(NuvixGM::NvxGmReporting::PushTokenRequestKey));
    EXPECT_FALSE(platform::Prefs::hasKey(NuvixGM::NvxGmReporting::AdvertisingIdRequestKey));
}

// A key hangs on the entry's name and the value together: asking again with the same pair returns
// it, and another value gets a new one. After Forget even an unchanged value starts afresh.
TEST(RememberedKeyTest, TheSameValueKeepsItsKeyAnotherGetsANewOne) {
    platform::Engine engine;
    const std::string first = IdempotencyKey::Remembered("gmTestRequest", "token-a");
    EXPECT_TRUE(IdempotencyKey::IsValid(first));
    EXPECT_EQ(IdempotencyKey::Remembered("gmTestRequest", "token-a"), first);
    // Only a digest is kept, never the value itself.
    EXPECT_EQ(platform::Prefs::getString("gmTestRequest").find("token-a"), std::string::npos);
    const std::string other = IdempotencyKey::Remembered("gmTestRequest", "token-b");
    EXPECT_NE(other, first);
    EXPECT_TRUE(IdempotencyKey::IsValid(other));
    IdempotencyKey::Forget("gmTestRequest");
    EXPECT_NE(IdempotencyKey::Remembered("gmTestRequest", "token-b"), other);
    // An entry that cannot be read must lead to a new valid key, not to the damaged text being
    // used as one.
    platform::Prefs::setString("gmTestRequest", "damaged");
    EXPECT_TRUE(IdempotencyKey::IsValid(IdempotencyKey::Remembered("gmTestRequest", "token-b")));
}

struct StoredCase {
    // Becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* stored;  // "gmPlayerProgress" as found at start
};

class StoredRequestTest : public IdempotencyKeyTest, public ::testing::WithParamInterface<StoredCase> {};

// Writes a progress entry straight into the store before any client has run, then boots on it. The
// stored step must arrive once, with its values intact and under a valid key.
TEST_P(StoredRequestTest, WithoutAUsableKeyItLoadsAndGetsANewOne) {
    testsupport::TempDir data;
    {
        // The inner scope closes this store before boot opens the same directory again.
        auto store = platform::SqlitePreferenceStore::open(data.path());
        store->setString(NvxGmPlayerProgress::PlayerProgressKey, GetParam().stored);
        // Marks the game start as already done, so L001 is the only step left to send and a single
        // request is expected.
        store->setInt(NvxGmPlayerProgress::GameStartKey, 1);
    }
    boot(platform::SqlitePreferenceStore::open(data.path()));
    ASSERT_TRUE(stepUntil([&] { return NvxGm::AllDelivered(); }));
    const auto arrived = tracker.arrivals("/updatePlayerProgress");
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_TRUE(IdempotencyKey::IsValid(arrived[0].key)) << arrived[0].key;
    // The body is form-encoded JSON, where %22 is a quote, %3A a colon and %2C a comma. Decoded,
    // the text reads "stepName":"L001","stepCount":1,"stepDuration":12, the values both cases
    // store.
    EXPECT_NE(
        arrived[0].body.find("%22stepName%22%3A%22L001%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A12"),
        std::string::npos)
        << arrived[0].body;
}

// The first case has no "sending" part, so there is no key to find. The second holds its step only
// there, beside an invalid key: the key must be replaced without losing the step.
INSTANTIATE_TEST_SUITE_P(
    Stored, StoredRequestTest,
    ::testing::Values(
        // As an older client stored it: the dictionary alone.
        StoredCase{
            "olderClient",
            R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}]})"},
        StoredCase{"damagedKey",
                   R"({"m_keys":[],"m_values":[],"sending":{"idempotencyKey":"not-a-key","progress":)"
                   R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}]}})"}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

}  // namespace
