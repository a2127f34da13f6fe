/*
 * Holds the screen settings as plain values in the current engine's state; nothing here touches a
 * real window. The size being drawn and the display's own resolution are separate and start out
 * equal. Size setters share one check, which reports a bad size to the console and leaves the
 * state as it was.
 */
#include "platform/app/screen.hpp"

#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

namespace platform {
namespace {

struct ScreenState {
    int width = Screen::kDefaultWidth;
    int height = Screen::kDefaultHeight;
    Resolution display{Screen::kDefaultWidth, Screen::kDefaultHeight, Screen::kDefaultRefreshRate};
    bool fullScreen = true;
    std::uint64_t resolutionRequests = 0;
    int targetFrameRate = -1;
    int vSyncCount = 1;
};

ScreenState& state() { return Engine::current().service<ScreenState>(); }

// Zero is refused as well as negative sizes; operation names the caller in the message.
bool validSize(const char* operation, int width, int height) {
    if (width > 0 && height > 0) return true;
    Console::error(std::string(operation) + ": invalid size " + std::to_string(width) + " x " +
                   std::to_string(height));
    return false;
}

}  // namespace

int Screen::width() { return state().width; }
int Screen::height() { return state().height; }

// Leaves the full screen flag and the request count alone, unlike setResolution.
void Screen::setSize(int width, int height) {
    if (!validSize("Screen::setSize", width, height)) return;
    auto& s = state();
    s.width = width;
    s.height = height;
}

Resolution Screen::currentResolution() { return state().display; }

void Screen::setCurrentResolution(Resolution resolution) {
    // Checks width and height; the refresh rate is stored as given.
    if (!validSize("Screen::setCurrentResolution", resolution.width, resolution.height)) return;
    state().display = resolution;
}

void Screen::setResolution(int width, int height, bool fullScreen) {
    if (!validSize("Screen::setResolution", width, height)) return;
    auto& s = state();
    s.width = width;
    s.height = height;
    s.fullScreen = fullScreen;
    // Counts accepted calls, including those that repeat the current size.
    ++s.resolutionRequests;
}

bool Screen::fullScreen() { return state().fullScreen; }
std::uint64_t Screen::resolutionRequests() { return state().resolutionRequests; }

int Screen::targetFrameRate() { return state().targetFrameRate; }
// Stored unchecked, since the initial value is itself negative.
void Screen::setTargetFrameRate(int framesPerSecond) { state().targetFrameRate = framesPerSecond; }

int Screen::vSyncCount() { return state().vSyncCount; }

void Screen::setVSyncCount(int count) {
    // Zero is accepted.
    if (count < 0) {
        Console::error("Screen::setVSyncCount: invalid count " + std::to_string(count));
        return;
    }
    state().vSyncCount = count;
}

}  // namespace platform
