// What every UI tweener shares: game time drives it (a time scale of 0 holds it), and
// destroying the element ends it without callbacks and without touching the element again.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"
#include "toolkit/ui_tween/ui_rotater.hpp"
#include "toolkit/ui_tween/ui_shaker.hpp"
#include "toolkit/ui_tween/ui_swinger.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

// Each starts a tween of 2 s or more (16 frames of 0.125 s) and counts its callbacks.
struct Starter {
    const char* name;
    std::function<void(SceneObject&, int&)> start;
    int callbackFrame;  // the frame its callback would run in; 0: it has none
};

void PrintTo(const Starter& starter, std::ostream* os) { *os << starter.name; }

const Starter kStarters[] = {
    {"mover",
     [](SceneObject& o, int& n) {
         UIMover::startMove(
             o, 900, 100, 2.0f, [&n](SceneObject&, std::int32_t) { ++n; }, 0);
     },
     16},
    {"mover_by",
     [](SceneObject& o, int& n) {
         UIMover::startMoveBy(
             o, -300, 300, 2.0f, [&n](SceneObject&, std::int32_t) { ++n; }, 0);
     },
     16},
    {"shaker",
     [](SceneObject& o, int& n) {
         UIShaker::shake(
             o, 30, 30, 1.0f, 2, [&n](SceneObject&, std::int32_t) { ++n; }, 0);
     },
     16},
    {"swinger", [](SceneObject& o, int&) { UISwinger::swing(o, 30, 30, 1.0f); }, 0},
    {"wobble", [](SceneObject& o, int&) { UIRotater::rotate(o, 2, 20.0f, 0.5f); }, 0},
    {"turn", [](SceneObject& o, int&) { UIRotater::rotate(o, 120.0f, 2.0f); }, 0},
};

class UITweenLifecycle : public ::testing::TestWithParam<Starter> {
protected:
    platform::Engine engine{atFrameDelta(0.125f)};
    SceneObject& element = []() -> SceneObject& {
        SceneObject& e = SceneObject::create("element");
        e.addComponent<platform::RectTransform>(100.0f, 100.0f);
        e.transform().setPosition({540, 960, 0});
        return e;
    }();
    int calls = 0;
};

TEST_P(UITweenLifecycle, FrozenGameTimeHoldsTheElement) {
    GetParam().start(element, calls);
    engine.stepFrames(3);
    const glm::vec3 position = element.transform().position();
    const glm::quat rotation = element.transform().rotation();
    EXPECT_TRUE(position != glm::vec3(540, 960, 0) || rotation != glm::quat(1, 0, 0, 0))
        << "it has moved by now";
    Time::setTimeScale(0.0f);
    engine.stepFrames(40);
    EXPECT_EQ(element.transform().position(), position);
    EXPECT_EQ(element.transform().rotation(), rotation);
    EXPECT_EQ(calls, 0);
}

TEST_P(UITweenLifecycle, DestroyingTheElementEndsItWithoutCallbacks) {
    SceneObject& parent = SceneObject::create("panel");
    element.transform().setParent(&parent.transform());
    GetParam().start(element, calls);
    // Destroyed just before the frame of its callback: that frame still steps it.
    engine.stepFrames(GetParam().callbackFrame > 0 ? GetParam().callbackFrame - 1 : 5);
    SceneObject::destroy(parent);  // the element goes with its parent
    engine.stepFrames(40);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SceneObject::find("element"), nullptr);
}

TEST(UITweenCallbacks, RunOnceInTheFrameTheirGameTimeSays) {
    for (const Starter& starter : kStarters) {
        if (starter.callbackFrame == 0) continue;
        platform::Engine engine{atFrameDelta(0.125f)};
        SceneObject& element = SceneObject::create("element");
        element.addComponent<platform::RectTransform>(100.0f, 100.0f);
        int calls = 0;
        starter.start(element, calls);
        engine.stepFrames(starter.callbackFrame - 1);
        EXPECT_EQ(calls, 0) << starter.name;
        engine.step();
        EXPECT_EQ(calls, 1) << starter.name;
        engine.stepFrames(20);
        EXPECT_EQ(calls, 1) << starter.name;
    }
}

INSTANTIATE_TEST_SUITE_P(All, UITweenLifecycle, ::testing::ValuesIn(kStarters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toolkit
