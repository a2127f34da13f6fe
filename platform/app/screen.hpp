#pragma once
// Screen and rendering settings. The window build (or the simulator) tells the
// engine the real size; a headless engine keeps the phone-like defaults.
// Requests (resolution, frame-rate cap, vsync) are recorded for the window
// build to apply.

#include <cstdint>

namespace platform {

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 0;  // Hz
    bool operator==(const Resolution&) const = default;
};

class Screen {
public:
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;
    static constexpr int kDefaultRefreshRate = 60;

    // Size of the rendering surface in pixels.
    static int width();
    static int height();
    static void setSize(int width, int height);

    // The display's own mode; not changed by setResolution.
    static Resolution currentResolution();
    static void setCurrentResolution(Resolution resolution);

    // Sets the surface size now and records the request for the window.
    static void setResolution(int width, int height, bool fullScreen);
    static bool fullScreen();
    // How many resolution requests were made; lets the window apply each once.
    static std::uint64_t resolutionRequests();

    static int targetFrameRate();  // frames per second; -1: the platform default
    static void setTargetFrameRate(int framesPerSecond);
    static int vSyncCount();  // 0: off, n: wait for n vertical blanks
    static void setVSyncCount(int count);
};

}  // namespace platform
