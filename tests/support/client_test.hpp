#pragma once
// The client's fixture: the engine fixture with the client's logs switched on
// and captured, and a reference tracker on 127.0.0.1 with one game that the
// engine trusts.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "gm/resend_timer.hpp"
#include "platform/prefs/preference_store.hpp"
#include "runtime/log/nvx_log.hpp"
#include "tracker/config/config.hpp"
#include "tests/support/engine_test.hpp"
#include "tests/support/tracker_peer.hpp"

namespace testsupport {

inline constexpr std::int32_t kGameId = 7;
// Characters that need encoding, so a form that mangles the key is noticed.
inline constexpr std::string_view kSecretKey = "gm-s3cret+key&with=odd%chars";

inline tracker::GameConfig testGame() {
    return tracker::defaultGame(kGameId, tracker::SecretKey(kSecretKey));
}

class ClientTest : public EngineTest {
protected:
    explicit ClientTest(float frameDelta = 0.01f) : EngineTest(frameDelta) {
        NuvixLog::NvxLog::IsDebugModeOn = true;
        // Held to wall time while a resend waits too, as a device's clock is: the frames
        // between two attempts then stand for the seconds between them, and a test's
        // frame budget covers the 10 s of wall time that every resend waits. (The
        // simulator's clock runs ahead meanwhile; the resend timer's test covers that.)
        pacing = [this] { return engine->http().awaitingPeer() || NuvixGM::ResendTimer::Waiting() > 0; };
    }
    ~ClientTest() override {
        engine.reset();  // the tracker outlives the engine, so no connection is cut from its side
        NuvixLog::NvxLog::IsDebugModeOn = false;
    }

    // A tracker whose CA the engines started from now on trust.
    TrackerPeer& startTracker(tracker::GameConfig game = testGame()) {
        peer = std::make_unique<TrackerPeer>(std::move(game));
        extraCaFile = peer->caFile();
        return *peer;
    }
    TrackerPeer& startTrackerAndEngine(tracker::GameConfig game = testGame(),
                                       std::unique_ptr<platform::PreferenceStore> prefs = {}) {
        startTracker(std::move(game));
        startEngine(std::move(prefs));
        return *peer;
    }

    std::unique_ptr<TrackerPeer> peer;
};

}  // namespace testsupport
