#include "platform/window/window_loop.hpp"

#include <algorithm>
#include <memory>

#include "platform/backend/backend.hpp"
#include "platform/app/screen.hpp"
#include "platform/assets/audio_device.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/png_writer.hpp"
#include "platform/time/clock.hpp"

namespace platform {

WindowLoop::WindowLoop(Engine& engine, WindowLoopOptions options)
    : _engine(engine), _options(std::move(options)) {
    std::stable_sort(
        _options.screenshots.begin(), _options.screenshots.end(),
        [](const ScreenshotRequest& a, const ScreenshotRequest& b) { return a.atSeconds < b.atSeconds; });
}

WindowLoop::~WindowLoop() {
    // GL objects go before the context that holds them.
    _renderer.reset();
    _window.reset();
}

std::unique_ptr<WindowLoop> WindowLoop::open(Engine& engine, WindowLoopOptions options) {
    std::unique_ptr<WindowLoop> loop(new WindowLoop(engine, std::move(options)));
    loop->_window = backend::openSurface(loop->_options.window);
    if (!loop->_window) return nullptr;
    loop->_renderer = GlRenderer::create(loop->_options.renderer);
    if (!loop->_renderer) return nullptr;
    loop->_start = wallSeconds();
    loop->_nextFrameAt = loop->_start;
    return loop;
}

double WindowLoop::elapsedSeconds() const { return wallSeconds() - _start; }

bool WindowLoop::frame() {
    if (_finished) return false;
    const double startedAt = wallSeconds();
    if (!_window->pumpEvents(_engine)) return false;
    _window->applyScreenSettings();
    _engine.step();
    // Nothing shows while minimised; the game goes on (network, timers) as before.
    if (!_window->isMinimized()) {
        _renderer->render(_window->renderSize(), _window->drawableSize());
        saveDueScreenshots(elapsedSeconds());
        _window->swapBuffers();
    }
    ++_frames;
    const bool goOn = !_options.onFrame || _options.onFrame(_engine);
    // The sound device opens once the first frame is up and told: probing for
    // sound hardware takes a while, and nothing plays before the first frame.
    if (_frames == 1 && _options.openAudio) AudioDevice::current().openSdl();
    if (_options.onFrameWork) _options.onFrameWork(wallSeconds() - startedAt);
    if (!goOn) return false;
    if (!_window->isOpen()) return false;
    if (_options.seconds && elapsedSeconds() >= *_options.seconds) return false;
    pace();
    return true;
}

void WindowLoop::saveDueScreenshots(double now) {
    while (_nextScreenshot < _options.screenshots.size() &&
           _options.screenshots[_nextScreenshot].atSeconds <= now) {
        const ScreenshotRequest& shot = _options.screenshots[_nextScreenshot++];
        const glm::ivec2 size = _window->drawableSize();
        _renderer->readPixels(size, _readBack);
        // GL rows run bottom-up, PNG rows top-down.
        for (int y = 0; y < size.y / 2; ++y) {
            std::swap_ranges(_readBack.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                             _readBack.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x,
                             _readBack.begin() + static_cast<std::ptrdiff_t>(size.y - 1 - y) * size.x);
        }
        if (writePng(shot.file, size.x, size.y, _readBack)) {
            ++_screenshotsSaved;
            Console::info("Screenshot saved: " + shot.file.string());
        }
    }
}

void WindowLoop::pace() {
    // vsync on: at most the display's rate over the vsync count, as a backstop
    // where the swap does not wait (a virtual display); off: the target rate, or none.
    double fps = 0.0;
    const int vsync = Screen::vSyncCount();
    if (vsync > 0) {
        const int refresh = Screen::currentResolution().refreshRate;
        fps = static_cast<double>(refresh > 0 ? refresh : Screen::kDefaultRefreshRate) / vsync;
    } else if (Screen::targetFrameRate() > 0) {
        fps = Screen::targetFrameRate();
    }
    if (fps <= 0.0) return;
    const double period = 1.0 / fps;
    _nextFrameAt += period;
    const double now = wallSeconds();
    if (_nextFrameAt < now - period) {
        _nextFrameAt = now;  // fell behind: no burst of catch-up frames
        return;
    }
    if (_nextFrameAt > now) backend::waitUntil(_nextFrameAt);
}

void WindowLoop::finish() {
    if (_finished) return;
    _finished = true;
    for (std::size_t i = _nextScreenshot; i < _options.screenshots.size(); ++i) {
        Console::warning("Screenshot not taken: the run ended before " +
                         std::to_string(_options.screenshots[i].atSeconds) + " s (" +
                         _options.screenshots[i].file.string() + ")");
    }
    // Closing the window already told the engine.
    if (_window->isOpen()) _engine.sendQuit();
}

void WindowLoop::run(std::shared_ptr<WindowLoop> loop, std::function<void(WindowLoop&)> done) {
    backend::runFrames([loop] { return loop->frame(); },
                       [loop, done = std::move(done)] {
                           loop->finish();
                           if (done) done(*loop);
                       });
}

WindowLoopResult runWindowed(Engine& engine, WindowLoopOptions options) {
    // Shared with the back end's frame calls, which may outlive this call.
    auto result = std::make_shared<WindowLoopResult>();
    std::shared_ptr<WindowLoop> loop = WindowLoop::open(engine, std::move(options));
    if (!loop) return *result;
    result->opened = true;
    WindowLoop::run(std::move(loop), [result](WindowLoop& ended) {
        result->closedByUser = !ended.window().isOpen();
        result->frames = ended.frames();
        result->seconds = ended.elapsedSeconds();
        result->screenshotsSaved = ended.screenshotsSaved();
    });
    return *result;
}

}  // namespace platform
