#pragma once
// One run of the game as the skydive executable drives it: the engine with the
// install's preference store and the tracker's settings, the build's scenes,
// the events file, the autopilot and the stop conditions (--seconds, --levels,
// a quit event or a signal). The frame loop itself is the caller's: headless
// it steps as fast as it can on the virtual clock, in a window once per
// presented frame.
//
//   GameSession session(options);              // headless
//   while (session.step()) {}
//   session.finish();
//
//   session.beforeFrame();                     // in a window: the loop steps the engine
//   ... every frame: engine.step(); go = session.afterFrame(); session.beforeFrame();

#include <memory>
#include <optional>
#include <string>

#include "game/autopilot.hpp"
#include "game/launch/launch_options.hpp"
#include "game/layout_report.hpp"
#include "platform/engine/engine.hpp"

namespace skydive {

// Seconds of wall time the run waits, once its last level has loaded the next
// scene, for the client's requests to finish.
inline constexpr double kDrainWallSeconds = 15.0;

class GameSession {
public:
    // Builds the engine (virtual clock when headless), registers the scenes and loads the boot scene.
    explicit GameSession(const LaunchOptions& options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // One frame (beforeFrame, the engine's step, afterFrame); false once the run is over.
    bool step();
    // Queues what the autopilot does in the coming frame.
    void beforeFrame();
    // Hands out the events that have come due and checks the stop conditions;
    // false once the run is over.
    bool afterFrame();
    // The application's quit notification, once; a window that was closed has sent it already.
    void finish();
    void quitAlreadySent() { _finished = true; }

    platform::Engine& engine() { return *_engine; }
    // Why the run ended, for the last line of the console.
    const std::string& stopReason() const { return _stopReason; }
    long frames() const { return _frames; }

    // Asks every running session to stop at its next frame (signal handlers may call it).
    static void requestStop();

private:
    void applyDueEvents();
    bool shouldStop();
    bool clientIdle();

    LaunchOptions _options;
    std::unique_ptr<platform::Engine> _engine;
    EventQueue _events;
    std::optional<Autopilot> _autopilot;
    std::optional<LayoutReport> _layoutReport;
    std::string _stopReason;
    long _frames = 0;
    bool _stopped = false;
    bool _finished = false;
    std::optional<int> _loadsAtLastLevel;   // scene loads when the last wanted level ended
    std::optional<double> _drainStartedAt;  // wall seconds
    int _idleFrames = 0;
    glm::vec2 _pointer{0.0f};  // where the events file last put the pointer
};

}  // namespace skydive
