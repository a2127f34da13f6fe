/*
 * Runs the frame loop and owns what it drives. A new engine becomes the current one and remembers
 * the one before it; its destructor takes it out of that chain. Each step() turns clock time into
 * frame times, polls the network and the pollers, performs a pending scene load, catches up on
 * fixed steps and then takes the world through its per-frame phases. The HTTP client, the physics
 * world and the services are created on first use.
 */
#include "platform/engine/engine.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/app/application.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/prefs/memory_preference_store.hpp"
#include "platform/routines/routine_host.hpp"

namespace platform {
namespace {
Engine* g_current = nullptr;
}

// Ids are handed out per process, not per engine, so a service type has the same slot index in
// every engine. The atomic keeps them distinct when first uses happen on several threads.
std::size_t Engine::nextServiceTypeId() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

Engine::Engine(EngineConfig config)
    : _frameDelta(config.frameDelta), _prefs(std::move(config.prefs)), _httpSettings(std::move(config.http)) {
    if (config.virtualClock) {
        auto clock = config.startUtc ? std::make_unique<VirtualClock>(*config.startUtc)
                                     : std::make_unique<VirtualClock>();
        // Ownership moves to the base-class pointer next; this one keeps advance() reachable, and
        // null means the real clock is in use.
        _virtualClock = clock.get();
        _clock = std::move(clock);
    } else {
        _clock = std::make_unique<RealClock>();
    }
    if (!_prefs) _prefs = std::make_unique<MemoryPreferenceStore>();
    _routineHosts.reserve(8);
    _previous = g_current;
    g_current = this;
    _lastWallSeconds = wallSeconds();
}

Engine::~Engine() {
    // Components may still reach services from onDestroy: the world goes first,
    // then the network (ending what routines left on the wire), then the services.
    _world.clear();
    _physics.reset();
    _http.reset();
    // Newest first: a service whose constructor fetched another is recorded after it, so it is
    // destroyed while that other still exists.
    for (auto it = _serviceOrder.rbegin(); it != _serviceOrder.rend(); ++it) _services[*it].reset();
    // Engines need not die in reverse order of creation (replacing one held in
    // a unique_ptr makes the new one first): unlink this one from the chain.
    if (g_current == this) {
        g_current = _previous;
        return;
    }
    for (Engine* e = g_current; e; e = e->_previous) {
        if (e->_previous == this) {
            e->_previous = _previous;
            break;
        }
    }
}

Engine& Engine::current() {
    if (!g_current) {
        std::fputs("fatal: no engine is running\n", stderr);
        std::abort();
    }
    return *g_current;
}

bool Engine::exists() { return g_current != nullptr; }

HttpClient& Engine::http() {
    if (!_http) _http = std::make_unique<HttpClient>(_httpSettings);
    return *_http;
}

PhysicsWorld& Engine::physics() {
    if (!_physics) _physics = std::make_unique<PhysicsWorld>();
    return *_physics;
}

void Engine::setPrefs(std::unique_ptr<PreferenceStore> prefs) {
    _prefs = prefs ? std::move(prefs) : std::make_unique<MemoryPreferenceStore>();
}

void Engine::addStartHook(std::function<void()> hook) { _startHooks.push_back(std::move(hook)); }

void Engine::addFramePoller(std::function<void()> poll) { _framePollers.push_back(std::move(poll)); }

void Engine::registerRoutineHost(RoutineHost& host) {
    // A host listed twice would be stepped twice a frame.
    if (std::find(_routineHosts.begin(), _routineHosts.end(), &host) == _routineHosts.end()) {
        _routineHosts.push_back(&host);
    }
}

void Engine::unregisterRoutineHost(RoutineHost& host) { std::erase(_routineHosts, &host); }

void Engine::loadFirstScene(int buildIndex) {
    Application::warnIfIdentifierUnset();
    _scenes.requestLoad(buildIndex);
    runPendingSceneLoad();
}

void Engine::runPendingSceneLoad() {
    if (!_scenes.performPendingLoad([this] { _world.unloadScene(); })) return;
    if (!_startHooksRun) {
        // Set before the hooks run, so a hook that itself brings about a scene load does not start
        // them again.
        _startHooksRun = true;
        // The size is read each time round, so a hook added by a hook runs in this same pass.
        for (std::size_t i = 0; i < _startHooks.size(); ++i) _startHooks[i]();
    }
}

void Engine::advanceTime() {
    if (_virtualClock) {
        // A predicate given to setPacing() replaces the HTTP test; it does not add to it.
        const bool busy = _paceWhile ? _paceWhile() : (_http && _http->awaitingPeer());
        _lastPacingSeconds = 0.0;
        if (busy) {
            // With a frame delta of 16 ms and 5 ms gone since the last advance, this sleeps about
            // 11 ms.
            const double due = _lastWallSeconds + _frameDelta;
            const double now = wallSeconds();
            if (due > now) {
                std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
                _lastPacingSeconds = wallSeconds() - now;
            }
        }
        _virtualClock->advance(_frameDelta);
    }
    _lastWallSeconds = wallSeconds();
    const double now = _clock->monotonicSeconds();
    // Time beyond the cap is dropped, not carried over: with a cap of 0.1, a stall of 2 seconds
    // counts as 0.1.
    const float unscaled =
        static_cast<float>(std::min<double>(now - _lastClockSeconds, _time.maximumDeltaTime));
    _lastClockSeconds = now;
    _time.unscaledDeltaTime = unscaled;
    _time.deltaTime = unscaled * _time.timeScale;
    _time.unscaledTime += unscaled;
    _time.time += _time.deltaTime;
    ++_time.frameCount;
}

void Engine::step() {
    const double started = wallSeconds();
    advanceTime();
    if (_http) _http->poll();
    // Pollers added by a poller start with the next frame.
    const std::size_t pollers = _framePollers.size();
    for (std::size_t i = 0; i < pollers; ++i) _framePollers[i]();
    runPendingSceneLoad();

    _fixedAccumulator += _time.deltaTime;
    const float frameDelta = _time.deltaTime;
    // What is left below one fixed step carries over: a frame of 0.05 with steps of 0.02 runs two
    // and keeps 0.01. A fixed step of zero would never drain the accumulator, so it turns fixed
    // steps off.
    while (_time.fixedDeltaTime > 0.0f && _fixedAccumulator >= _time.fixedDeltaTime) {
        _time.inFixedStep = true;
        // Code reading deltaTime during a fixed update must see the fixed step; the frame's own
        // value is put back after the loop.
        _time.deltaTime = _time.fixedDeltaTime;
        _world.fixedUpdate();
        // Tested on each pass, since a fixed update may create the physics world.
        if (_physics) _physics->step(_time.fixedDeltaTime);
        _fixedAccumulator -= _time.fixedDeltaTime;
        _time.fixedTime += _time.fixedDeltaTime;
    }
    _time.inFixedStep = false;
    _time.deltaTime = frameDelta;

    _world.startPending();
    _world.update();
    stepRoutineHosts();
    _world.lateUpdate();
    _world.flushDestroyed();
    _lastStepWorkSeconds = wallSeconds() - started - _lastPacingSeconds;
}

void Engine::stepRoutineHosts() {
    // A routine may create or destroy hosts; walk the ones present at the start.
    const std::size_t count = _routineHosts.size();
    for (std::size_t i = 0; i < count && i < _routineHosts.size(); ++i) {
        RoutineHost* host = _routineHosts[i];
        if (host->isActiveAndEnabled() && !host->isDestroying()) host->stepRoutines();
    }
}

void Engine::stepFrames(int frames) {
    for (int i = 0; i < frames; ++i) step();
}

// The condition is tested before each frame and once after the last: with maxFrames 3, up to four
// times. If it already holds, no frame runs.
bool Engine::stepUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        step();
    }
    return pred();
}

void Engine::sendPause(bool paused) { _world.broadcastPause(paused); }
void Engine::sendFocus(bool hasFocus) { _world.broadcastFocus(hasFocus); }
void Engine::sendQuit() { _world.broadcastQuit(); }

}  // namespace platform
