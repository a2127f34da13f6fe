#pragma once
// Ground for the fault tests: the client, booted by its controller on a
// virtual engine, against a reference tracker over TLS on 127.0.0.1 that is
// told to misbehave. One engine session per fault, in two phases:
//
//   handshake: "/initialize" faulty until two attempts have failed (the 5 s
//              first attempt, then a 10 s one), two steps finished meanwhile;
//   progress:  from the handshake on, "/updatePlayerProgress" faulty until
//              two sends have failed (one of them a timed retry), two more
//              steps finished meanwhile.
//
// Then the tracker behaves, and every step must reach it, in order. The
// longest frame of the whole session (its work, without the pacing sleep
// that holds the virtual clock to wall time while a request is in flight)
// must stay under kFrameWorkBound.
//
// A resend waits 10 s on the wall clock as well as on the virtual one (the
// virtual clock is held to wall time meanwhile), so every retry costs 10 s of
// wall time, and the attempts that outwait a timeout cost theirs on top.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gm/initialization_status.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/stored_player_progress.hpp"
#include "platform/app/device.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/serial/record_json.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "tests/support/service_test.hpp"
#include "tests/support/tls_server.hpp"
#include "tracker/protocol/fault.hpp"
#include "tests/support/temp_dir.hpp"

namespace fault_test {

using NuvixCoroutine::CoroutineController;
using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmPlayerProgress;
using testsupport::Lines;

inline constexpr float kFrameDelta = 1.0f / 16.0f;  // exact in binary: 16 frames are 1 s
inline constexpr int kFramesPerSecond = 16;
// A frame blocked on any of these faults would last as long as the fault
// holds the connection: seconds (a 12 s delay, a 1 byte/s drip, a 5 or
// 10 s timeout). 50 ms is three 60 Hz frames, far below any of that, and
// leaves room for what a frame legitimately does in a sanitizer build on a
// loaded machine (a TLS handshake step, the CA bundle handed to a new
// connection, parsing an answer); a release build measures a few ms.
inline constexpr double kFrameWorkBound = 0.050;
// A timed retry starts this long after the failure, give or take the frames
// the scheduler takes to run it.
inline constexpr double kRetryInterval = 10.0;
inline constexpr double kRetrySlack = 0.5;

// A TLS peer the client must refuse, standing in for the tracker.
enum class TlsImpostor {
    None,
    UntrustedCa,  // a certificate for 127.0.0.1 from a CA the client does not trust
    WrongName,    // a certificate from a trusted CA, for another host name
};

struct FaultCase {
    const char* name;
    tracker::Fault fault;  // what the tracker does (for a TLS impostor: unused)
    TlsImpostor impostor = TlsImpostor::None;
    // The attempts last their whole timeout: 5 s, then 10 s for the handshake, 10 s for progress.
    bool outwaitsTimeout = false;
    // The tracker stores the request before it spoils the answer, so the client,
    // which never hears it was taken, sends it again.
    bool trackerStores = false;
    // What the client's "Initialization FAILED!" line says the failure was.
    const char* clientError = "";
    // The tracker answers -1 (it took nothing): the progress request is not kept, its
    // steps wait, merged, for a new request with a key of its own.
    bool takesNothing = false;
};

inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

inline std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

// One send of the finished steps, or one handshake attempt.
struct Attempt {
    double startWall = 0.0;   // wall-clock seconds
    double startClock = 0.0;  // the engine's unscaled (real) time
    double endWall = -1.0;
    double endClock = -1.0;
    bool triggered = false;  // started by the handshake or a finished step, not by a timer
    bool failed = false;
    bool ended() const { return endWall >= 0.0; }
    double wallSeconds() const { return endWall - startWall; }
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "L001 count 1 2 s status 1", for the client's records and the tracker's alike.
template <class Step>
std::string describe(const Step& step) {
    return step.stepName + " count " + std::to_string(step.stepCount) + " " +
           std::to_string(step.stepDuration) + " s status " + std::to_string(step.status);
}

class FaultTest : public testsupport::ClientTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    FaultTest() : ClientTest(kFrameDelta) {}
    ~FaultTest() override {
        engine.reset();
        impostor.reset();
    }

    // The whole session, checked as it goes.
    void run() {
        const FaultCase& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(startPeers(c));
        startRig();
        ASSERT_NO_FATAL_FAILURE(handshakePhase(c));
        ASSERT_NO_FATAL_FAILURE(progressPhase(c));
        ASSERT_NO_FATAL_FAILURE(deliveryPhase(c));
        EXPECT_EQ(impostorRequests, 0) << "a request got through a TLS session that must fail";
        EXPECT_LT(longestFrameWork, kFrameWorkBound)
            << "the longest frame worked " << longestFrameWork * 1000.0 << " ms";
        report(c);
    }

    // --- the session -----------------------------------------------------------

    void startPeers(const FaultCase& c) {
        startTracker();
        ASSERT_FALSE(peer->baseUrl().empty());
        // The client trusts the tracker's CA and one more, which signs the wrong-name impostor.
        caFile = certs.write("trusted.pem", readFile(peer->caFile()) + trustedCa.certPem());
        if (c.impostor == TlsImpostor::None) return;
        const auto cert = c.impostor == TlsImpostor::UntrustedCa
                              ? rogueCa.issueServer("127.0.0.1", testsupport::kLoopbackNames)
                              : trustedCa.issueServer("tracker.invalid", {"DNS:tracker.invalid"});
        impostor = std::make_unique<testsupport::TlsTestServer>(certs.write("impostor.pem", cert.certPem),
                                                                certs.write("impostor.key", cert.keyPem));
        impostor->http().Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++impostorRequests;
            res.set_content(R"({"ServerReturnCode":0})", "application/json");
        });
        ASSERT_TRUE(impostor->start());
    }

    // The engine, trusting the tracker's CA and the impostor's, on a described device.
    void startRig() {
        extraCaFile = caFile.string();
        startEngine();
        platform::Device::setUniqueId("device-faults");
        platform::Device::setModel("Fault Rig");
        platform::Device::setOperatingSystem("Linux 6.1");
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());

        NvxGm::StatusChanged().add([this](InitializationStatus status) {
            statuses.push_back(NuvixGM::ToString(status));
            statusWall.push_back(platform::wallSeconds());
            statusClock.push_back(platform::Time::unscaledTime());
        });
        // A send after the handshake is an attempt; before it, the routine only stores.
        CoroutineController::CoroutineStarted().add([this](NuvixCoroutine::NvxCoroutine& r) {
            if (r.Key != NvxGmPlayerProgress::SendCoroutineKey || !NvxGm::IsInitialized()) return;
            Attempt attempt;
            attempt.startWall = platform::wallSeconds();
            attempt.startClock = platform::Time::unscaledTime();
            attempt.triggered = std::find(triggerFrames.begin(), triggerFrames.end(),
                                          platform::Time::frameCount()) != triggerFrames.end();
            sends.push_back(attempt);
        });
        CoroutineController::CoroutineFinished().add([this](NuvixCoroutine::NvxCoroutine& r, bool) {
            if (r.Key != NvxGmPlayerProgress::SendCoroutineKey || sends.empty() || sends.back().ended()) {
                return;
            }
            sends.back().endWall = platform::wallSeconds();
            sends.back().endClock = platform::Time::unscaledTime();
            sends.back().failed =
                CoroutineController::IsCoroutineRunning(NvxGmPlayerProgress::RetryCoroutineKey);
        });
    }

    void handshakePhase(const FaultCase& c) {
        ASSERT_NO_FATAL_FAILURE(beginFault(c, "/initialize"));
        NuvixGM::NvxGmControllerSettings settings;
        settings.gameId = testsupport::kGameId;
        settings.secretKey = std::string(testsupport::kSecretKey);
        platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(std::move(settings));
        NvxGm::Initialized().add([this, &c](const NvxGm::Parameters&, NuvixGM::Models::NvxGmGameSettings&) {
            // The progress fault is on before the stored steps go out with the handshake.
            beginFault(c, "/updatePlayerProgress");
            triggerFrames.push_back(platform::Time::frameCount());
        });
        step(1);                     // the controller's first frame starts the handshake
        progress().StartProgress();  // the first level: "GameStart" is finished
        stepSeconds(2);
        finishLevel();

        ASSERT_TRUE(stepUntil([this] { return count(statuses, "Failed") == 2; }))
            << "statuses: " << ::testing::PrintToString(statuses);
        // Both steps wait in the store for the handshake.
        EXPECT_EQ(storedKeys(), (Lines{"GameStart1", "L0011"}));
        handshakeFailures = linesWith("Initialization FAILED!");
        endFault(c, "/initialize");
        ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }));

        EXPECT_EQ(statuses,
                  (Lines{"Initializing", "Failed", "Initializing", "RetryingToSolveConnectionProblems",
                         "Failed", "Initializing", "RetryingToSolveConnectionProblems", "Initialized"}));
        ASSERT_EQ(statuses.size(), 8u);
        handshakeAttempts = {statusWall[1] - statusWall[0], statusWall[4] - statusWall[3]};
        retryGaps = {statusClock[2] - statusClock[1], statusClock[5] - statusClock[4]};
        for (const double gap : retryGaps) {
            EXPECT_GE(gap, kRetryInterval);
            EXPECT_LT(gap, kRetryInterval + kRetrySlack);
        }
        // On the wall clock too: the virtual clock must not bring a retry sooner.
        EXPECT_GE(statusWall[2] - statusWall[1], kRetryInterval);
        EXPECT_GE(statusWall[5] - statusWall[4], kRetryInterval);
        if (c.outwaitsTimeout) {
            EXPECT_GE(handshakeAttempts[0], 5.0);  // the first attempt's timeout
            EXPECT_LT(handshakeAttempts[0], 9.0);  // and not the later one's
            EXPECT_GE(handshakeAttempts[1], 10.0);
        } else {
            EXPECT_LT(handshakeAttempts[0], 5.0);  // refused at once, not timed out
            EXPECT_LT(handshakeAttempts[1], 5.0);
        }
        ASSERT_EQ(handshakeFailures.size(), 2u);
        for (const auto& line : handshakeFailures) {
            EXPECT_NE(line.find(c.clientError), std::string::npos) << line;
        }
        // One install, one player, however often it had to ask.
        EXPECT_EQ(peer->store().players().size(), 1u);
        EXPECT_EQ(peer->requests("/initialize").size(), c.trackerStores ? 3u : 1u);
    }

    void progressPhase(const FaultCase& c) {
        progress().StartProgress();
        stepSeconds(1);
        finishLevel();
        progress().StartProgress();
        stepSeconds(2);
        finishLevel();
        ASSERT_TRUE(stepUntil([this] {
            const auto failed =
                std::count_if(sends.begin(), sends.end(), [](const Attempt& a) { return a.failed; });
            const auto retried = std::count_if(sends.begin(), sends.end(),
                                               [](const Attempt& a) { return a.failed && !a.triggered; });
            return failed >= 2 && retried >= 1 && sends.back().ended();
        })) << sends.size()
            << " sends";

        for (std::size_t i = 0; i < sends.size(); ++i) {
            const Attempt& a = sends[i];
            EXPECT_TRUE(a.failed) << "send " << i << " went through during the fault";
            if (c.outwaitsTimeout) {
                EXPECT_GE(a.wallSeconds(), NvxGmPlayerProgress::RequestTimeoutSeconds) << i;
            } else {
                EXPECT_LT(a.wallSeconds(), NvxGmPlayerProgress::RequestTimeoutSeconds) << i;
            }
            if (i > 0 && !a.triggered) {
                const double gap = a.startClock - sends[i - 1].endClock;
                EXPECT_GE(gap, kRetryInterval) << i;
                EXPECT_LT(gap, kRetryInterval + kRetrySlack) << i;
                EXPECT_GE(a.startWall - sends[i - 1].endWall, kRetryInterval) << i;
                retryGaps.push_back(gap);
            }
        }
        EXPECT_TRUE(sends.front().triggered);  // the stored steps went out with the handshake
        EXPECT_EQ(linesWith("UpdatePlayerProgress REJECTED!").size(), sends.size());
        // Nothing finished during the fault is lost on the client's side.
        EXPECT_EQ(storedKeys(), (Lines{"GameStart1", "L0011", "L0021", "L0031"}));
        if (c.takesNothing) {
            // All of them wait for the next request.
            EXPECT_FALSE(progress().SendingProgress().has_value());
            EXPECT_EQ(progress().FinalizedProgress().Keys(),
                      (Lines{"GameStart1", "L0011", "L0021", "L0031"}));
        } else {
            // The request being resent holds the first two, the next one the two finished meanwhile.
            ASSERT_TRUE(progress().SendingProgress().has_value());
            EXPECT_EQ(progress().SendingProgress()->progress.size(), 2u);
        }
        undelivered = storedSteps();
        faultySends = sends.size();
    }

    void deliveryPhase(const FaultCase& c) {
        endFault(c, "/updatePlayerProgress");
        ASSERT_TRUE(stepUntil([this] {
            return !platform::Prefs::hasKey(NvxGmPlayerProgress::PlayerProgressKey) &&
                   !CoroutineController::IsCoroutineRunning(NvxGmPlayerProgress::SendCoroutineKey);
        }));
        EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
        EXPECT_TRUE(progress().AllDelivered());
        // The timed resend delivered the request, then the steps finished meanwhile went
        // (after a -1, all of them in the one request).
        ASSERT_EQ(sends.size(), faultySends + (c.takesNothing ? 1 : 2));
        EXPECT_FALSE(sends[faultySends].failed);
        EXPECT_FALSE(sends[faultySends].triggered);
        EXPECT_FALSE(sends.back().failed);

        // At the tracker: every step, in the order finished. A request that the
        // tracker stored but whose answer never arrived is sent again, so there
        // the steps may come more than once, each time unchanged.
        Lines arrived;
        for (const auto& row : peer->store().progressSteps()) arrived.push_back(describe(row.step));
        Lines firsts;
        for (const auto& row : arrived) {
            if (std::find(firsts.begin(), firsts.end(), row) == firsts.end()) firsts.push_back(row);
        }
        EXPECT_EQ(firsts, undelivered);
        if (!c.trackerStores) {
            EXPECT_EQ(arrived, undelivered);
        }
        duplicates = arrived.size() - firsts.size();
        storedProgressRequests = peer->requests("/updatePlayerProgress").size();
        if (!c.trackerStores) {
            EXPECT_EQ(storedProgressRequests, c.takesNothing ? 1u : 2u);
        }
    }

    // --- faults ------------------------------------------------------------------

    void beginFault(const FaultCase& c, std::string_view endpoint) {
        if (c.impostor != TlsImpostor::None) {
            NvxGm::SetNvxGmTrackerUrl(impostor->url("/tracker"));
            return;
        }
        ASSERT_TRUE(peer->faults().set(endpoint, c.fault));
    }
    void endFault(const FaultCase& c, std::string_view endpoint) {
        if (c.impostor != TlsImpostor::None) {
            NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
            return;
        }
        peer->faults().clear(endpoint);
    }

    // --- helpers -----------------------------------------------------------------

    static NvxGmPlayerProgress& progress() { return *NvxGm::PlayerProgress(); }

    void finishLevel() {
        triggerFrames.push_back(platform::Time::frameCount());
        progress().StopProgress(1);
    }

    // At most two minutes of frames, paced or not.
    bool stepUntil(const std::function<bool()>& done) {
        return ClientTest::stepUntil(done, 120 * kFramesPerSecond);
    }

    // Every stored step not yet delivered (the request being sent's too), as the
    // dictionary's own reader sees them.
    static std::vector<NuvixGM::Models::PlayerProgress> storedRecords() {
        auto stored = platform::fromJson<NvxGmPlayerProgress::ProgressDictionary>(
            platform::Prefs::getString(NvxGmPlayerProgress::PlayerProgressKey));
        return stored ? stored->Values() : std::vector<NuvixGM::Models::PlayerProgress>{};
    }
    static Lines storedKeys() {
        Lines keys;
        for (const auto& record : storedRecords()) keys.push_back(record.Key());
        return keys;
    }
    static Lines storedSteps() {
        Lines steps;
        for (const auto& record : storedRecords()) steps.push_back(describe(record));
        return steps;
    }

    static std::ptrdiff_t count(const Lines& lines, std::string_view text) {
        return std::count(lines.begin(), lines.end(), text);
    }

    // One line per case for the record: what the schedule and the frames measured.
    void report(const FaultCase& c) const {
        std::string sendTimes;
        for (const Attempt& a : sends) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%.2f%s", sendTimes.empty() ? "" : " ", a.wallSeconds(),
                          a.triggered ? "" : "r");
            sendTimes += text;
        }
        std::string gaps;
        for (const double gap : retryGaps) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.3f", gaps.empty() ? "" : " ", gap);
            gaps += text;
        }
        std::printf(
            "[ MEASURED ] %s: handshake attempts %.2f s, %.2f s; sends (wall s, r = timed "
            "retry) %s; retry gaps (real s) %s; longest frame work %.2f ms; steps "
            "delivered %zu, duplicated at the tracker %zu, progress requests stored %zu\n",
            c.name, handshakeAttempts.size() > 0 ? handshakeAttempts[0] : -1.0,
            handshakeAttempts.size() > 1 ? handshakeAttempts[1] : -1.0, sendTimes.c_str(), gaps.c_str(),
            longestFrameWork * 1000.0, undelivered.size(), duplicates, storedProgressRequests);
        if (!handshakeFailures.empty())
            std::printf("[ MEASURED ] %s: client said: %s\n", c.name, handshakeFailures.front().c_str());
    }

    testsupport::TempDir certs;
    testsupport::TestCa trustedCa{"Fault Fixture Trusted CA"};
    testsupport::TestCa rogueCa{"Fault Fixture Rogue CA"};
    std::filesystem::path caFile;
    // Outlives the engine (see the destructor), so no connection of the client is cut from its side.
    std::unique_ptr<testsupport::TlsTestServer> impostor;
    std::atomic<int> impostorRequests{0};

    Lines statuses;
    std::vector<double> statusWall;
    std::vector<double> statusClock;
    std::vector<std::int64_t> triggerFrames;
    std::vector<Attempt> sends;
    std::vector<double> handshakeAttempts;
    std::vector<double> retryGaps;
    Lines handshakeFailures;
    Lines undelivered;
    std::size_t faultySends = 0;
    std::size_t duplicates = 0;
    std::size_t storedProgressRequests = 0;
};

// --- the tracker's faults ------------------------------------------------------------

inline tracker::Fault delayed(std::chrono::milliseconds delay) {
    tracker::Fault fault;
    fault.delay = delay;
    return fault;
}
inline tracker::Fault answered(int status, std::string body) {
    tracker::Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}
inline tracker::Fault resetAfter(std::size_t bytes) {
    tracker::Fault fault;
    fault.resetAfterBytes = bytes;
    return fault;
}
inline tracker::Fault paddedTo(std::size_t bytes) {
    tracker::Fault fault;
    fault.bodyBytes = bytes;
    return fault;
}
inline tracker::Fault dripped(std::size_t bytesPerSecond, std::size_t bodyBytes) {
    tracker::Fault fault;
    fault.dripBytesPerSecond = bytesPerSecond;
    fault.bodyBytes = bodyBytes;
    return fault;
}

}  // namespace fault_test
