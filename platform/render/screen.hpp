#pragma once
// The screen the game draws to, in pixels. The window build sets it from the
// window; headless runs keep the phone-portrait default.

namespace platform {

struct ScreenState {
    int width = 1080;   // pixels
    int height = 1920;  // pixels
};

class Screen {
public:
    static int width();
    static int height();
    static float aspect();  // width / height
    // Sizes below 1 pixel are refused with a console error.
    static void setSize(int width, int height);
};

}  // namespace platform
