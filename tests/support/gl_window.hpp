#pragma once
// A hidden window of a given size with the OpenGL renderer on it, for tests that draw a
// frame and read its pixels back. Needs a display (test_display.hpp).

#include <gtest/gtest.h>

#include <memory>

#include <glm/glm.hpp>

#include "platform/backend/desktop/window.hpp"
#include "platform/core/console.hpp"
#include "platform/render/gl/gl_renderer.hpp"

namespace testsupport {

// Opens both and applies the window's screen settings; a failure fails the test with
// what the console said.
inline void openGlWindow(glm::ivec2 size, const platform::ConsoleCapture& console,
                         std::unique_ptr<platform::Window>& window,
                         std::unique_ptr<platform::GlRenderer>& renderer) {
    platform::WindowSettings settings;
    settings.hidden = true;
    settings.width = size.x;
    settings.height = size.y;
    window = platform::Window::open(settings);
    ASSERT_NE(window, nullptr) << console.joined();
    renderer = platform::GlRenderer::create();
    ASSERT_NE(renderer, nullptr) << console.joined();
    window->applyScreenSettings();
}

}  // namespace testsupport
