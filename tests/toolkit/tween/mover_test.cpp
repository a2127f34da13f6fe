/*
 * Puts a Mover on an object, steps the engine with a fixed frame time and compares the object's
 * position with the curve's value at that time. The static move starts a tween and returns its
 * Mover; the member move restarts that same Mover from where the object is. Arrival sets the exact
 * target, runs the callbacks and removes the component, while a stop or a missing duration removes
 * it without a callback. An ObjectRef is used where a test must see the removal.
 */
#include "toolkit/tween/mover.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::ObjectRef;
using platform::SceneObject;

using testsupport::atFrameDelta;

struct NamedCurve {
    const char* name;
    const InterpolationMain& curve;
};

// The entries hold references, so the tests run the shared curve objects themselves. The name only
// labels a failed check, since the loops go through several curves in one test.
const NamedCurve kCurves[] = {
    {"linear", Interpolation::linear},       {"sine", Interpolation::sine},
    {"sineIn", Interpolation::sineIn},       {"sineOut", Interpolation::sineOut},
    {"bounceOut", Interpolation::bounceOut}, {"bounceIn", Interpolation::bounceIn},
};

TEST(Mover, WithoutADurationRemovesItselfWithoutMovingOrCallingBack) {
    // Zero and a negative duration must both end the same way, without a division by the duration
    // reaching the position.
    for (float duration : {0.0f, -1.0f}) {
        platform::Engine engine;
        auto& obj = SceneObject::create("moved");
        obj.transform().setPosition({1, 2, 3});
        int calls = 0;
        // The ObjectRef tests false once the Mover is gone. A plain pointer or reference could not
        // tell and would dangle after the step.
        ObjectRef<Mover> mover(&Mover::move(obj, 9, 9, 9, duration, [&] { ++calls; }));
        engine.step();
        EXPECT_FALSE(mover) << "duration " << duration;
        EXPECT_EQ(obj.transform().position(), glm::vec3(1, 2, 3));
        EXPECT_EQ(calls, 0);
    }
}

TEST(Mover, OwnPointKeepsThatAxisAtItsStart) {
    platform::Engine engine{atFrameDelta(0.1f)};
    auto& obj = SceneObject::create("moved");
    obj.transform().setPosition({1, 2, 3});
    // OWN_POINT is handled for each axis alone: x and z get a difference of 0, while y gets 5 - 2
    // = 3.
    Mover& mover = Mover::move(obj, Mover::OWN_POINT, 5, Mover::OWN_POINT, 0.5f);
    EXPECT_EQ(mover.xDiff, 0.0f);
    EXPECT_EQ(mover.yDiff, 3.0f);
    EXPECT_EQ(mover.zDiff, 0.0f);
    for (int frame = 1; frame <= 5; ++frame) {
        engine.step();
        // Exact equality is right here: a difference of 0 adds nothing to the start, whatever part
        // of the way the mover has gone.
        EXPECT_EQ(obj.transform().position().x, 1.0f);
        EXPECT_EQ(obj.transform().position().z, 3.0f);
    }
    EXPECT_EQ(obj.transform().position(), glm::vec3(1, 5, 3));
}

TEST(Mover, FollowsItsCurveFrameByFrameAndArrivesAtTheTenthFrame) {
    const glm::vec3 start(1, 2, 3);
    const glm::vec3 target(11, -8, 3.5f);
    for (const NamedCurve& c : kCurves) {
        platform::Engine engine{atFrameDelta(0.1f)};
        auto& obj = SceneObject::create("moved");
        obj.transform().setPosition(start);
        int plain = 0;
        ObjectRef<Mover> mover(&Mover::move(
            obj, target.x, target.y, target.z, 1.0f, [&] { ++plain; }, c.curve));
        for (int frame = 1; frame <= 9; ++frame) {
            engine.step();
            // The expected position comes from the curve at the nominal time. For linear in frame
            // 3 eased is 0.3, so x is 1 + 10 * 0.3 = 4, y is 2 - 10 * 0.3 = -1 and z is 3 + 0.5 *
            // 0.3 = 3.15. The comparison has a tolerance because tenths of a second are not exact
            // in float.
            const float eased = c.curve.apply(static_cast<float>(frame) / 10.0f);
            const glm::vec3 expected = start + (target - start) * eased;
            const glm::vec3 at = obj.transform().position();
            EXPECT_NEAR(at.x, expected.x, 1e-4f) << c.name << " frame " << frame;
            EXPECT_NEAR(at.y, expected.y, 1e-4f) << c.name << " frame " << frame;
            EXPECT_NEAR(at.z, expected.z, 1e-4f) << c.name << " frame " << frame;
            EXPECT_EQ(plain, 0) << c.name;
        }
        // The tenth frame stays out of the loop because arrival is held to a stricter rule: the
        // position must equal the target exactly, with no tolerance.
        engine.step();
        EXPECT_EQ(obj.transform().position(), target) << c.name;
        EXPECT_EQ(plain, 1) << c.name;
        EXPECT_FALSE(mover) << c.name;
        // Further frames must neither move the object past the target nor run the callback again.
        engine.stepFrames(3);
        EXPECT_EQ(obj.transform().position(), target) << c.name;
        EXPECT_EQ(plain, 1) << c.name;
    }
}

TEST(Mover, LastFrameLandsExactlyOnTheTarget) {
    // Start and target far apart in magnitude: start + (target - start) misses the target by
    // rounding (1 + (1e-8 - 1) is 0 in float), yet the mover must end on it.
    struct Case {
        glm::vec3 start;
        glm::vec3 target;
    };
    // In the first case y goes from 1e7 to 0.3. Floats near 1e7 are 1 apart, so 0.3 - 1e7 rounds
    // to -1e7 and adding it to the start gives 0, not 0.3. The second case also has an axis, z,
    // whose start and target are equal.
    const Case cases[] = {
        {{1, 1e7f, -0.1f}, {1e-8f, 0.3f, 12345.678f}},
        {{0.3f, -2.5e-6f, 7}, {-1e6f, 3.3f, 7}},
    };
    for (const Case& k : cases) {
        for (const NamedCurve& c : kCurves) {
            platform::Engine engine;  // 60 frames per second
            auto& obj = SceneObject::create("moved");
            obj.transform().setPosition(k.start);
            ObjectRef<Mover> mover(&Mover::move(obj, k.target.x, k.target.y, k.target.z, 1.0f, {}, c.curve));
            // 59 frames of 1/60 s are about 0.983 s, so the mover must still be there; ending a
            // frame early would fail here.
            engine.stepFrames(59);
            EXPECT_TRUE(mover) << c.name;
            engine.step();  // one second of frames: the 60th lands
            EXPECT_FALSE(mover) << c.name;
            EXPECT_EQ(obj.transform().position(), k.target) << c.name;
        }
    }
}

TEST(Mover, StopMoveLeavesTheObjectWhereItIsWithoutACallback) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("moved");
    int calls = 0;
    ObjectRef<Mover> mover(&Mover::move(obj, 4, 0, 0, 1.0f, [&] { ++calls; }));
    engine.stepFrames(2);
    // Half of the linear way to 4 is 2. This is an ASSERT because the checks after the stop mean
    // nothing if the object is not at 2 now.
    ASSERT_FLOAT_EQ(obj.transform().position().x, 2.0f);
    mover->stopMove();
    // stopMove only clears the duration, so the Mover can still be read here. It goes away in the
    // next step, as one started without a duration does.
    EXPECT_EQ(mover->moveTime, 0.0f);
    engine.step();
    EXPECT_FALSE(mover);
    engine.stepFrames(4);
    EXPECT_FLOAT_EQ(obj.transform().position().x, 2.0f);
    EXPECT_EQ(calls, 0);
}

TEST(Mover, RestartOnAMoverStartsFromWhereTheObjectIsWithTheNewCallbackAddedToTheOther) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("moved");
    int firstCalls = 0;
    std::vector<std::int32_t> parameters;
    Mover& mover = Mover::move(obj, 4, 0, 0, 1.0f, [&] { ++firstCalls; });
    // The object is at x = 2 when the restart comes. The new move must take that as its start, not
    // the 0 where the first move began.
    engine.stepFrames(2);
    // The form without a curve makes a linear move.
    mover.move(
        2, 8, 0, 0.5f,
        [&](SceneObject& o, std::int32_t p) {
            EXPECT_EQ(&o, &obj);
            parameters.push_back(p);
        },
        42);
    EXPECT_EQ(mover.interpolation, &Interpolation::linear);
    EXPECT_FLOAT_EQ(mover.startX, 2.0f);
    engine.step();
    // One frame of 0.25 s is half of the new 0.5 s, so y is 4. The new target x equals the new
    // start x, so x stays at 2.
    EXPECT_EQ(obj.transform().position(), glm::vec3(2, 4, 0));
    // The first of these frames ends the move; the other two would show a second call of either
    // callback.
    engine.stepFrames(3);
    EXPECT_EQ(obj.transform().position(), glm::vec3(2, 8, 0));
    EXPECT_EQ(parameters, std::vector<std::int32_t>{42});
    EXPECT_EQ(firstCalls, 1);  // a callback of the other form stays
}

TEST(Mover, RestartingWithOneFormOfCallbackKeepsTheOtherForm) {
    struct Case {
        const char* name;
        bool firstParameterised;  // the first move's form; the restart uses the other
    };
    // Both orders are tried because the two forms are kept apart: setting one must leave the
    // other, and its parameter, alone.
    for (const Case c : {Case{"plain, then parameterised", false}, Case{"parameterised, then plain", true}}) {
        platform::Engine engine{atFrameDelta(0.25f)};
        auto& obj = SceneObject::create("moved");
        std::vector<std::string> calls;
        const auto plain = [&] { calls.push_back("plain"); };
        const auto parameterised = [&](SceneObject&, std::int32_t p) {
            calls.push_back("parameterised " + std::to_string(p));
        };
        // Both branches give a reference to the Mover on the object, so the restart below acts on
        // that component and not on a copy.
        Mover& mover = c.firstParameterised
                           ? Mover::move(obj, 4, 0, 0, 1.0f, parameterised, 5, Interpolation::linear)
                           : Mover::move(obj, 4, 0, 0, 1.0f, plain);
        engine.step();
        if (c.firstParameterised) {
            mover.move(0, 4, 0, 0.5f, plain, Interpolation::linear);
        } else {
            mover.move(0, 4, 0, 0.5f, parameterised, 6, Interpolation::linear);
        }
        // Two frames are the whole 0.5 s of the restarted move. The first move was cut short after
        // one frame, yet its callback is still due at this arrival.
        engine.stepFrames(2);
        // The plain callback runs first, then the parameterised one with its last parameter.
        const std::vector<std::string> expected = {
            "plain", c.firstParameterised ? "parameterised 5" : "parameterised 6"};
        EXPECT_EQ(calls, expected) << c.name;
        EXPECT_EQ(obj.transform().position(), glm::vec3(0, 4, 0)) << c.name;
    }
}

TEST(Mover, MovesTheWorldPositionOfAChild) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& parent = SceneObject::create("parent");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setLocalScale(glm::vec3(2.0f));
    auto& child = SceneObject::create("child");
    child.transform().setParent(&parent.transform());
    // setPosition takes a world position. Under a parent at x = 10 with scale 2, the world point
    // (10, 1, 0) is the local point (0, 0.5, 0).
    child.transform().setPosition({10, 1, 0});
    Mover& mover = Mover::move(child, glm::vec3(14, 1, -2), 0.5f);
    EXPECT_FLOAT_EQ(mover.startX, 10.0f);
    engine.stepFrames(2);
    const glm::vec3 world = child.transform().position();
    EXPECT_NEAR(world.x, 14.0f, 1e-5f);
    EXPECT_NEAR(world.y, 1.0f, 1e-5f);
    EXPECT_NEAR(world.z, -2.0f, 1e-5f);
    // World x 14 is local (14 - 10) / 2 = 2. A mover that wrote the local position would leave 14
    // here.
    EXPECT_NEAR(child.transform().localPosition().x, 2.0f, 1e-5f);
}

}  // namespace
}  // namespace toolkit
