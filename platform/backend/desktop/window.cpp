/*
 * Opens an SDL window with a GL context, turns its events into engine notifications and pointer
 * input, and keeps Screen's size in step with the pixels being rendered. The shared state is the
 * render scale: applyScreenSettings derives it from a resolution request, renderSize applies it to
 * the drawable, and syncScreenSize copies the result into Screen. Mouse events are then converted
 * from window units by the ratio of Screen's size to the window's. Events are handled until a quit
 * or close clears the open flag, after which they are still taken from the queue but dropped.
 */
#include "platform/backend/desktop/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/backend/desktop/sdl_input.hpp"
#include "platform/render/gl/gl_functions.hpp"

namespace platform {
namespace {

// glGetString returns null on an error, and a std::string must not be built from null, hence the
// "?".
const char* glText(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(gl::GetString(name));
    return s ? s : "?";
}

}  // namespace

std::unique_ptr<Window> Window::open(const WindowSettings& settings) {
    // Checked before SDL is initialised, so this return has nothing to undo.
    if (settings.width <= 0 || settings.height <= 0) {
        Console::error("Window: invalid size " + std::to_string(settings.width) + " x " +
                       std::to_string(settings.height));
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Console::error(std::string("Window: no display: ") + SDL_GetError());
        return nullptr;
    }
#if defined(__EMSCRIPTEN__)
    // The web back end shares this window: a canvas with WebGL 2, which is OpenGL ES 3.0.
    constexpr int kMajor = 3, kMinor = 0, kProfile = SDL_GL_CONTEXT_PROFILE_ES;
    constexpr const char* kContextName = "WebGL 2 (OpenGL ES 3.0)";
#else
    constexpr int kMajor = 3, kMinor = 3, kProfile = SDL_GL_CONTEXT_PROFILE_CORE;
    constexpr const char* kContextName = "OpenGL 3.3 core";
#endif
    // SDL reads these attributes while it creates the window and the context, so they must be set
    // before both calls below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kProfile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    // The drawable may have more pixels than the window (a phone's canvas at its device
    // pixel ratio); the frame is drawn at the drawable's size and input is scaled to it.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    std::unique_ptr<Window> w(new Window());
    w->_window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, flags);
    if (!w->_window) {
        Console::error(std::string("Window: cannot create the window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    w->_context = SDL_GL_CreateContext(w->_window);
    if (!w->_context) {
        Console::error(std::string("Window: no ") + kContextName + " context: " + SDL_GetError());
        return nullptr;  // the destructor closes the window and the video subsystem
    }
    // The functions are loaded only after the context is current, because their lookup may depend
    // on it; glText below needs both steps done.
    if (SDL_GL_MakeCurrent(w->_window, w->_context) != 0 || !gl::loadFunctions()) {
        Console::error(std::string("Window: the OpenGL context is unusable: ") + SDL_GetError());
        return nullptr;
    }
    w->_glVersion = glText(GL_VERSION);
    w->_glRenderer = glText(GL_RENDERER);

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(w->_window), &mode) == 0 && mode.w > 0 &&
        mode.h > 0) {
        // SDL reports a refresh rate of 0 when it is unknown; 60 stands in for it.
        Screen::setCurrentResolution({mode.w, mode.h, mode.refresh_rate > 0 ? mode.refresh_rate : 60});
    }
    // Requests made before the window existed describe the phone, not this window.
    w->_resolutionRequests = Screen::resolutionRequests();
    w->syncScreenSize();
    // The request counter was just copied, so this leaves the render scale at 1. The vsync count
    // starts at -1, so any other count from Screen is applied here for the first time.
    w->applyScreenSettings();
    return w;
}

// Also runs for a window that open() gave up on half way, hence the null checks. The context goes
// before the window it was created for.
Window::~Window() {
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool Window::pumpEvents(Engine& engine) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(engine, event);
    return _open;
}

void Window::handleEvent(Engine& engine, const SDL_Event& event) {
    if (!_open) return;  // after quit, nothing more reaches the game
    if (event.type == SDL_QUIT) {
        if (!_quitSent) engine.sendQuit();
        _quitSent = true;
        _open = false;
        return;
    }
    if (event.type != SDL_WINDOWEVENT) {
        handleSdlEvent(toScreenUnits(event));
        return;
    }
    // Only window events are filtered by window; input events were passed on above whatever window
    // they name.
    if (event.window.windowID != id()) return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        // Minimising can bring both MINIMIZED and HIDDEN, and coming back both RESTORED and SHOWN.
        // The flag lets only the first of each pair through, so pauses and resumes strictly
        // alternate.
        if (!_minimized) {
            _minimized = true;
            engine.sendPause(true);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (_minimized) {
            _minimized = false;
            engine.sendPause(false);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        // The window counts as focused from the start, so a first FOCUS_GAINED sends nothing.
        if (focused != _hasFocus) {
            _hasFocus = focused;
            engine.sendFocus(focused);
        }
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: {
        // The pointer stays where it is on the glass: its last position is
        // carried into the new units, so a drag across a resize does not jump.
        const glm::vec2 before(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
        syncScreenSize();
        const glm::vec2 after(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
        // The old size has to be read before the sync overwrites it. Going from 800 x 600 to 1600
        // x 600 gives the factors (2, 1), so a pointer at x 100 moves to 200. SDL can send
        // SIZE_CHANGED and RESIZED for one change; the second finds equal sizes and rescales
        // nothing.
        if (after != before) Input::state().rescalePointers(after / before);
        break;
    }
    // SDL follows the closing of its last window with SDL_QUIT. Clearing the open flag makes that
    // second event return at the top, so the engine is told once.
    case SDL_WINDOWEVENT_CLOSE:
        if (!_quitSent) engine.sendQuit();
        _quitSent = true;
        _open = false;
        break;
    default:
        break;
    }
}

void Window::applyScreenSettings() {
    // The scale is computed only when the counter moves, because the sync below replaces the
    // requested size in Screen with the rendered one. A request for 960 x 540 on a 1920 x 1080
    // display gives 0.5, and a 1280 x 720 drawable then renders at 640 x 360. Computing again from
    // that size would give a third, and shrink further with each call.
    if (const std::uint64_t requests = Screen::resolutionRequests(); requests != _resolutionRequests) {
        _resolutionRequests = requests;
        // A desktop window keeps its size and shape: the request's share of the
        // display becomes the share of the drawable that is rendered.
        const Resolution display = Screen::currentResolution();
        const float scale =
            std::min(static_cast<float>(Screen::width()) / static_cast<float>(display.width),
                     static_cast<float>(Screen::height()) / static_cast<float>(display.height));
        // A request larger than the display is held at the full drawable, and a tiny one at a
        // twentieth of each side.
        _renderScale = std::clamp(scale, 0.05f, 1.0f);
        const glm::ivec2 r = renderSize();
        Console::info("Window: rendering at " + std::to_string(r.x) + " x " + std::to_string(r.y) +
                      " in a window of " + std::to_string(drawableSize().x) + " x " +
                      std::to_string(drawableSize().y));
    }
    syncScreenSize();
    if (const int count = Screen::vSyncCount(); count != _vSyncCount) {
        // Keeps the count asked for, not the one obtained, so a refused count is not tried again
        // on each call. A count above 1 that the driver refuses falls back to 1 before vsync is
        // given up.
        _vSyncCount = count;
        int result = SDL_GL_SetSwapInterval(count);
        if (result != 0 && count > 1) result = SDL_GL_SetSwapInterval(1);
        if (result != 0 && _vSyncSupported) {
            // A virtual display (Xvfb) has none; the window loop paces frames by the clock instead.
            _vSyncSupported = false;
            Console::info(std::string("Window: no vsync here (") + SDL_GetError() +
                          "); frames are paced by the clock");
        }
    }
}

void Window::syncScreenSize() {
    const glm::ivec2 d = renderSize();
    // Calls setSize only on a difference, so this can run as often as needed. A render size with a
    // zero side is ignored and Screen keeps its last one.
    if (d.x > 0 && d.y > 0 && (d.x != Screen::width() || d.y != Screen::height())) Screen::setSize(d.x, d.y);
}

void Window::swapBuffers() { SDL_GL_SwapWindow(_window); }

glm::ivec2 Window::size() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    return {w, h};
}

glm::ivec2 Window::drawableSize() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return {w, h};
}

glm::ivec2 Window::renderSize() const {
    const glm::ivec2 d = drawableSize();
    if (_renderScale >= 1.0f) return d;
    // Each side is rounded to the nearest pixel and is at least 1: 1281 x 721 at 0.5 becomes 641 x
    // 361.
    return {std::max(1, static_cast<int>(std::lround(static_cast<float>(d.x) * _renderScale))),
            std::max(1, static_cast<int>(std::lround(static_cast<float>(d.y) * _renderScale)))};
}

SDL_Event Window::toScreenUnits(const SDL_Event& event) const {
    // SDL gives mouse positions in window units, so the divisor is the window's size, not the
    // drawable's. A zero side returns the event unchanged instead of dividing by it.
    const glm::ivec2 w = size();
    if (w.x <= 0 || w.y <= 0) return event;
    const double sx = static_cast<double>(Screen::width()) / w.x;
    const double sy = static_cast<double>(Screen::height()) / w.y;
    if (sx == 1.0 && sy == 1.0) return event;
    // Maps the centre of the unit, not its edge. At a scale of 0.5, 799 becomes 399.75 and then
    // 399, the last pixel of 400. Floor rather than truncation keeps -1 outside: -0.25 becomes -1,
    // not 0.
    const auto scaled = [](Sint32 v, double s) { return static_cast<Sint32>(std::floor((v + 0.5) * s)); };
    SDL_Event e = event;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        e.motion.x = scaled(e.motion.x, sx);
        e.motion.y = scaled(e.motion.y, sy);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e.button.x = scaled(e.button.x, sx);
        e.button.y = scaled(e.button.y, sy);
        break;
    default:
        break;  // touches come as fractions of the window already
    }
    return e;
}

std::string Window::title() const { return SDL_GetWindowTitle(_window); }

std::uint32_t Window::id() const { return SDL_GetWindowID(_window); }

// Asks SDL for the interval in effect, which differs from Screen's count after a fallback.
int Window::swapInterval() const { return SDL_GL_GetSwapInterval(); }

}  // namespace platform
