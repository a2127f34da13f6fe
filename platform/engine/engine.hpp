#pragma once
// The engine: owns the world, the clock and the platform services, and runs
// the frame loop. One engine is current at a time; static facades (Time,
// SceneObject::create, the preference store, ...) reach it. A test makes a
// fresh engine and with it a fresh set of process-wide service states.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/http_client.hpp"
#include "platform/prefs/preference_store.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/scene/world.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time.hpp"

namespace platform {

class PhysicsWorld;
class RoutineHost;

struct EngineConfig {
    bool virtualClock = true;
    float frameDelta = 1.0f / 60.0f;         // seconds per frame on the virtual clock
    std::optional<DateTime> startUtc;        // virtual clock start; default: the real time now
    std::unique_ptr<PreferenceStore> prefs;  // default: an in-memory store
    HttpSettings http;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool exists();

    // Builds the first scene now and runs the start hooks once.
    void loadFirstScene(int buildIndex = 0);
    // One frame: time, pending scene load, fixed steps (fixed updates, then
    // physics), starts, updates, routines, late updates, deferred destruction.
    void step();
    void stepFrames(int frames);
    // Steps until pred() holds or maxFrames have run; true when pred() held.
    bool stepUntil(const std::function<bool()>& pred, int maxFrames);

    // Application notifications, delivered to every active component.
    void sendPause(bool paused);
    void sendFocus(bool hasFocus);
    void sendQuit();

    // Called once, after the first scene has loaded, in the order added.
    void addStartHook(std::function<void()> hook);
    // Polled at the start of every frame (network completion and the like).
    void addFramePoller(std::function<void()> poll);
    // While busy() holds, a virtual clock advances no faster than wall time,
    // so waits on the outside world are never shorter than real. By default the
    // engine paces while HTTP requests are in flight or resends are awaited.
    void setPacing(std::function<bool()> busy) { _paceWhile = std::move(busy); }
    // Wall-clock seconds the last step() spent working, its pacing sleep left
    // out: what a frame costs, whether or not the clock was held back to wall time.
    double lastStepWorkSeconds() const { return _lastStepWorkSeconds; }

    FrameTime& time() { return _time; }
    Clock& clock() { return *_clock; }
    VirtualClock* virtualClock() { return _virtualClock; }
    World& world() { return _world; }
    // Created on first use (the first collider or rigid body); stepped after every fixed update.
    PhysicsWorld& physics();
    bool hasPhysics() const { return _physics != nullptr; }
    SceneLoader& scenes() { return _scenes; }
    PreferenceStore& prefs() { return *_prefs; }
    HttpClient& http();
    void setPrefs(std::unique_ptr<PreferenceStore> prefs);
    float frameDelta() const { return _frameDelta; }
    void setFrameDelta(float seconds) { _frameDelta = seconds; }

    // Process-wide state of a static service, created on first use and
    // destroyed with this engine.
    template <class T>
    T& service() {
        const std::size_t id = serviceTypeId<T>();
        if (id >= _services.size()) _services.resize(id + 1);
        if (!_services[id]) {
            _services[id] = std::make_unique<Box<T>>();
            _serviceOrder.push_back(id);
        }
        return static_cast<Box<T>*>(_services[id].get())->value;
    }

private:
    friend class RoutineHost;  // hosts join the frame's routine step while they live
    void registerRoutineHost(RoutineHost& host);
    void unregisterRoutineHost(RoutineHost& host);

    struct ServiceBox {
        virtual ~ServiceBox() = default;
    };
    template <class T>
    struct Box final : ServiceBox {
        T value{};
    };
    static std::size_t nextServiceTypeId();
    template <class T>
    static std::size_t serviceTypeId() {
        static const std::size_t id = nextServiceTypeId();
        return id;
    }

    void advanceTime();
    void runPendingSceneLoad();
    void stepRoutineHosts();

    std::unique_ptr<Clock> _clock;
    VirtualClock* _virtualClock = nullptr;
    float _frameDelta;
    FrameTime _time;
    double _lastClockSeconds = 0.0;
    double _fixedAccumulator = 0.0;
    std::unique_ptr<PreferenceStore> _prefs;
    HttpSettings _httpSettings;
    std::unique_ptr<HttpClient> _http;
    World _world;
    std::unique_ptr<PhysicsWorld> _physics;
    SceneLoader _scenes;
    std::vector<RoutineHost*> _routineHosts;
    // Deques: a hook or poller may add another while the list is being walked.
    std::deque<std::function<void()>> _startHooks;
    std::deque<std::function<void()>> _framePollers;
    std::function<bool()> _paceWhile;
    double _lastWallSeconds = 0.0;
    double _lastPacingSeconds = 0.0;
    double _lastStepWorkSeconds = 0.0;
    bool _startHooksRun = false;
    std::vector<std::unique_ptr<ServiceBox>> _services;
    std::vector<std::size_t> _serviceOrder;
    Engine* _previous = nullptr;
};

}  // namespace platform
