/*
 * Passes hand-built SDL events to handleSdlEvent and reads the outcome through Input after an
 * engine step. The return value tells whether the event was used, so both the answer and the
 * resulting state are checked. SDL counts y from the top, and the expected positions count it from
 * the bottom, which makes the screen size part of each position test.
 */
#include "platform/backend/desktop/sdl_input.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/app/screen.hpp"

using namespace platform;

namespace {

// The default which of 0 stands for an ordinary mouse; SDL_TOUCH_MOUSEID marks a mouse event that
// SDL made from a touch.
SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

// SDL gives finger positions as fractions of the window, from 0 to 1, not as pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

}  // namespace

TEST(SdlInput, MouseEventsBecomeBottomLeftPixels) {
    Engine engine;
    // Set before the first event, because flipping y needs the height: row 0 becomes 600 - 1 - 0 =
    // 599.
    Screen::setSize(800, 600);
    EXPECT_TRUE(handleSdlEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 0)));
    engine.step();
    EXPECT_TRUE(Input::getMouseButtonDown(1));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 599));  // the window's top row

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 10;
    // Window row 10 is 589 from the bottom, so the pointer goes from (10, 599) to (30, 589): 20 x
    // 0.1 = 2 and -10 x 0.1 = -1.
    EXPECT_TRUE(handleSdlEvent(motion));
    engine.step();
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 2.0f);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -1.0f);  // down the window is down the screen

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(handleSdlEvent(key));
}

TEST(SdlInput, FingersGetSmallIdsAndTheirMouseCopiesAreIgnored) {
    Engine engine;
    Screen::setSize(1000, 2000);
    // 0.25 x 1000 = 250 across and 2000 - 0.25 x 2000 = 1500 up. The mouse copy that follows names
    // the same spot in window pixels, (250, 500).
    EXPECT_TRUE(handleSdlEvent(finger(SDL_FINGERDOWN, 987654321, 0.25f, 0.25f)));
    EXPECT_FALSE(
        handleSdlEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 250, 500, SDL_TOUCH_MOUSEID)));
    engine.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, 0);
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(250, 1500));
    EXPECT_TRUE(Input::getMouseButtonDown(0));  // made from the finger, once

    EXPECT_TRUE(handleSdlEvent(finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f)));
    EXPECT_TRUE(handleSdlEvent(finger(SDL_FINGERUP, 987654321, 0.25f, 0.25f)));
    engine.step();
    EXPECT_EQ(Input::getTouch(1).fingerId, 1);
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    // A finger that never went down is not made up.
    EXPECT_FALSE(handleSdlEvent(finger(SDL_FINGERMOTION, 5, 0.1f, 0.1f)));
    // Freed slots are reused, lowest first.
    EXPECT_TRUE(handleSdlEvent(finger(SDL_FINGERDOWN, 77, 0.1f, 0.1f)));
    engine.step();
    engine.step();
    bool sawSlotZero = false;
    // By now the lifted finger has dropped out of the list, so an entry with id 0 can only be the
    // new finger 77. The search makes no assumption about its index.
    for (int i = 0; i < Input::touchCount(); ++i) sawSlotZero |= Input::getTouch(i).fingerId == 0;
    EXPECT_TRUE(sawSlotZero);
}

TEST(SdlInput, EscapeAndTheAndroidBackKeyAreTheBackAction) {
    struct Case {
        SDL_Keycode key;
        Uint8 repeat;
        bool back;
    };
    const Case cases[] = {{SDLK_ESCAPE, 0, true},
                          {SDLK_AC_BACK, 0, true},
                          {SDLK_a, 0, false},
                          {SDLK_ESCAPE, 1, false}};  // a key held down repeats; it is one back
    for (const Case& c : cases) {
        // A new engine for each case, so that a back action from the case before cannot carry
        // over.
        Engine engine;
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = c.key;
        key.key.repeat = c.repeat;
        EXPECT_EQ(handleSdlEvent(key), c.back) << c.key;
        engine.step();
        EXPECT_EQ(Input::backPressed(), c.back) << c.key;
    }
}
