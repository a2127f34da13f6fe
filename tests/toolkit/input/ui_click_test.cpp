/*
 * Drives UIClick components with scripted pointer input and checks the clicks, drags and return
 * moves that follow. Each press, move or release helper queues the input and steps the engine one
 * frame, so expectations read the state that frame left behind. Callbacks append to a shared log,
 * whose exact contents prove which events fired, in what order and with which parameter. Positions
 * are canvas pixels with the origin at the bottom left, the same units as the pointer, so offsets
 * can be compared directly.
 */
#include "toolkit/input/ui_click.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/toolkit/input/input_fixture.hpp"
#include "toolkit/input/clicker.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

class UIClickTest : public testing::InputFixture {
protected:
    UIClickTest() { canvas.addComponent<platform::Canvas>(); }

    // The parent defaults to the canvas and is set before the position. The image goes on before
    // the size, because the rectangle is looked up on the object and used without a null check.
    SceneObject& element(const char* name, glm::vec2 centre, glm::vec2 size, SceneObject* parent = nullptr) {
        SceneObject& object = SceneObject::create(name);
        object.transform().setParent(&(parent ? *parent : canvas).transform());
        object.transform().setPosition({centre, 0.0f});
        object.addComponent<platform::Image>();
        object.getComponent<platform::RectTransform>()->setSize(size);
        return object;
    }
    // Registers both callback forms, so one click logs two entries in this order: the named one
    // with the parameter, then "plain".
    void record(UIClick& click) {
        click.addClickEvent(
            [this](SceneObject& o, std::int32_t p) {
                log.push_back(o.name() + ".click " + std::to_string(p));
            },
            7);
        click.addClickEvent([this] { log.push_back("plain"); });
    }

    // Initialised before the constructor body runs, which adds the Canvas component to it.
    SceneObject& canvas = SceneObject::create("canvas");
    std::vector<std::string> log;
};

TEST_F(UIClickTest, AClickMovesNoMoreThanHalfTheElement) {
    SceneObject& button = element("button", {100.0f, 100.0f}, {60.0f, 60.0f});
    record(button.addComponent<UIClick>());
    struct Case {
        glm::vec2 releaseAt;
        bool click;
    };
    const Case cases[] = {
        {{125.0f, 100.0f}, true},  {{140.0f, 100.0f}, false},  // 40 > 30 across
        {{100.0f, 129.0f}, true},  {{100.0f, 131.0f}, false},  // 31 > 30 down the screen
        {{70.0f, 70.0f}, true},                                // exactly half each way still counts
        {{300.0f, 300.0f}, false},
    };
    // Each case gets its own 100 ms slot, pressing at t and releasing at t + 50, so the clock
    // never runs backwards between cases.
    std::int64_t t = 0;
    for (const Case& c : cases) {
        log.clear();
        press({100.0f, 100.0f}, t);
        // The flag spans the press itself: it is set in the press frame and cleared in the release
        // frame, even when the release is too far away to click.
        EXPECT_TRUE(Clicker::UIClicked());
        release(c.releaseAt, t + 50);
        EXPECT_FALSE(Clicker::UIClicked());
        const std::vector<std::string> expected =
            c.click ? std::vector<std::string>{"button.click 7", "plain"} : std::vector<std::string>{};
        EXPECT_EQ(log, expected) << c.releaseAt.x << ", " << c.releaseAt.y;
        t += 100;
    }
}

// With no rectangle there is no half size to compare against, so a release 800 pixels across and
// 1400 up still clicks.
TEST_F(UIClickTest, AnElementWithoutARectangleClicksWhereverTheReleaseIs) {
    // The receiver sits on a plain holder; the image under it is what the pointer hits.
    SceneObject& holder = SceneObject::create("holder");
    holder.transform().setParent(&canvas.transform());
    element("picture", {100.0f, 100.0f}, {60.0f, 60.0f}, &holder);
    record(holder.addComponent<UIClick>());
    press({100.0f, 100.0f}, 0);
    release({900.0f, 1500.0f}, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"holder.click 7", "plain"}));
}

TEST_F(UIClickTest, ADraggedElementKeepsTheGrabOffsetAndDoesNotClick) {
    SceneObject& card = element("card", {300.0f, 500.0f}, {100.0f, 100.0f});
    // Starts at z 4 so that the later checks show a drag writing z as 0.
    card.transform().setPosition({300.0f, 500.0f, 4.0f});
    UIClick& click = UIClick::addDragEvents(
        card,
        [this](SceneObject& o, std::int32_t p) { log.push_back(o.name() + ".start " + std::to_string(p)); },
        [this](SceneObject& o, std::int32_t p) { log.push_back(o.name() + ".end " + std::to_string(p)); }, 3);
    record(click);  // the parameter becomes 7 for every callback
    ASSERT_TRUE(click.dragEnabled);

    press({310.0f, 520.0f}, 0);  // grabbed 10 right and 20 above the centre
    // Dragging begins in the press frame, before any movement.
    EXPECT_TRUE(click.dragging);
    EXPECT_EQ(log, (std::vector<std::string>{"card.start 7"}));
    // The grab offset is (310, 520) - (300, 500) = (10, 20), so the pointer at (410, 570) puts the
    // card at (400, 550).
    moveTo({410.0f, 570.0f}, 16);
    EXPECT_EQ(card.transform().position(), glm::vec3(400.0f, 550.0f, 0.0f));
    moveTo({200.0f, 300.0f}, 32);
    EXPECT_EQ(card.transform().position(), glm::vec3(190.0f, 280.0f, 0.0f));
    release({250.0f, 320.0f}, 48);  // the drop lands where the pointer left
    EXPECT_EQ(card.transform().position(), glm::vec3(240.0f, 300.0f, 0.0f));
    // Neither "card.click 7" nor "plain" appears, although both click callbacks are registered.
    EXPECT_EQ(log, (std::vector<std::string>{"card.start 7", "card.end 7"}));
    EXPECT_FALSE(click.dragging);
    moveTo({600.0f, 600.0f}, 64);
    EXPECT_EQ(card.transform().position(), glm::vec3(240.0f, 300.0f, 0.0f));  // dropped

    card.transform().setPosition({240.0f, 300.0f, 2.0f});
    UIClick::moveBackToPositionBeforeDragging(card);
    EXPECT_EQ(card.transform().position(), glm::vec3(300.0f, 500.0f, 2.0f));  // z kept
}

TEST_F(UIClickTest, MovingBackOverADurationTakesThatLongOnGameTime) {
    SceneObject& card = element("card", {300.0f, 500.0f}, {100.0f, 100.0f});
    UIClick::setDragEnabled(card, true);
    press({300.0f, 500.0f}, 0);
    moveTo({600.0f, 800.0f}, 16);
    release({600.0f, 800.0f}, 32);
    ASSERT_EQ(card.transform().position(), glm::vec3(600.0f, 800.0f, 0.0f));

    UIClick::moveBackToPositionBeforeDragging(card, 0.3f);
    // Eighteen frames for 0.3 s means each step advances game time by 1/60 s, whatever the
    // millisecond clock says. At an even pace, 300 / 18, about 17 pixels, would remain after frame
    // 17, hence the bound of 320.
    for (int frame = 1; frame <= 17; ++frame) frameAt(32 + 16 * frame);
    const glm::vec3 almost = card.transform().position();
    EXPECT_GT(almost.x, 300.0f);  // 17 of the 18 frames of 0.3 s
    EXPECT_LT(almost.x, 320.0f);
    // The eighteenth frame arrives exactly on the start position; the mover is checked for removal
    // one frame later.
    frameAt(400);
    EXPECT_EQ(card.transform().position(), glm::vec3(300.0f, 500.0f, 0.0f));
    frameAt(416);
    EXPECT_EQ(card.getComponent<UIMover>(), nullptr);  // done and gone
}

TEST_F(UIClickTest, SetupOperations) {
    SceneObject& plain = element("plain", {100.0f, 100.0f}, {60.0f, 60.0f});
    UIClick& click = plain.addComponent<UIClick>();
    click.addDragEvents({}, {}, 5);
    EXPECT_FALSE(click.dragEnabled);  // the instance form leaves dragging off
    EXPECT_EQ(click.parameter, 5);

    SceneObject& bare = element("bare", {300.0f, 100.0f}, {60.0f, 60.0f});
    // No UIClick is attached yet, so there is no remembered position: both forms leave the element
    // in place, and the timed one adds no mover.
    UIClick::moveBackToPositionBeforeDragging(bare);
    UIClick::moveBackToPositionBeforeDragging(bare, 1.0f);
    EXPECT_EQ(bare.transform().position(), glm::vec3(300.0f, 100.0f, 0.0f));
    EXPECT_EQ(bare.getComponent<UIMover>(), nullptr);
    UIClick& added = UIClick::setDragEnabled(bare, true);
    EXPECT_EQ(&UIClick::setDragEnabled(bare, false), &added);  // reused
    EXPECT_FALSE(added.dragEnabled);
}

// The popup covers the pixel at which the camera sees the target, so the first press goes to the
// popup. The release must still clear the shared flag although its receiver is gone; left set, it
// would block the second press. The count of 1 also shows that the first release did not click the
// target.
TEST_F(UIClickTest, AnElementDestroyedMidPressLetsClickersPressAgain) {
    SceneObject& popup = element("popup", {540.0f, 960.0f}, {200.0f, 200.0f});
    popup.addComponent<UIClick>();
    SceneObject& target = box("target", {0.0f, 0.0f, 0.0f});
    int clicks = 0;
    Clicker::setOnClick(target, [&clicks] { ++clicks; });

    press(centre, 0);
    EXPECT_TRUE(Clicker::UIClicked());
    SceneObject::destroy(popup);
    release(centre, 50);
    EXPECT_FALSE(Clicker::UIClicked());

    press(centre, 100);
    release(centre, 150);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace toolkit
