/*
 * Checks the desktop window in both directions: SDL events become application notifications and
 * pointer input, and Screen settings become a render size and a swap interval. The GlWindow
 * fixture sets up an Engine, a Notifications listener and a Window. Tests pass events straight to
 * handleEvent or through SDL's queue and pumpEvents, and step the engine before they read Input.
 * Expected positions and sizes are worked out from the default window of 540 x 960. The
 * GlWindowOpen tests open their own window because they must capture the console before it opens.
 */
#include "platform/backend/desktop/window.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/test_display.hpp"

using namespace platform;

namespace {

// Writes down the application notifications it hears.
class Notifications : public Component {
public:
    // Kept in order of arrival. Tests compare the whole list, so an unexpected extra notification
    // fails just as a missing one does.
    std::vector<std::string> heard;

protected:
    void onApplicationPause(bool paused) override { heard.push_back(paused ? "pause" : "resume"); }
    void onApplicationFocus(bool focus) override { heard.push_back(focus ? "focus" : "blur"); }
    void onApplicationQuit() override { heard.push_back("quit"); }
};

// Carries the window's own id, since events with another id are ignored. The rest of the event is
// zeroed.
SDL_Event windowEvent(const Window& w, SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w.id();
    e.window.event = static_cast<Uint8>(id);
    return e;
}

class GlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here returns from SetUp and GoogleTest leaves out the test body, but TearDown
        // still runs; resetting the empty pointers then does nothing.
        SKIP_WITHOUT_DISPLAY();
        engine = std::make_unique<Engine>();
        log = &SceneObject::create("listener").addComponent<Notifications>();
        window = Window::open();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The window goes before the engine, the reverse of SetUp.
        window.reset();
        engine.reset();
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<Window> window;
    // Not owned: it points at a component in the engine's scene and is invalid once the engine is
    // reset.
    Notifications* log = nullptr;
};

}  // namespace

TEST_F(GlWindow, OpensAtHalfThePhoneWithAnOpenGl33CoreContext) {
    EXPECT_EQ(window->size(), glm::ivec2(540, 960));
    EXPECT_EQ(window->drawableSize(), glm::ivec2(540, 960));
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::height(), 960);
    EXPECT_EQ(window->title(), "Skydive");
    int major = 0;
    int minor = 0;
    ASSERT_EQ(std::sscanf(window->glVersion().c_str(), "%d.%d", &major, &minor), 2) << window->glVersion();
    // Folds the version into one number: 3.3 gives 33 and 4.6 gives 46, so any later version
    // passes as well.
    EXPECT_GE(major * 10 + minor, 33) << window->glVersion();
    EXPECT_FALSE(window->glRenderer().empty());
    EXPECT_GT(Screen::currentResolution().width, 0);  // the display's own mode
}

// The name also becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct EventCase {
    const char* name;
    std::vector<SDL_WindowEventID> events;
    std::vector<std::string> heard;
};
// GoogleTest finds this by argument type, so it must stay in the namespace of EventCase. Without
// it, failures would show the struct as raw bytes.
void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }

class GlWindowEvents : public GlWindow, public ::testing::WithParamInterface<EventCase> {};

TEST_P(GlWindowEvents, BecomeApplicationNotifications) {
    // Handed over directly, so that whatever waits in SDL's queue cannot slip in between the
    // events of a case.
    for (SDL_WindowEventID id : GetParam().events) window->handleEvent(*engine, windowEvent(*window, id));
    EXPECT_EQ(log->heard, GetParam().heard);
}

// Several cases pin down that only a change of state is told: a second minimise adds no pause,
// either a restore or a show ends the pause, and a restore without a minimise says nothing.
// Closing is final, so later focus and minimise events leave the list at one quit.
INSTANTIATE_TEST_SUITE_P(
    GlCases, GlWindowEvents,
    ::testing::Values(
        EventCase{
            "MinimiseAndRestore", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, {"pause", "resume"}},
        EventCase{"MinimisedTwicePausesOnce",
                  {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_SHOWN},
                  {"pause", "resume"}},
        EventCase{"RestoreWithoutMinimiseIsQuiet", {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MAXIMIZED}, {}},
        EventCase{"FocusLostAndGained",
                  {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                  {"blur", "focus"}},
        EventCase{"FocusGainedWhileFocusedIsQuiet", {SDL_WINDOWEVENT_FOCUS_GAINED}, {}},
        EventCase{"CloseQuitsOnce", {SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_CLOSE}, {"quit"}},
        EventCase{"NothingAfterClose",
                  {SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED},
                  {"quit"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlWindow, ClosingThroughThePumpQuitsOnceAndEndsTheLoop) {
    SDL_Event close = windowEvent(*window, SDL_WINDOWEVENT_CLOSE);
    // SDL_PushEvent returns 1 only when the event was queued. Both the close and the quit wait in
    // the queue before the single pump below, which must turn the pair into one notification.
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);  // SDL sends one when the last window closes
    EXPECT_FALSE(window->pumpEvents(*engine));
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(log->heard, std::vector<std::string>{"quit"});
}

TEST_F(GlWindow, EventsForAnotherWindowAreIgnored) {
    SDL_Event e = windowEvent(*window, SDL_WINDOWEVENT_CLOSE);
    e.window.windowID = window->id() + 1;
    window->handleEvent(*engine, e);
    EXPECT_TRUE(window->isOpen());
    EXPECT_TRUE(log->heard.empty());
}

TEST_F(GlWindow, MouseEventsReachInputInScreenPixels) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = window->id();
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    down.button.x = 10;
    down.button.y = 20;  // from the top
    // The real pointer goes there too, so the pointer's own events agree with ours.
    SDL_WarpMouseInWindow(window->sdlWindow(), 10, 20);
    // Pumps and steps once before the press, so that the pointer motion from the warp is taken in
    // an earlier frame than the button.
    window->pumpEvents(*engine);
    engine->step();
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    EXPECT_TRUE(window->pumpEvents(*engine));
    engine->step();
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    // SDL counts y down from the top and Input counts up from the bottom, where the lowest row is
    // 0: y 20 becomes 960 - 1 - 20 = 939.
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 960 - 1 - 20));
}

TEST_F(GlWindow, AResolutionRequestScalesTheRenderingNotTheWindow) {
    // The quality tuning asks for a share of the display's mode; the window
    // keeps its size and shape and renders that share of its drawable.
    const Resolution display = Screen::currentResolution();
    // Half the display's mode gives a scale of 0.5, so the 540 x 960 drawable is rendered at 270 x
    // 480.
    Screen::setResolution(display.width / 2, display.height / 2, true);
    window->applyScreenSettings();
    EXPECT_EQ(window->size(), glm::ivec2(540, 960));
    EXPECT_FLOAT_EQ(window->renderScale(), 0.5f);
    EXPECT_EQ(window->renderSize(), glm::ivec2(270, 480));
    EXPECT_EQ(Screen::width(), 270);
    EXPECT_EQ(Screen::height(), 480);
    // The pointer arrives in the rendered screen's pixels.
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = window->id();
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 200;  // window units from the top
    window->handleEvent(*engine, down);
    engine->step();
    // Scaled first, then flipped: (100, 200) becomes (50, 100) at half scale, and y ends as 480 -
    // 1 - 100 = 379.
    EXPECT_EQ(Input::mousePosition(), glm::vec2(50, 480 - 1 - 100));

    // More than the display: never past the window's own size.
    Screen::setResolution(display.width * 2, display.height * 2, true);
    // Twice the display would ask for a scale of 2; the result is held at 1, so Screen returns to
    // 540 x 960.
    window->applyScreenSettings();
    EXPECT_EQ(window->size(), glm::ivec2(540, 960));
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::height(), 960);

    // A request of another shape (landscape) keeps the window's aspect.
    Screen::setResolution(display.height, display.width / 4, true);
    window->applyScreenSettings();
    EXPECT_EQ(window->size(), glm::ivec2(540, 960));
    EXPECT_LT(Screen::width(), Screen::height());
    EXPECT_NEAR(static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()), 540.0f / 960.0f,
                0.01f);

    for (int count : {0, 1}) {
        Screen::setVSyncCount(count);
        window->applyScreenSettings();
        // A virtual display has no vsync: the window says so (once, when it opened).
        if (window->vSyncSupported()) {
            EXPECT_EQ(window->swapInterval(), count);
        }
    }
}

TEST_F(GlWindow, AResizeMidDragKeepsThePointerWhereItIs) {
    // Resized from outside (a user dragging the border): Screen follows the
    // drawable, and a held pointer that does not move reads no movement.
    SDL_WarpMouseInWindow(window->sdlWindow(), 270, 480);
    window->pumpEvents(*engine);
    // Goes into Input directly, so it is already in Screen pixels from the bottom. It matches the
    // warped pointer: window y 480 is 960 - 1 - 480 = 479.
    Input::state().enqueue({PointerAction::Press, {270.0f, 479.0f}, 0, 0, {}});
    engine->step();
    ASSERT_TRUE(Input::getMouseButton(0));
    SDL_SetWindowSize(window->sdlWindow(), 270, 480);
    // Pumped before the settings are applied, so that the resize has been taken in when Screen is
    // brought up to date.
    window->pumpEvents(*engine);
    window->applyScreenSettings();
    EXPECT_EQ(Screen::width(), 270);
    EXPECT_EQ(Screen::height(), 480);
    engine->step();
    // The held position shrinks with the screen: (270, 479) halves to (135, 239.5). The axes must
    // stay at 0, because the jump from 270 to 135 comes from the rescaling and not from the user's
    // hand.
    EXPECT_EQ(Input::mousePosition(), glm::vec2(135.0f, 239.5f));
    EXPECT_EQ(Input::getAxis("Mouse X"), 0.0f);
    EXPECT_EQ(Input::getAxis("Mouse Y"), 0.0f);

    // A move after the resize counts in the new screen's pixels.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = window->id();
    move.motion.x = 145;
    move.motion.y = 240;
    window->handleEvent(*engine, move);
    engine->step();
    // The window renders at full scale here, so the event's x arrives unchanged.
    EXPECT_EQ(Input::mousePosition().x, 145.0f);
}

TEST(GlWindowOpen, SaysOnceWhenTheDisplayHasNoVsync) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    // Starts before the window opens, since the message may come at that moment.
    ConsoleCapture console;
    auto window = Window::open();
    ASSERT_NE(window, nullptr);
    for (int count : {0, 1, 2}) {
        Screen::setVSyncCount(count);
        window->applyScreenSettings();
    }
    const std::size_t said = console.count("Window: no vsync here");
    // Three settings are applied, yet at most one message is allowed, and none where vsync works.
    EXPECT_EQ(said, window->vSyncSupported() ? 0u : 1u) << console.joined();
}

// Does not ask for a display, so the size must be refused with this error even where no window
// could open. Only the width is set; the 960 in the message is the default height.
TEST(GlWindowOpen, RefusesABadSizeWithAnError) {
    Engine engine;
    ConsoleCapture console;
    WindowSettings settings;
    settings.width = 0;
    EXPECT_EQ(Window::open(settings), nullptr);
    EXPECT_TRUE(console.contains(LogChannel::Error, "Window: invalid size 0 x 960")) << console.joined();
}
