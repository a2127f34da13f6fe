/*
 * Checks when a press on a 3-D object becomes a click, a drag or nothing, depending on how long it
 * is held, how far the pointer moves and what else is touched. The tests place boxes with the
 * fixture's helpers, register callbacks through Clicker's static setters and play out presses,
 * moves and releases at given milliseconds. Clicks and the two ends of a drag go into one log with
 * their times, drag movements into a list of their own. Whether a press is recorded is state
 * shared beyond a single object, and several tests follow it through anyItemSelected.
 */
#include "toolkit/input/clicker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/rigidbody.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/toolkit/input/input_fixture.hpp"
#include "toolkit/input/gesture.hpp"
#include "toolkit/input/ui_click.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

class ClickerTest : public testing::InputFixture {
protected:
    // Records what the clicker on `object` calls, in order, with the clock's time.
    void watch(SceneObject& object, bool withDrag) {
        Clicker::setOnClick(object, [this] { events.push_back("click@" + now()); });
        // The drag-start callback is what makes an object draggable, so a click-only watch must
        // not set it.
        if (!withDrag) return;
        Clicker::setOnDragStarted(object, [this](SceneObject&) { events.push_back("start@" + now()); });
        Clicker::setOnDragging(object, [this](SceneObject&, float dx, float dy) {
            // The movement arrives in width units rather than pixels, which is why the tests build
            // their moves with px().
            drags.push_back({dx, dy});
        });
        Clicker::setOnDragEnd(object, [this](SceneObject&) { events.push_back("end@" + now()); });
    }
    std::string now() const { return std::to_string(clock.ms); }

    SceneObject& target = box("target", {0.0f, 0.0f, 0.0f});
    std::vector<std::string> events;
    std::vector<glm::vec2> drags;
};

TEST_F(ClickerTest, AClickEndsSoonAndNearWhereItBegan) {
    struct Case {
        std::int64_t holdMs;
        float moveUnits;  // width units, to the right and up at once
        bool click;
    };
    // The distance combines both axes: 14.5 units on each is too far, though 19.1 in total still
    // passes, so the limit lies between 19.1 and 20.5.
    const Case cases[] = {
        {150, 5.0f, true},                        // quick and near
        {199, 0.0f, true},                        // just inside the timeout
        {200, 0.0f, false},                       // the timeout itself is too late
        {250, 0.0f, false},  {100, 13.5f, true},  // 19.1 units away on the diagonal
        {100, 14.5f, false},                      // 20.5 units away
        {100, 30.0f, false},
    };
    std::int64_t t = 1000;
    for (const Case& c : cases) {
        events.clear();
        // Setting the callback again replaces the earlier one, so a click is logged once however
        // many cases have run.
        watch(target, false);
        press(centre, t);
        // The end time itself is left out, so the release below has a frame of its own at exactly
        // the hold time.
        holdFrames(t + 16, t + c.holdMs);
        release(centre + glm::vec2(px(c.moveUnits), px(c.moveUnits)), t + c.holdMs);
        const std::vector<std::string> expected =
            c.click ? std::vector<std::string>{"click@" + std::to_string(t + c.holdMs)}
                    : std::vector<std::string>{};
        EXPECT_EQ(events, expected) << c.holdMs << " ms, " << c.moveUnits << " units";
        EXPECT_FALSE(Clicker::anyItemSelected());
        t += 1000;
    }
}

void expectDrags(const std::vector<glm::vec2>& got, const std::vector<glm::vec2>& want) {
    // Unequal lengths must leave the helper here, or the loop would read past the end of the
    // shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << "report " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << "report " << i;
    }
}

TEST_F(ClickerTest, HoldingPastTheTimeoutDragsInsteadOfClicking) {
    watch(target, true);
    press(centre, 0);
    EXPECT_TRUE(Clicker::anyItemSelected());
    holdFrames(16, 240);  // 16, 32, ..., 224: the first frame past 200 ms is 208
    moveTo(centre + glm::vec2(px(10.0f), px(-4.0f)), 240);
    moveTo(centre + glm::vec2(px(25.0f), px(-4.0f)), 256);
    release(centre + glm::vec2(px(25.0f), px(-4.0f)), 272);

    EXPECT_EQ(events, (std::vector<std::string>{"start@208", "end@272"}));
    // Each held frame after the start reports the movement since the last report.
    expectDrags(drags, {{0.0f, 0.0f}, {10.0f, -4.0f}, {15.0f, 0.0f}});
    EXPECT_FALSE(Clicker::anyItemSelected());
    // Cleared at the end, so a later press is judged afresh.
    EXPECT_FALSE(target.getComponent<Clicker>()->dragStarted);
}

TEST_F(ClickerTest, AQuickPressOfADraggableObjectStillClicks) {
    watch(target, true);
    press(centre, 0);
    holdFrames(16, 150);
    release(centre, 150);
    // Released before the timeout, the press never became a drag, so no end is logged either.
    EXPECT_EQ(events, (std::vector<std::string>{"click@150"}));
    EXPECT_TRUE(drags.empty());
}

TEST_F(ClickerTest, WithoutADragStartCallbackNothingDrags) {
    Clicker::setOnDragging(target, [this](SceneObject&, float dx, float dy) { drags.push_back({dx, dy}); });
    Clicker::setOnDragEnd(target, [this](SceneObject&) { events.push_back("end"); });
    press(centre, 0);
    // Well past 200 ms, so a click is out too. The dragging and end callbacks stay silent because
    // they depend on a started drag.
    holdFrames(16, 400);
    moveTo(centre + glm::vec2(50.0f, 0.0f), 400);
    release(centre, 416);
    EXPECT_TRUE(drags.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(ClickerTest, ASecondFingerCancelsThePress) {
    watch(target, true);
    auto& touch = platform::Input::scripted();
    touch.touchBegin(0, centre);
    frameAt(0);
    touch.touchBegin(1, centre + glm::vec2(300.0f, 0.0f));
    frameAt(16);
    // The press is dropped in the frame in which the second finger lands, not when a finger lifts.
    EXPECT_FALSE(Clicker::anyItemSelected());
    touch.touchEnd(1, centre + glm::vec2(300.0f, 0.0f));
    frameAt(32);
    touch.touchEnd(0, centre);
    frameAt(48);
    EXPECT_TRUE(events.empty());  // released in time and in place, but cancelled
}

TEST_F(ClickerTest, ASecondFingerStopsADragButItStillEnds) {
    watch(target, true);
    auto& touch = platform::Input::scripted();
    touch.touchBegin(0, centre);
    frameAt(0);
    holdFrames(16, 240);  // the drag starts at 208
    touch.touchBegin(1, centre + glm::vec2(300.0f, 0.0f));
    touch.touchMove(0, centre + glm::vec2(40.0f, 0.0f));
    frameAt(240);
    // Counted after the frame that brings both the second finger and a movement, so the test
    // leaves open whether that frame still reports.
    const std::size_t reportsBefore = drags.size();
    touch.touchMove(0, centre + glm::vec2(80.0f, 0.0f));
    frameAt(256);
    EXPECT_EQ(drags.size(), reportsBefore);  // no more movement reports
    // The drag was stopped but not forgotten: lifting the fingers still calls the end callback,
    // once, so code that began something at the start can finish it.
    touch.touchEnd(1, centre + glm::vec2(300.0f, 0.0f));
    touch.touchEnd(0, centre + glm::vec2(80.0f, 0.0f));
    frameAt(272);
    EXPECT_EQ(events, (std::vector<std::string>{"start@208", "end@272"}));
}

TEST_F(ClickerTest, PressingAUIElementOverTheObjectDropsTheClickersPress) {
    watch(target, true);
    SceneObject& canvas = SceneObject::create("canvas");
    canvas.addComponent<platform::Canvas>();
    SceneObject& button = SceneObject::create("button");
    button.transform().setParent(&canvas.transform());
    button.transform().setPosition({centre, 0.0f});
    button.addComponent<platform::Image>();
    // The button reaches 100 pixels from the centre. The later press 150 pixels up misses it but
    // still hits the box behind.
    button.getComponent<platform::RectTransform>()->setSize({200.0f, 200.0f});
    int uiClicks = 0;
    button.addComponent<UIClick>().addClickEvent([&uiClicks] { ++uiClicks; });

    press(centre, 0);
    EXPECT_TRUE(Clicker::UIClicked());
    EXPECT_FALSE(Clicker::anyItemSelected());  // dropped by the first held frame
    holdFrames(16, 300);
    release(centre, 300);
    EXPECT_TRUE(events.empty());  // neither a drag nor a click of the object behind
    EXPECT_EQ(uiClicks, 1);
    EXPECT_FALSE(Clicker::UIClicked());

    // Once the UI lets go, the object takes presses again.
    press(centre + glm::vec2(0.0f, 150.0f), 1000);
    release(centre + glm::vec2(0.0f, 150.0f), 1050);
    EXPECT_EQ(events, (std::vector<std::string>{"click@1050"}));
}

TEST_F(ClickerTest, DisablingClicksKeepsThePressRecordedUntilAReleaseWhileEnabled) {
    watch(target, false);
    Gesture& gesture = Gesture::addGesture(SceneObject::create("gestures"));
    int slides = 0;
    gesture.setOnSliding([&slides](float, float) { ++slides; });

    press(centre, 0);
    // Reset after the press, so that only slides from here on are counted.
    slides = 0;
    Clicker::setEnabled(false);
    moveTo(centre + glm::vec2(100.0f, 0.0f), 16);
    // In time and back in place, this would be a click if clicks were enabled. While disabled the
    // clicker does not handle the release at all, so the press stays recorded.
    release(centre, 50);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(Clicker::anyItemSelected());
    EXPECT_TRUE(target.getComponent<Clicker>()->thisItemClicked);

    // Slides stay off while the stale press is recorded.
    press(centre + glm::vec2(0.0f, 500.0f), 100);
    moveTo(centre + glm::vec2(100.0f, 500.0f), 116);
    EXPECT_EQ(slides, 0);

    Clicker::setEnabled(true);
    // This release is the first one handled since clicks were enabled again. It clears the old
    // press without reporting a click.
    release(centre + glm::vec2(100.0f, 500.0f), 132);  // misses the object: no new press
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(Clicker::anyItemSelected());
    EXPECT_FALSE(target.getComponent<Clicker>()->thisItemClicked);
}

TEST_F(ClickerTest, OnlyTheObjectHitTakesThePress) {
    SceneObject& other = box("other", {2.5f, 0.0f, 0.0f});
    watch(target, false);
    int otherClicks = 0;
    Clicker::setOnClick(other, [&otherClicks] { ++otherClicks; });
    const glm::vec2 onOther = pixelOf({2.5f, 0.0f, -1.0f});

    press(onOther, 0);
    release(onOther, 50);
    press(centre, 100);
    release(centre, 150);
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"click@150"}));

    // A press that hits no object must not fall to the object clicked last.
    press({40.0f, 40.0f}, 200);  // nothing there
    release({40.0f, 40.0f}, 250);
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ClickerTest, TheParameterisedCallbackGetsTheObjectAndParameter) {
    SceneObject* clicked = nullptr;
    std::int32_t got = 0;
    Clicker::setOnClick(
        target,
        [&](SceneObject& o, std::int32_t p) {
            clicked = &o;
            got = p;
        },
        42);
    press(centre, 0);
    release(centre, 50);
    // The addresses must match: the callback gets the clicked object itself.
    EXPECT_EQ(clicked, &target);
    EXPECT_EQ(got, 42);

    // A plain callback wins over the parameterised one.
    clicked = nullptr;
    int plain = 0;
    Clicker::setOnClick(target, [&plain] { ++plain; });
    press(centre, 100);
    release(centre, 150);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(clicked, nullptr);
    EXPECT_EQ(target.getComponents<Clicker>().size(), 1u);  // reused, not added again
}

TEST_F(ClickerTest, PerObjectSwitches) {
    watch(target, false);
    // The first test shows that a hold of 250 ms is too long by default. The longer timeout of
    // this object lets it through.
    Clicker::setClickTimeOut(target, 300);
    press(centre, 0);
    release(centre, 250);
    EXPECT_EQ(events, (std::vector<std::string>{"click@250"}));

    Clicker::setItemClickEnabled(target, false);
    press(centre, 1000);
    release(centre, 1050);
    EXPECT_EQ(events.size(), 1u);
    // Switched back on, so the silence after the next call is due to that call alone.
    Clicker::setItemClickEnabled(target, true);

    Clicker::disableTouchable(target);  // rays pass through it now
    press(centre, 2000);
    release(centre, 2050);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(Clicker::hitTest(), nullptr);

    // The switches act only on objects that have a clicker.
    SceneObject& bare = SceneObject::create("bare");
    Clicker::setClickTimeOut(bare, 10);
    Clicker::setItemClickEnabled(bare, false);
    Clicker::disableTouchable(bare);
    EXPECT_EQ(bare.getComponent<Clicker>(), nullptr);
}

TEST_F(ClickerTest, TheHitTestNamesTheObjectThatCarriesTheBody) {
    platform::Input::scripted().move(centre);
    // The hit test follows the pointer, so a frame has to pass for the scripted move to be seen.
    frameAt(0);
    EXPECT_EQ(Clicker::hitTest(), &target);

    // A collider moving with a parent's rigid body counts as the parent's.
    SceneObject::destroy(target);
    SceneObject& body = SceneObject::create("body");
    body.transform().setPosition({0.0f, 0.0f, 2.0f});
    // Kinematic, so that gravity does not pull the body out from under the pointer.
    body.addComponent<platform::Rigidbody>().setIsKinematic(true);
    SceneObject& part = box("part", {0.0f, 0.0f, 2.0f});
    part.transform().setParent(&body.transform());
    // The frame also lets the destruction of the old box take effect, which would otherwise stand
    // in front of the part.
    frameAt(16);
    // The ray meets the part's collider, yet the body is named. A clicker meant for such a
    // compound object therefore belongs on the object with the rigid body.
    EXPECT_EQ(Clicker::hitTest(), &body);

    SceneObject::destroy(*camera);
    frameAt(32);
    EXPECT_EQ(Clicker::hitTest(), nullptr);  // no main camera, no ray
}

}  // namespace
}  // namespace toolkit
