/*
 * Drives one run of the game from its launch options: sets up the engine, the device and the
 * client settings, then loads the boot scene. Each step readies the input, advances the engine by
 * one frame, applies the timed events now due and decides whether to go on. The stop conditions
 * share `_stopped` and `_stopReason`; once `_stopped` is set, no further frame runs. Ending the
 * session sends the engine its quit once, either from an explicit finish or from the destructor.
 */
#include "game/session.hpp"

#include <atomic>
#include <cstdio>

#include "game/level_flow.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/ui/screen_flow.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/start_hooks.hpp"
#include "platform/app/application.hpp"
#include "platform/app/device.hpp"
#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "platform/social/desktop_social_sdk.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/coroutine_controller.hpp"

namespace skydive {
namespace {

std::atomic<bool> g_stopRequested{false};

// `%g` drops trailing zeros and keeps six significant digits, so 90.0 reads "90" and 2.5 reads
// "2.5" in the stop reason.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

constexpr float kSteeringPerScreenHeight = 192.0f;  // axis units for a drag over the whole height
constexpr int kIdleFramesToDrain = 6;               // longer than a deferred follow-up send takes to start

// Events files give pixels from the top-left of a 1080 x 1920 screen; the
// engine's pointer has its origin at the bottom-left of the real one.
glm::vec2 screenPoint(const TimedEvent& event) {
    const float sx = static_cast<float>(platform::Screen::width()) / static_cast<float>(kEventScreenWidth);
    const float sy = static_cast<float>(platform::Screen::height()) / static_cast<float>(kEventScreenHeight);
    // y is flipped before it is scaled: on a 540 x 960 screen both factors are 0.5, so an event at
    // (540, 480) lands at (270, 720).
    return {static_cast<float>(event.x) * sx, static_cast<float>(kEventScreenHeight - event.y) * sy};
}

// Copied field by field, so a new launch option reaches the client only once it is added here as
// well.
NuvixGM::NvxGmControllerSettings controllerSettings(const LaunchOptions& options) {
    NuvixGM::NvxGmControllerSettings settings;
    settings.gameId = options.gameId;
    settings.secretKey = options.secretKey.reveal();
    settings.gameSettings.AppStoreId = options.gameSettings.AppStoreId;
    settings.gameSettings.PersistentProgressEnabled = options.gameSettings.PersistentProgressEnabled;
    settings.gameSettings.SubscriptionEnabled = options.gameSettings.SubscriptionEnabled;
    settings.gameSettings.LegacyMarketingEnabled = options.gameSettings.LegacyMarketingEnabled;
    return settings;
}

}  // namespace

void GameSession::requestStop() { g_stopRequested = true; }

GameSession::GameSession(const LaunchOptions& options) : _options(options), _events(options.events) {
    platform::EngineConfig config;
    config.virtualClock = options.headless;
    config.http.extraCaFile = options.caFile.string();
    // The store has to be in the config before the engine takes it by move; without a data
    // directory the config keeps its default.
    if (!options.dataDir.empty()) config.prefs = platform::SqlitePreferenceStore::open(options.dataDir);
    _engine = std::make_unique<platform::Engine>(std::move(config));
    if (!options.deviceId.empty()) {
        platform::Device::setUniqueId(options.deviceId);
        // The client keeps the id a data directory stored on its first run, whatever the machine says.
        const std::string kept = _engine->prefs().getString(NuvixGM::NvxGmConfig::DeviceIdKey);
        if (!kept.empty() && kept != options.deviceId) {
            platform::Console::warning("--device-id " + options.deviceId + ": " + options.dataDir.string() +
                                       " already keeps the device id " + kept +
                                       " from its first run, and the client goes on using it; give a new "
                                       "--data-dir to play as another device");
        }
    }
    // App events of the social SDK go to a file of the install.
    if (!options.dataDir.empty())
        platform::Social::setSdk(std::make_unique<platform::DesktopSocialSdk>(options.dataDir));

    NuvixLog::NvxLog::IsDebugModeOn = options.debugLog;
    platform::Application::setIdentifier(platform::Application::kDefaultIdentifier);  // the first game's own
    platform::Application::setVersion(options.appVersion);
    if (options.offline)
        platform::Application::setInternetReachability(platform::NetworkReachability::NotReachable);
    NuvixGM::NvxGm::SetNvxGmTrackerUrl(options.trackerUrl);
    if (options.autopilot) _autopilot.emplace();
    // A player at a window starts from the title and resumes from the pause screen; a scripted run passes them.
    screenFlow().waitForPlayer = !options.headless && !options.autopilot;

    // Scenes and start hooks are registered before the first scene loads, so both are in place
    // when it starts.
    registerGameScenes(*_engine, controllerSettings(options));
    NuvixGM::AddStartHooks(*_engine);
    _engine->loadFirstScene(kBootSceneIndex);
}

GameSession::~GameSession() { finish(); }

// False means the session is over. The frame in which a stop is decided has already run in full;
// the next call does nothing.
bool GameSession::step() {
    if (_stopped) return false;
    beforeFrame();
    _engine->step();
    return afterFrame();
}

void GameSession::beforeFrame() {
    // Steering follows the share of the screen a drag covers, not its pixels:
    // the same at every window size (the phone's 1920 rows read 0.1 per pixel).
    platform::Input::setMouseSensitivity(kSteeringPerScreenHeight /
                                         static_cast<float>(platform::Screen::height()));
    if (_autopilot && !_stopped) _autopilot->beforeFrame();
}

bool GameSession::afterFrame() {
    if (_stopped) return false;
    ++_frames;
    applyDueEvents();
    if (shouldStop()) _stopped = true;
    return !_stopped;
}

// `_finished` is set before the quit goes out, so a second call, such as the destructor's after an
// explicit finish, returns at once.
void GameSession::finish() {
    if (_finished || !_engine) return;
    _finished = true;
    _stopped = true;
    _engine->sendQuit();
}

void GameSession::applyDueEvents() {
    // Due times are read from the engine's clock after the frame has run, so a scripted press is
    // first there for the next frame.
    for (const TimedEvent& event : _events.takeDue(_engine->clock().monotonicSeconds())) {
        platform::ScriptedInput& input = platform::Input::scripted();
        switch (event.kind) {
        case EventKind::Pause:
            _engine->sendPause(true);
            break;
        case EventKind::Resume:
            _engine->sendPause(false);
            break;
        case EventKind::FocusLost:
            _engine->sendFocus(false);
            break;
        case EventKind::Focus:
            _engine->sendFocus(true);
            break;
        case EventKind::Offline:
            platform::Application::setInternetReachability(platform::NetworkReachability::NotReachable);
            break;
        case EventKind::Online:
            platform::Application::setInternetReachability(
                platform::NetworkReachability::ReachableViaLocalAreaNetwork);
            break;
        case EventKind::Quit:
            // An earlier reason is kept. The loop goes on after a quit, so other events due in the
            // same batch are still applied.
            if (_stopReason.empty()) _stopReason = "quit by the events file";
            _stopped = true;
            break;
        case EventKind::Press:
            _pointer = screenPoint(event);
            input.press(_pointer);
            break;
        case EventKind::Move:
            _pointer = screenPoint(event);
            input.move(_pointer);
            break;
        case EventKind::Release:
            // Released where the pointer was last pressed or moved to; the event's own coordinates
            // are not used.
            input.release(_pointer);
            break;
        }
    }
}

// Both checks are needed: the coroutine can be running while it has no request in flight.
bool GameSession::clientIdle() {
    return _engine->http().inFlight() == 0 &&
           !NuvixCoroutine::CoroutineController::IsCoroutineRunning("gmSendProgress");
}

// Checked in order: a stop already made, the stop flag, the time limit, then the level count. The
// first that holds sets the reason, so a quit from the events file keeps its own.
bool GameSession::shouldStop() {
    if (_stopped) return true;
    if (g_stopRequested) {
        _stopReason = "stopped by a signal";
        return true;
    }
    // The small tolerance lets a clock summed from frame times, and so a hair under the limit,
    // still stop on that frame.
    if (_options.seconds && _engine->clock().monotonicSeconds() >= *_options.seconds - 1e-9) {
        _stopReason = "after " + seconds(*_options.seconds) + " seconds";
        return true;
    }
    if (!_options.levels) return false;
    // The load count is noted when the last level is completed, and the run waits for it to rise.
    // With three levels wanted and 7 loads done at the third completion, draining starts at the
    // 8th.
    if (!_loadsAtLastLevel) {
        if (levelRecord().completed >= *_options.levels)
            _loadsAtLastLevel = _engine->scenes().loadsCompleted();
        return false;
    }
    if (_engine->scenes().loadsCompleted() <= *_loadsAtLastLevel) return false;
    // The next scene is in: let what the client has on the wire finish, within a bound.
    if (!_drainStartedAt) _drainStartedAt = platform::wallSeconds();
    // Idle frames must be consecutive: one busy frame sets the count back to zero.
    _idleFrames = clientIdle() ? _idleFrames + 1 : 0;
    if (_idleFrames >= kIdleFramesToDrain) {
        _stopReason = "after " + std::to_string(*_options.levels) + " levels";
        return true;
    }
    // The bound uses wall time because network replies take real time, while a headless run's
    // engine clock is virtual.
    if (platform::wallSeconds() - *_drainStartedAt >= kDrainWallSeconds) {
        _stopReason = "after " + std::to_string(*_options.levels) + " levels (requests still open)";
        return true;
    }
    return false;
}

}  // namespace skydive
