#pragma once
// Runs an engine in a window on the real clock: each frame polls events,
// steps the engine, draws it, saves any screenshot that is due, swaps and
// waits for the frame-rate cap. Stops when the window closes, after a given
// number of real seconds, or when the caller's frame hook says so.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/render/gl/gl_renderer.hpp"
#include "platform/backend/backend.hpp"
#include "platform/window/window_settings.hpp"

namespace platform {

class Engine;

struct ScreenshotRequest {
    double atSeconds = 0.0;      // real seconds since the loop began
    std::filesystem::path file;  // PNG
};

struct WindowLoopOptions {
    WindowSettings window;
    GlRendererSettings renderer;
    std::optional<double> seconds;               // stop after this many real seconds
    std::vector<ScreenshotRequest> screenshots;  // each saved once, from the first frame at or past its time
    bool openAudio = true;  // the sound card, after the first frame; silence when there is none
    // Called after every frame; returning false ends the loop.
    std::function<bool(Engine&)> onFrame;
    // Called after every frame with its own seconds (events, step, draw, swap, onFrame),
    // without the wait that paces the loop: what a benchmark compares.
    std::function<void(double)> onFrameWork;
};

struct WindowLoopResult {
    bool opened = false;  // false: no window could be had (the console says why)
    long frames = 0;
    double seconds = 0.0;  // real seconds run
    int screenshotsSaved = 0;
    bool closedByUser = false;
};

class WindowLoop {
public:
    // Null, with a console error, when no window or renderer can be had.
    static std::unique_ptr<WindowLoop> open(Engine& engine, WindowLoopOptions options);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // One frame; false when the loop should end (the window closed, time ran
    // out, or the frame hook said so).
    bool frame();
    // Sends the engine its quit notification unless closing the window did.
    void finish();
    // Runs frames as the back end drives them until one returns false, then
    // finish() and done. The desktop returns after the last frame; a host that
    // calls each frame itself (a browser) returns at once, and done comes later.
    static void run(std::shared_ptr<WindowLoop> loop, std::function<void(WindowLoop&)> done = {});

    backend::Surface& window() { return *_window; }
    GlRenderer& renderer() { return *_renderer; }
    double elapsedSeconds() const;
    long frames() const { return _frames; }
    int screenshotsSaved() const { return _screenshotsSaved; }

private:
    WindowLoop(Engine& engine, WindowLoopOptions options);
    void saveDueScreenshots(double now);
    void pace();

    Engine& _engine;
    WindowLoopOptions _options;
    std::unique_ptr<backend::Surface> _window;
    std::unique_ptr<GlRenderer> _renderer;
    std::vector<glm::u8vec4> _readBack;
    std::size_t _nextScreenshot = 0;
    int _screenshotsSaved = 0;
    double _start = 0.0;
    double _nextFrameAt = 0.0;
    long _frames = 0;
    bool _finished = false;
};

// Opens a window, runs frames until the loop ends, sends quit and closes. The back
// end drives the frames; where its host calls each frame (a browser) this returns
// before the last one and onFrame is where the caller learns of each frame.
WindowLoopResult runWindowed(Engine& engine, WindowLoopOptions options = {});

}  // namespace platform
