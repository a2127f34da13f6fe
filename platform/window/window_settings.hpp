#pragma once
// What a window is opened with, whichever back end opens it.

#include <string>

namespace platform {

struct WindowSettings {
    std::string title = "Skydive";
    int width = 540;  // pixels: half the 1080 x 1920 phone the game is made for
    int height = 960;
    bool resizable = true;
    bool hidden = false;  // no window on screen; drawing and read-back still work
};

}  // namespace platform
