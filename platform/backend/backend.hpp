#pragma once
// Everything the engine needs from the machine, in one place. Each back end is a
// folder beside this header (desktop/ today) that implements all of it; the build
// compiles exactly one (SKYDIVE_BACKEND). Nothing above platform/ sees a back end.
//
// Besides the calls below, a back end implements the transport behind
// HttpClient/HttpRequest (net/), the file behind SqlitePreferenceStore (prefs/),
// and the decoders behind Font, Texture::loadBmp, AudioClip::loadWav and writeBmp:
// those headers are the interface, the back end holds their .cpp files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/window/window_settings.hpp"

namespace platform {
class Engine;
}

namespace platform::backend {

// A window (or the page's canvas) with a current GL context, and its event pump.
class Surface {
public:
    virtual ~Surface() = default;
    // Handles every pending event: window events become the engine's notifications
    // (pause, focus, quit), pointer events go to Input. False once it was closed.
    virtual bool pumpEvents(Engine& engine) = 0;
    // Applies Screen's resolution requests and vsync count; keeps Screen's size.
    virtual void applyScreenSettings() = 0;
    virtual void swapBuffers() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isMinimized() const = 0;
    virtual glm::ivec2 drawableSize() const = 0;  // pixels
    virtual glm::ivec2 renderSize() const = 0;    // the frame's pixels; Screen's size
};

// Null, with a console error saying why, when no window or GL context can be had.
// Needs a current engine (Screen).
std::unique_ptr<Surface> openSurface(const WindowSettings& settings);

// A GL entry point of the current context by its name ("glDrawArrays"); null when
// the driver has none.
void* glProcAddress(const char* name);

// The sound card: 16-bit interleaved frames at a fixed rate, fed from the main thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual std::size_t queuedFrames() const = 0;
    virtual void queue(const std::int16_t* frames, std::size_t count) = 0;
    virtual std::string name() const = 0;  // "sdl:pulseaudio"
};

// Null, with a console warning, when there is no sound to be had.
std::unique_ptr<AudioOutput> openAudioOutput(int frequency, int channels);

// Device facts. The kernel's name and release ("Linux", "6.1.0-18-amd64"); empty
// parts where there is none to ask.
struct KernelName {
    std::string name;
    std::string release;
};
KernelName kernelName();
// The locale the user reads messages in ("de_DE.UTF-8"); empty when unknown.
std::string messagesLocale();
// Lowercase hex of the SHA-256 of data; empty (and a console error)
// when hashing failed.
std::string sha256Hex(std::string_view data);
// Fills out with random bytes fit for an id; false when none can be had.
bool randomBytes(unsigned char* out, std::size_t count);

// Seconds of a clock that never goes back; only differences mean anything.
double monotonicSeconds();

// Holds the thread until monotonicSeconds() reaches the time (the frame-rate cap).
// A host that paces frames itself returns at once.
void waitUntil(double monotonicSeconds);

// Drives the frame loop: calls frame() until it returns false, then done() once.
// The desktop loops until then before returning; a back end whose host calls it
// back once per frame (a browser) returns at once and keeps calling, so callers
// put everything that follows the last frame into done().
void runFrames(std::function<bool()> frame, std::function<void()> done);

}  // namespace platform::backend
