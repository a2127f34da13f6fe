#include "toolkit/input/gesture.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/console.hpp"
#include "tests/toolkit/input/input_fixture.hpp"
#include "toolkit/input/clicker.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

class GestureTest : public testing::InputFixture {
protected:
    GestureTest() {
        gesture.setOnSliding([this](float dx, float dy) { slides.push_back({dx, dy}); });
        gesture.setOnSlideFinish([this](float dx, float dy) { finishes.push_back({dx, dy}); });
        gesture.setOnZooming([this](float total, float step) { zooms.push_back({total, step}); });
    }

    Gesture& gesture = Gesture::addGesture(SceneObject::create("gestures"));
    std::vector<glm::vec2> slides, finishes, zooms;
};

void expectNear(glm::vec2 got, glm::vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-2f);
    EXPECT_NEAR(got.y, want.y, 1e-2f);
}

TEST_F(GestureTest, SlidesReportTheOffsetFromThePressInScreenUnits) {
    struct Case {
        glm::vec2 to;  // pixels, origin bottom-left
        glm::vec2 expected;
    };
    const Case cases[] = {
        {{1080.0f, 960.0f}, {500.0f, 0.0f}},   // to the right edge
        {{540.0f, 1920.0f}, {0.0f, -500.0f}},  // up: negative dy
        {{0.0f, 0.0f}, {-500.0f, 500.0f}},     // to the bottom-left corner
        {{648.0f, 768.0f}, {100.0f, 100.0f}},  // a tenth across and down
    };
    for (const Case& c : cases) {
        slides.clear();
        finishes.clear();
        press(centre, 0);
        expectNear(slides.back(), {0.0f, 0.0f});  // the press frame reports no movement
        EXPECT_FLOAT_EQ(gesture.startX, 500.0f);
        EXPECT_FLOAT_EQ(gesture.startY, 500.0f);
        moveTo(c.to, 16);
        expectNear(slides.back(), c.expected);
        release(c.to, 32);
        ASSERT_EQ(finishes.size(), 1u);
        expectNear(finishes[0], c.expected);
        EXPECT_FALSE(gesture.sliding);
        EXPECT_EQ(slides.size(), 2u);  // nothing after the release
    }
}

TEST_F(GestureTest, SlidesPauseWhileAClickerHoldsAPress) {
    Clicker::anyItemSelected() = true;
    press(centre, 0);
    moveTo({900.0f, 960.0f}, 16);
    release({900.0f, 960.0f}, 32);
    EXPECT_TRUE(slides.empty());
    EXPECT_TRUE(finishes.empty());
}

TEST_F(GestureTest, DisabledGesturesReportNothing) {
    Gesture::setEnabled(false);
    press(centre, 0);
    moveTo({900.0f, 960.0f}, 16);
    release({900.0f, 960.0f}, 32);
    EXPECT_TRUE(slides.empty());
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(gesture.sliding);

    // Switching off mid-slide ends it: switching on again does not resume it.
    Gesture::setEnabled(true);
    press(centre, 100);
    Gesture::setEnabled(false);
    moveTo({900.0f, 960.0f}, 116);
    Gesture::setEnabled(true);
    moveTo({950.0f, 960.0f}, 132);
    EXPECT_EQ(slides.size(), 1u);  // only the press frame's
    EXPECT_FALSE(gesture.sliding);
}

TEST_F(GestureTest, TwoFingersZoomInWidthUnits) {
    auto& touch = platform::Input::scripted();
    touch.touchBegin(0, {440.0f, 960.0f});
    frameAt(0);
    EXPECT_TRUE(gesture.sliding);
    touch.touchBegin(1, {656.0f, 960.0f});  // 216 pixels apart: 200 width units
    frameAt(16);
    EXPECT_TRUE(gesture.zooming);
    EXPECT_FALSE(gesture.sliding);  // a zoom ends the slide
    EXPECT_NEAR(gesture.firstDiff, 200.0f, 1e-3f);
    ASSERT_EQ(zooms.size(), 1u);
    expectNear(zooms[0], {0.0f, 0.0f});

    touch.touchMove(1, {764.0f, 960.0f});  // 300 units apart
    frameAt(32);
    touch.touchMove(0, {548.0f, 960.0f});  // 200 again: pinching in
    frameAt(48);
    ASSERT_EQ(zooms.size(), 3u);
    expectNear(zooms[1], {100.0f, 100.0f});
    expectNear(zooms[2], {0.0f, -100.0f});

    const std::size_t slidesDuringZoom = slides.size();
    // A lifted finger is reported once more where it left, then the zoom is over.
    touch.touchEnd(1, {764.0f, 960.0f});
    frameAt(64);
    ASSERT_EQ(zooms.size(), 4u);
    expectNear(zooms[3], {0.0f, 0.0f});
    touch.touchMove(0, {600.0f, 960.0f});
    frameAt(80);
    EXPECT_FALSE(gesture.zooming);
    frameAt(96);
    EXPECT_EQ(zooms.size(), 4u);
    EXPECT_EQ(slides.size(), slidesDuringZoom);  // the slide does not come back either
}

TEST_F(GestureTest, TheSecondaryButtonRestartsAndEndsAZoom) {
    auto& touch = platform::Input::scripted();
    touch.touchBegin(0, {440.0f, 960.0f});
    touch.touchBegin(1, {656.0f, 960.0f});
    frameAt(0);
    touch.touchMove(1, {764.0f, 960.0f});
    frameAt(16);
    ASSERT_TRUE(gesture.zooming);
    EXPECT_NEAR(gesture.firstDiff, 200.0f, 1e-3f);
    zooms.clear();

    // A secondary press measures from the points as they are now.
    touch.press({440.0f, 960.0f}, 1);
    frameAt(32);
    EXPECT_NEAR(gesture.firstDiff, 300.0f, 1e-3f);
    ASSERT_EQ(zooms.size(), 1u);
    expectNear(zooms[0], {0.0f, 0.0f});

    // Its release ends the zoom though both fingers stay down.
    touch.release({440.0f, 960.0f}, 1);
    frameAt(48);
    EXPECT_FALSE(gesture.zooming);
    touch.touchMove(1, {900.0f, 960.0f});
    frameAt(64);
    EXPECT_EQ(zooms.size(), 2u);  // the release frame's own report, then nothing
}

TEST_F(GestureTest, ASecondaryPressWithoutTouchesStartsNoZoom) {
    platform::ConsoleCapture console;
    press(centre, 0);
    platform::Input::scripted().press(centre, 1);
    frameAt(16);
    moveTo({900.0f, 960.0f}, 32);
    EXPECT_FALSE(gesture.zooming);
    EXPECT_TRUE(zooms.empty());
    EXPECT_TRUE(gesture.sliding);          // the slide goes on
    EXPECT_TRUE(console.lines().empty());  // no touch was read that is not there
}

}  // namespace
}  // namespace toolkit
