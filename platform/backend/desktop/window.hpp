#pragma once
// The desktop window: SDL2 video with an OpenGL 3.3 core context, the desktop
// back end's Surface. It keeps
// Screen's size equal to its render size, applies Screen's resolution requests
// and vsync, and turns window events into the engine's application
// notifications (minimise pauses, focus follows, close quits) and pointer input
// in Screen's pixels.
//
// A resolution request never resizes the window: it is taken as a fraction of
// the display's mode (the quality tuning scales the display's size) and the
// frame is drawn at that fraction of the drawable, aspect kept, at most the
// drawable itself, then scaled onto it.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/backend/backend.hpp"
#include "platform/window/window_settings.hpp"

struct SDL_Window;
union SDL_Event;

namespace platform {

class Engine;

class Window final : public backend::Surface {
public:
    // Null, with a console error saying why, when there is no display or no
    // OpenGL 3.3 core context to be had. Needs a current engine (Screen).
    static std::unique_ptr<Window> open(const WindowSettings& settings = {});
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles every pending event; false once the window has been closed.
    bool pumpEvents(Engine& engine) override;
    // One event: window events become notifications, the rest goes to input.
    void handleEvent(Engine& engine, const SDL_Event& event);

    // Applies new resolution requests and the vsync count, and brings Screen's
    // size to the drawable's when the window changed it.
    void applyScreenSettings() override;
    void swapBuffers() override;

    bool isOpen() const override { return _open; }
    bool isMinimized() const override { return _minimized; }
    bool hasFocus() const { return _hasFocus; }
    glm::ivec2 size() const;                   // window units
    glm::ivec2 drawableSize() const override;  // pixels
    // The frame's resolution: the drawable scaled by renderScale(); Screen's size.
    glm::ivec2 renderSize() const override;
    float renderScale() const { return _renderScale; }
    std::string title() const;
    std::uint32_t id() const;
    int swapInterval() const;
    // False once the driver refused a swap interval (virtual displays do).
    bool vSyncSupported() const { return _vSyncSupported; }
    const std::string& glVersion() const { return _glVersion; }
    const std::string& glRenderer() const { return _glRenderer; }
    SDL_Window* sdlWindow() const { return _window; }

private:
    Window() = default;
    void syncScreenSize();
    // The event with its pointer position in Screen's pixels (still from the top).
    SDL_Event toScreenUnits(const SDL_Event& event) const;

    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _open = true;
    bool _minimized = false;
    bool _hasFocus = true;
    bool _quitSent = false;
    std::uint64_t _resolutionRequests = 0;
    float _renderScale = 1.0f;
    int _vSyncCount = -1;
    bool _vSyncSupported = true;
    std::string _glVersion;
    std::string _glRenderer;
};

}  // namespace platform
