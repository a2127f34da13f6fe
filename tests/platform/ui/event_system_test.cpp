/*
 * Sends scripted pointer input through the engine's frames and checks which element receives it. A
 * press is resolved to the topmost element that accepts raycasts, then goes up to the nearest
 * handler; the release returns to the pressed object, and a click follows when it ends over that
 * same object. Handlers append to a shared log, whose order is compared as a whole in most cases.
 * Input is queued first and takes effect on the next engine step, so a check must come after that
 * step.
 */
#include "platform/ui/event_system.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/sound_player.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"

using namespace platform;

namespace {

// Recorders are created by addComponent without arguments, so they reach the running test's log
// through this pointer. SetUp must set it before the first event.
std::vector<std::string>* g_log = nullptr;

class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
public:
    void onPointerDown(const PointerEventData& d) override { record("down", d); }
    void onPointerUp(const PointerEventData& d) override { record("up", d); }
    void onPointerClick(const PointerEventData& d) override { record("click", d); }

private:
    // Stores the object's name and the event, such as "front.down"; the pointer data is left out.
    void record(const char* what, const PointerEventData&) { g_log->push_back(name() + "." + what); }
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }

    // The Image must be added before the size is set, because it brings the RectTransform that
    // getComponent then finds.
    SceneObject& element(SceneObject& parent, const char* name, glm::vec2 centre, glm::vec2 size) {
        auto& o = SceneObject::create(name);
        o.transform().setParent(&parent.transform());
        o.transform().setPosition({centre, 0.0f});
        o.addComponent<Image>();
        o.getComponent<RectTransform>()->setSize(size);
        o.addComponent<Recorder>();
        return o;
    }

    // Steps between press and release, so the two fall in different frames.
    void click(glm::vec2 down, glm::vec2 up) {
        Input::scripted().press(down);
        engine.step();
        Input::scripted().release(up);
        engine.step();
    }

    // Member order matters: the log and the engine are built before the scene objects below and
    // outlive their use of them.
    std::vector<std::string> log;
    Engine engine;
    SceneObject& canvas = []() -> SceneObject& {
        auto& c = SceneObject::create("canvas");
        c.addComponent<Canvas>();
        return c;
    }();
    // "back" covers "front"'s left part; "front" is the later sibling, so it is on top.
    SceneObject& back = element(canvas, "back", {300, 500}, {400, 200});
    // back spans x 100 to 500 and front 350 to 550, both y 400 to 600. So x = 420 lies on both and
    // x = 150 on back alone.
    SceneObject& front = element(canvas, "front", {450, 500}, {200, 200});
};

}  // namespace

TEST_F(UiFixture, CanvasCoversTheScreen) {
    auto* rect = canvas.getComponent<RectTransform>();
    EXPECT_EQ(rect->size(), glm::vec2(1080, 1920));
    EXPECT_EQ(rect->position(), glm::vec2(540, 960));
}

TEST_F(UiFixture, PressAndReleaseGoToTheTopmostElementOnly) {
    // The release is 10 units off the press in both directions but still over front, so it counts
    // as a click.
    click({420, 500}, {430, 510});
    EXPECT_EQ(log, (std::vector<std::string>{"front.down", "front.up", "front.click"}));
    log.clear();
    click({150, 500}, {150, 500});  // only "back" is there
    EXPECT_EQ(log, (std::vector<std::string>{"back.down", "back.up", "back.click"}));
    log.clear();
    click({900, 900}, {900, 900});  // nothing there
    EXPECT_TRUE(log.empty());
}

TEST_F(UiFixture, HiddenOrSeeThroughElementsLetThePressPass) {
    const std::vector<std::string> toBack{"back.down", "back.up", "back.click"};
    front.setActive(false);
    click({420, 500}, {420, 500});
    EXPECT_EQ(log, toBack);
    // Each switch is put back before the next is tried, so one cause at a time lets the press
    // through.
    front.setActive(true);

    log.clear();
    front.getComponent<Image>()->raycastTarget = false;
    click({420, 500}, {420, 500});
    EXPECT_EQ(log, toBack);
    front.getComponent<Image>()->raycastTarget = true;

    log.clear();
    auto& group = front.addComponent<CanvasGroup>();
    group.blocksRaycasts = false;
    click({420, 500}, {420, 500});
    EXPECT_EQ(log, toBack);
    group.blocksRaycasts = true;

    log.clear();
    front.getComponent<Image>()->setEnabled(false);
    click({420, 500}, {420, 500});
    EXPECT_EQ(log, toBack);
}

TEST_F(UiFixture, ReleaseElsewhereStillEndsThePressButIsNoClick) {
    click({420, 500}, {900, 1500});
    EXPECT_EQ(log, (std::vector<std::string>{"front.down", "front.up"}));
    log.clear();
    click({420, 500}, {150, 500});  // released over another element
    EXPECT_EQ(log, (std::vector<std::string>{"front.down", "front.up"}));
}

TEST_F(UiFixture, EventsBubbleToTheNearestHandlerAbove) {
    auto& badge = SceneObject::create("badge");
    badge.transform().setParent(&front.transform());
    badge.transform().setPosition({450, 500, 0});
    // The badge has an image but no handler. The raycast therefore stops at the badge, while the
    // events go on to its parent.
    badge.addComponent<Image>().rectTransform().setSize({20, 20});
    click({450, 500}, {450, 500});
    EXPECT_EQ(log, (std::vector<std::string>{"front.down", "front.up", "front.click"}));
    EXPECT_EQ(EventSystem::current().raycast({450, 500}), &badge);
}

TEST_F(UiFixture, HigherSortingOrderCanvasIsOnTop) {
    auto& overlay = SceneObject::create("overlay");
    overlay.addComponent<Canvas>().sortingOrder = 1;
    element(overlay, "popup", {450, 500}, {50, 50});
    // The popup's canvas has order 1, so order 2 puts front above it and order 0 below puts it
    // underneath. The sorting order decides here, not the order of creation.
    canvas.getComponent<Canvas>()->sortingOrder = 2;
    click({450, 500}, {450, 500});
    EXPECT_EQ(log.front(), "front.down");
    log.clear();
    canvas.getComponent<Canvas>()->sortingOrder = 0;
    click({450, 500}, {450, 500});
    EXPECT_EQ(log.front(), "popup.down");
}

TEST_F(UiFixture, RotatedElementsAreHitInsideTheirShape) {
    auto& bar = SceneObject::create("bar");
    bar.transform().setParent(&canvas.transform());
    bar.transform().setPosition({700, 1500, 0});
    bar.transform().setEulerAngles({0, 0, 90});  // 200 x 20 turned upright
    bar.addComponent<Image>().rectTransform().setSize({200, 20});
    // Upright, the bar covers x 690 to 710 and y 1400 to 1600, so y = 1590 is a hit. The point x =
    // 790 would be inside the unrotated bar, which spans x 600 to 800.
    EXPECT_EQ(EventSystem::current().raycast({700, 1590}), &bar);
    EXPECT_EQ(EventSystem::current().raycast({790, 1500}), nullptr);
}

TEST_F(UiFixture, ButtonClicksWhileInteractable) {
    auto& obj = element(canvas, "play", {540, 300}, {300, 100});
    int clicks = 0;
    auto& button = obj.addComponent<Button>();
    button.onClick().add([&] { ++clicks; });
    // The button spans x 390 to 690 and y 250 to 350: a release at (560, 290) is inside, one at y
    // = 700 is not.
    click({540, 300}, {560, 290});
    EXPECT_EQ(clicks, 1);
    click({540, 300}, {540, 700});  // dragged off
    EXPECT_EQ(clicks, 1);
    // Placed on the canvas, so the button is switched off through a parent and not by its own
    // flag.
    auto& group = canvas.addComponent<CanvasGroup>();
    group.interactable = false;
    click({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 1);
    group.interactable = true;
    button.interactable = false;
    click({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 1);
    button.interactable = true;
    Input::scripted().press({540, 300}, 1);  // the secondary button does not click
    Input::scripted().release({540, 300}, 1);
    engine.step();
    EXPECT_EQ(clicks, 1);
    // Shows that the refused clicks left no state behind: with both flags on again the button
    // works.
    click({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(EventSystem::current().isPointerOverElement());
}

TEST_F(UiFixture, PressedObjectIsKnownWhileHeld) {
    Input::scripted().press({420, 500});
    engine.step();
    EXPECT_EQ(EventSystem::current().pressedObject(0), &front);
    Input::scripted().release({420, 500});
    engine.step();
    EXPECT_EQ(EventSystem::current().pressedObject(0), nullptr);
}

TEST(EventSystem, AClickMayStartTheEnginesFirstSound) {
    Engine engine;
    auto& canvas = SceneObject::create("canvas");
    canvas.addComponent<Canvas>();
    auto& obj = SceneObject::create("play");
    obj.transform().setParent(&canvas.transform());
    obj.transform().setPosition({540, 960, 0});
    obj.addComponent<Image>();
    // 22050 samples at 22050 Hz last one second, well beyond the 0.1 s that is played below.
    std::vector<std::int16_t> samples(22050, 500);
    auto& speaker = obj.addComponent<SoundPlayer>(AudioClip::fromSamples("click", 22050, 1, samples));
    obj.addComponent<Button>().onClick().add([&] { speaker.play(); });  // the audio device starts here
    // Press and release are queued for the same frame and still make a click.
    Input::scripted().press({540, 960});
    Input::scripted().release({540, 960});
    engine.step();
    ASSERT_TRUE(speaker.isPlaying());
    engine.stepFrames(6);
    // Six default frames of 1/60 s move the sound on by 0.1 s. The frame that started it adds
    // nothing.
    EXPECT_NEAR(speaker.time(), 6.0 / 60.0, 1e-3);  // stepped every frame after
}
