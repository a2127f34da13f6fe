// The browser's answers to the small calls of the back end; the transports have files
// of their own beside this one, the window and sound are the desktop's SDL ones.
#include "platform/backend/backend.hpp"

#include <SDL.h>
#include <emscripten.h>
#include <unistd.h>

#include <utility>

#include "platform/backend/desktop/window.hpp"
#include "platform/backend/web/page.hpp"
#include "platform/backend/web/sha256.hpp"
#include "platform/core/console.hpp"

namespace platform::backend {

std::unique_ptr<Surface> openSurface(const WindowSettings& settings) {
    // The canvas fills the page: the window is the page's size, and follows it.
    WindowSettings page = settings;
    const glm::ivec2 size = web::pageSize();
    if (size.x > 0 && size.y > 0) {
        page.width = size.x;
        page.height = size.y;
    }
    page.resizable = true;
    return Window::open(page);
}

void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

KernelName kernelName() { return {"Browser", web::userAgent()}; }

std::string messagesLocale() { return web::browserLocale(); }

std::string sha256Hex(std::string_view data) { return web::sha256Hex(data); }

bool randomBytes(unsigned char* out, std::size_t count) {
    // crypto.getRandomValues, at most 256 bytes a call.
    while (count > 0) {
        const std::size_t part = count < 256 ? count : 256;
        if (::getentropy(out, part) != 0) return false;
        out += part;
        count -= part;
    }
    return true;
}

double monotonicSeconds() { return emscripten_get_now() / 1000.0; }

void waitUntil(double) {}  // the browser paces the frames

namespace {

struct Frames {
    std::function<bool()> frame;
    std::function<void()> done;
};

void oneFrame(void* arg) {
    auto* frames = static_cast<Frames*>(arg);
    web::flushPreferencesWhenDue(monotonicSeconds());
    if (frames->frame()) return;
    emscripten_cancel_main_loop();
    frames->done();
    web::flushPreferences();
}

}  // namespace

void runFrames(std::function<bool()> frame, std::function<void()> done) {
    // Lives as long as the page: the browser calls the frames after this returns.
    static Frames frames;
    frames = {std::move(frame), std::move(done)};
    // 0: on the display's refresh (requestAnimationFrame). The last argument makes
    // this call not return, so the caller's stack (the game's session) stays alive.
    emscripten_set_main_loop_arg(&oneFrame, &frames, 0, 1);
}

}  // namespace platform::backend
